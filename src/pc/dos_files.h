#pragma once
// DOS file names on a Linux file system. "data\BLOB.X" means data/blob.x: backslashes are
// separators and each name matches case-insensitively, as it did on DOS. A relative name is
// looked up in the working directory first, then beside the executable.
#include <filesystem>
#include <optional>
#include <string_view>

namespace pc {

// The host path of an existing file or directory, or nothing.
std::optional<std::filesystem::path> resolveDosPath(std::string_view dosName);

}  // namespace pc
