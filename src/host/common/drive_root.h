#pragma once
// Where the show's files come from. The show opens "data\..." on its drive; the host chooses
// the drive's root once, at start, and every file is read from there, so a user's data/ folder
// is never completed from another copy. The first that holds a data/ folder:
//  1. the working directory;
//  2. the folder the program sits in (a build folder);
//  3. the installed data, found from the program's own place, so that a prefix moved
//     elsewhere still works.
// When none does, the working directory stays the root, the show names the first file it misses
// and the host the folders it looked for.
#include <filesystem>
#include <optional>
#include <string>

namespace host {

// The folder the running program's file lies in; empty when that cannot be read.
std::filesystem::path programDirectory();

// The installed drive root, relative to the folder the program is installed in.
extern const char* const kInstalledDriveRoot;

std::filesystem::path chooseDriveRoot(const std::filesystem::path& workingDirectory,
                                      const std::filesystem::path& programDirectory);

// The root for this process. Nothing, and `why` in one line, when the working directory is
// gone: every name the user gave relative to it would lead nowhere.
std::optional<std::filesystem::path> findDriveRoot(std::string& why);

// Whether `root` holds a data/ folder. The root chosen for a run need not: then the show finds
// none of its files.
bool holdsData(const std::filesystem::path& root);

// One line for a run whose chosen root holds no data/: the folders looked for, by full name.
std::string noDataFolderLine(const std::filesystem::path& workingDirectory);

// The places as this program sees them, for --help: only those that can hold the data. The
// folder the program sits in is named when it holds a data/ (a build folder), the installed
// data when it is there or nothing is beside the program (an installed program's own folder
// holds no data).
std::string dataFolderHelp();
std::string dataFolderHelp(const std::filesystem::path& programDirectory);

}  // namespace host
