#pragma once
// DOS file names on the host's file system. "data\BLOB.X" means data/blob.x: backslashes are
// separators and each name matches case-insensitively, as it did on DOS. A relative name is
// looked up under the drive's root, a host folder the host chooses once, at start
// (MachineConfig::driveRoot); nothing here looks at the process's working directory, so one
// run reads every file from one place.
#include <filesystem>
#include <optional>
#include <string_view>

namespace pc {

// The host path of an existing file or directory under `root`, or nothing. With an empty
// root only absolute names resolve.
std::optional<std::filesystem::path> resolveDosPath(const std::filesystem::path& root, std::string_view dosName);

// The same, under the drive root of the machine the program runs on.
std::optional<std::filesystem::path> resolveDosPath(std::string_view dosName);

}  // namespace pc
