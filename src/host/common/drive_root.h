#pragma once
// Where the show's files come from. The show opens "data\..." on its drive; the host chooses
// the drive's root once, at start, and every file is read from there, so a user's data/ folder
// is never completed from another copy. The first that holds a data/ folder:
//  1. the working directory;
//  2. the folder the program sits in (a build folder);
//  3. the installed data, found from the program's own place, so that a prefix moved
//     elsewhere still works.
// When none does, the working directory stays the root and the show names the file it misses.
#include <filesystem>
#include <optional>
#include <string>

namespace host {

// The installed drive root, relative to the folder the program is installed in.
extern const char* const kInstalledDriveRoot;

std::filesystem::path chooseDriveRoot(const std::filesystem::path& workingDirectory,
                                      const std::filesystem::path& programDirectory);

// The root for this process. Nothing, and `why` in one line, when the working directory is
// gone: every name the user gave relative to it would lead nowhere.
std::optional<std::filesystem::path> findDriveRoot(std::string& why);

// The three places as this program sees them, for --help.
std::string dataFolderHelp();

}  // namespace host
