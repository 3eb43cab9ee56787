// The programs as a user starts them from some folder: which data/ they read, a working folder
// that has gone, and what --help and --version say.
#include <gtest/gtest.h>

#include "host/common/drive_root.h"
#include "host/common/version.h"
#include "support/files.h"
#include "support/process.h"
#include "support/scratch_dir.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ScratchDir;
using testing_support::slurp;

using testing_support::Outcome;

// Runs the build's own program (beside its data/) in `dir` after `before`; arguments are the
// test's own.
Outcome run(const fs::path& dir, const std::string& program, const std::string& args, const std::string& before = "")
{
    return testing_support::runShell(dir, before + " '" + program + "' " + args);
}

TEST(DataFolder, EveryFileComesFromTheOneFolderChosenAtStart)
{
    const std::string quick = "--unthrottled --key-at 1 --frames-max 2000";
    // A user's folder that lacks the logo is not completed from the build's own data/.
    ScratchDir user;
    testing_support::copyDataFolder(VEXALINE_DATA, user.path / "data", {"vexaline.raw"});
    const Outcome lacking = run(user.path, VEXALINE_CAPTURE, quick);
    EXPECT_EQ(lacking.status, 0);
    EXPECT_TRUE(lacking.out.ends_with("Loading music\nError opening raw data data\\vexaline.raw!")) << lacking.out;

    // No data/ here (or only a file of that name): the data beside the program plays.
    ScratchDir elsewhere;
    const Outcome beside = run(elsewhere.path, VEXALINE_CAPTURE, quick);
    EXPECT_EQ(beside.status, 0) << beside.out << beside.err;
    testing_support::writeFile(elsewhere.path / "data", {'x'});
    EXPECT_EQ(run(elsewhere.path, VEXALINE_CAPTURE, quick).out, beside.out);
}

TEST(DataFolder, AWorkingFolderThatIsGoneIsSaidInOneLine)
{
    ScratchDir scratch;
    fs::create_directories(scratch.path / "gone");
    for (const char* program : {VEXALINE_CAPTURE, VEXALINE_WINDOW}) {
        SCOPED_TRACE(program);
        const Outcome r = run(scratch.path, program, "", "cd gone && rmdir ../gone &&");
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_TRUE(r.err.ends_with(": the working folder no longer exists; start the program from one that does\n"))
            << r.err;
        fs::create_directories(scratch.path / "gone");
    }
}

// A build folder's program names the data beside it, an installed one the installed data: each
// only a place that can hold it.
TEST(DataFolder, HelpSaysWhereDataIsLookedForAndVersionSaysTheVersion)
{
    ScratchDir scratch;
    const fs::path installedProgram = scratch.path / "prefix/games";
    fs::create_directories(installedProgram);
    fs::create_directories((installedProgram / host::kInstalledDriveRoot / "data").lexically_normal());
    for (const auto& [program, name] :
         {std::pair{VEXALINE_CAPTURE, "vexaline-capture"}, {VEXALINE_WINDOW, "vexaline"}}) {
        SCOPED_TRACE(name);
        const Outcome help = run(scratch.path, program, "--help");
        EXPECT_EQ(help.status, 0);
        const std::string heading =
            "The show reads every file from one data/ folder, the first that exists of:\n"
            "  1. data/ in the working directory\n";
        EXPECT_TRUE(help.out.ends_with(heading + "  2. " + (fs::path(program).parent_path() / "data").string() +
                                       " (beside the program)\n"))
            << help.out;
        const fs::path copy = installedProgram / fs::path(program).filename();
        fs::copy_file(program, copy, fs::copy_options::overwrite_existing);
        const Outcome installed = run(scratch.path, copy.string(), "--help");
        EXPECT_TRUE(installed.out.ends_with(
            heading + "  2. " + (installedProgram / host::kInstalledDriveRoot / "data").lexically_normal().string() +
            " (the installed data)\n"))
            << installed.out;
        const Outcome version = run(scratch.path, program, "--version");
        EXPECT_EQ(version.status, 0);
        EXPECT_EQ(version.out, std::string(name) + " " + host::kVersion + "\n");
    }
}

// No data/ anywhere: after the show's own error, one line of ours names the folders looked for.
TEST(DataFolder, FindingNoDataFolderNamesThePlacesLookedFor)
{
    ScratchDir scratch;
    const fs::path bin = scratch.path / "bin";
    const Outcome r = testing_support::runProgram(scratch.path, VEXALINE_CAPTURE, "--trace t.csv");
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.err, "MIDAS Error: Unable to open file\nvexaline-capture: no data/ folder found; looked for " +
                         (scratch.path / "data").string() + ", " + (bin / "data").string() + " and " +
                         (bin / host::kInstalledDriveRoot / "data").lexically_normal().string() + "\n");
}

}  // namespace
