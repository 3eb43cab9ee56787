// Where a host finds the show's drive: the first of the working directory, the program's own
// folder and the installed data that holds a data/ folder.
#include <gtest/gtest.h>

#include <fstream>

#include "host/common/drive_root.h"
#include "support/scratch_dir.h"

namespace {

namespace fs = std::filesystem;

TEST(DriveRoot, IsTheFirstPlaceThatHoldsADataFolder)
{
    // Folders of a scratch tree: the program sits in prefix/games, installed beside its data.
    struct Case {
        const char* name;
        std::vector<const char*> dataFolders;  // folders that get a data/ inside
        std::vector<const char*> dataFiles;    // folders that get a file named data
        const char* expected;
    };
    const Case cases[] = {
        {"the working directory wins", {"work", "prefix/games", "installed"}, {}, "work"},
        {"then beside the program", {"prefix/games", "installed"}, {}, "prefix/games"},
        {"a file named data is no folder", {"prefix/games"}, {"work"}, "prefix/games"},
        {"then the installed data", {"installed"}, {"prefix/games"}, "installed"},
        {"none: the working directory", {}, {}, "work"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing_support::ScratchDir scratch;
        const fs::path program = scratch.path / "prefix/games";
        const fs::path installed = (program / host::kInstalledDriveRoot).lexically_normal();
        const auto place = [&](std::string_view name) {
            return name == "installed" ? installed : scratch.path / fs::path(name);
        };
        fs::create_directories(scratch.path / "work");
        fs::create_directories(program);
        for (const char* folder : c.dataFolders) fs::create_directories(place(folder) / "data");
        for (const char* folder : c.dataFiles) std::ofstream(place(folder) / "data") << "not a folder";
        EXPECT_EQ(host::chooseDriveRoot(scratch.path / "work", program), place(c.expected));
    }
}

// --help names only the places that can hold the data: beside the program when a data/ is
// there (a build folder), the installed data when it is there or nothing is beside.
TEST(DriveRoot, HelpNamesOnlyPlacesThatCanHoldTheData)
{
    struct Case {
        const char* name;
        bool beside, installed;  // which of the two holds a data/
        bool namesBeside, namesInstalled;
    };
    const Case cases[] = {
        {"a build folder", true, false, true, false},
        {"an installed program", false, true, false, true},
        {"both", true, true, true, true},
        {"neither: where the installed data belongs", false, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing_support::ScratchDir scratch;
        const fs::path program = scratch.path / "prefix/games";
        const fs::path installed = (program / host::kInstalledDriveRoot).lexically_normal();
        fs::create_directories(program);
        if (c.beside) fs::create_directories(program / "data");
        if (c.installed) fs::create_directories(installed / "data");
        const std::string help = host::dataFolderHelp(program);
        std::string expected =
            "The show reads every file from one data/ folder, the first that exists of:\n"
            "  1. data/ in the working directory\n";
        int number = 1;
        if (c.namesBeside)
            expected +=
                "  " + std::to_string(++number) + ". " + (program / "data").string() + " (beside the program)\n";
        if (c.namesInstalled)
            expected +=
                "  " + std::to_string(++number) + ". " + (installed / "data").string() + " (the installed data)\n";
        EXPECT_EQ(help, expected);
    }
}

}  // namespace
