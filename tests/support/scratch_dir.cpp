/*
 * Makes a randomly numbered temporary folder on construction and deletes it with its contents on
 * destruction.
 */
#include "scratch_dir.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace testing_support {

ScratchDir::ScratchDir()
{
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::random_device rd;
    path = std::filesystem::temp_directory_path() /
           ("vexaline-" + std::string(info ? info->name() : "test") + "-" + std::to_string(rd()));
    std::filesystem::create_directories(path);
}

ScratchDir::~ScratchDir()
{
    // Passing an error code keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
}

}  // namespace testing_support
