#pragma once
// A folder of a test's own under the system's temporary folder.
#include <filesystem>

namespace testing_support {

// A scratch folder, named after the running test, removed at the end.
struct ScratchDir {
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    std::filesystem::path path;
};

}  // namespace testing_support
