/*
 * Picks the folder that holds the show's data and words the messages about where it was looked
 * for. findDriveRoot gathers the working and program folders and passes them to chooseDriveRoot,
 * which tests candidates in order with holdsData. The message builders derive the installed place
 * through the same installedRoot as the choice does.
 */
#include "drive_root.h"

#include <cerrno>
#include <system_error>

#include "host/platform/platform.h"

#ifndef VEXALINE_INSTALLED_ROOT
#define VEXALINE_INSTALLED_ROOT "../share/games/vexaline"
#endif

namespace host {

namespace fs = std::filesystem;

const char* const kInstalledDriveRoot = VEXALINE_INSTALLED_ROOT;

bool holdsData(const fs::path& root)
{
    std::error_code ec;
    // An empty root would turn root / "data" into a relative path and test the working directory
    // instead. The error_code overload makes a failed lookup count as false rather than throw.
    return !root.empty() && fs::is_directory(root / "data", ec);
}

fs::path programDirectory() { return platform::programPath().parent_path(); }

namespace {

fs::path installedRoot(const fs::path& programDirectory)
{
    if (programDirectory.empty()) return {};
    // With the default root, /opt/bin gives /opt/share/games/vexaline. The ".." is folded as text,
    // without touching the disk.
    return (programDirectory / kInstalledDriveRoot).lexically_normal();
}

}  // namespace

fs::path chooseDriveRoot(const fs::path& workingDirectory, const fs::path& programDirectory)
{
    for (const fs::path& root : {workingDirectory, programDirectory, installedRoot(programDirectory)})
        if (holdsData(root)) return root;
    return workingDirectory;
}

std::optional<fs::path> findDriveRoot(std::string& why)
{
    std::error_code ec;
    const fs::path working = fs::current_path(ec);
    if (ec) {
        why = ec.value() == ENOENT ? "the working folder no longer exists; start the program from one that does"
                                   : "cannot tell the working folder: " + ec.message();
        return std::nullopt;
    }
    return chooseDriveRoot(working, programDirectory());
}

std::string noDataFolderLine(const fs::path& workingDirectory)
{
    const fs::path program = programDirectory();
    std::string places = (workingDirectory / "data").string();
    if (!program.empty())
        places += ", " + (program / "data").string() + " and " + (installedRoot(program) / "data").string();
    return "no data/ folder found; looked for " + places;
}

std::string dataFolderHelp() { return dataFolderHelp(programDirectory()); }

std::string dataFolderHelp(const fs::path& programDirectory)
{
    std::string text =
        "The show reads every file from one data/ folder, the first that exists of:\n"
        "  1. data/ in the working directory\n";
    // Entry 1 is already in the text, so the pre-increments number the next entry 2, whichever it
    // is.
    int number = 1;
    const fs::path installed = installedRoot(programDirectory);
    const bool beside = holdsData(programDirectory);
    if (beside)
        text +=
            "  " + std::to_string(++number) + ". " + (programDirectory / "data").string() + " (beside the program)\n";
    if (!installed.empty() && (holdsData(installed) || !beside))
        text += "  " + std::to_string(++number) + ". " + (installed / "data").string() + " (the installed data)\n";
    return text;
}

}  // namespace host
