#pragma once
// Files for the tests that run the real programs in scratch folders.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace testing_support {

void writeFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes);

// A whole file as bytes; empty when it cannot be read.
std::string slurp(const std::filesystem::path& path);

// Copies the files of a data folder (not its hidden ones) into `to`, less the names given.
void copyDataFolder(const std::filesystem::path& from, const std::filesystem::path& to,
                    const std::vector<std::string>& without = {});

}  // namespace testing_support
