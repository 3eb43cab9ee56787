// The capture's output names as a user gives them: each is a file, relative to the working
// folder, whatever it looks like, and none may be a file the show reads.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <string>

#include "support/files.h"
#include "support/process.h"
#include "support/scratch_dir.h"

namespace {

namespace fs = std::filesystem;
using testing_support::Outcome;
using testing_support::ScratchDir;
using testing_support::slurp;

// The last line of a text, without its line end.
std::string lastLine(const std::string& text)
{
    std::string t = text;
    if (t.ends_with('\n')) t.pop_back();
    const size_t start = t.rfind('\n');
    return start == std::string::npos ? t : t.substr(start + 1);
}

// Runs the capture's copy in `dir` after the shell commands `setup`.
Outcome captureAfter(const fs::path& dir, const std::string& setup, const std::string& args)
{
    const std::string program = testing_support::programCopy(dir, VEXALINE_CAPTURE);
    return testing_support::runShell(dir, (setup.empty() ? "" : setup + " && ") + "exec " + program + " " + args);
}

// A data folder's files (not its hidden ones) by their names in lower case (as the show finds them), with their bytes.
std::map<std::string, std::string> dataFiles(const fs::path& folder)
{
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::directory_iterator(folder)) {
        std::string name = entry.path().filename().string();
        if (name[0] == '.') continue;  // the build's own marks, never copied
        std::transform(name.begin(), name.end(), name.begin(), [](char c) { return char(std::tolower(uint8_t(c))); });
        files[name] = slurp(entry.path());
    }
    return files;
}

void replaceAll(std::string& text, const std::string& what, const std::string& with)
{
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
        text.replace(at, what.size(), with);
}

// Whatever name leads to a file of the data folder (through links of either kind, or by the
// show's own finding of names in any case) is refused in one line before anything is written.
TEST(OutputNames, AnOutputThatIsTheShowsDataIsRefusedBeforeAnythingIsWritten)
{
    struct Case {
        const char* name;
        std::string setup, args;
        std::string line;  // {dir}: the scratch folder
    };
    const Case cases[] = {
        {"by its own name", "", "--trace data/veriviva.xm",
         "--trace would overwrite the show's data file {dir}/data/veriviva.xm"},
        {"through a symbolic link", "ln -s data/veriviva.xm t.csv", "--trace t.csv",
         "--trace would overwrite the show's data file {dir}/data/veriviva.xm"},
        {"through a hard link", "ln data/orri.x v.mkv", "--video v.mkv --size 160x120",
         "--video would overwrite the show's data file {dir}/data/orri.x"},
        {"through the folder a linked data folder leads to", "mv data store && ln -s store data",
         "--trace store/spline1.spl", "--trace would overwrite the show's data file {dir}/data/spline1.spl"},
        {"a PNG frame that leads to a data file", "mkdir shots && ln -s ../data/blob.x shots/frame-000002.png",
         "--png shots --frames 1-3",
         "--png would overwrite the show's data file {dir}/data/blob.x with shots/frame-000002.png"},
        {"a new name the show would read instead", "mv data/veriviva.xm data/VERIVIVA.XM", "--trace data/veriviva.xm",
         "--trace would take the place of the show's data file {dir}/data/VERIVIVA.XM"},
    };
    const auto original = dataFiles(VEXALINE_DATA);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir scratch;
        testing_support::copyDataFolder(VEXALINE_DATA, scratch.path / "data");
        const Outcome r = captureAfter(scratch.path, c.setup, c.args);
        std::string line = "vexaline-capture: " + c.line + "\n";
        replaceAll(line, "{dir}", scratch.path.string());
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err, line);
        EXPECT_EQ(r.out, "") << "the show must not have started";
        EXPECT_TRUE(dataFiles(scratch.path / "data") == original) << "a data file was changed, or one added";
    }
}

// Names FFmpeg would take for a protocol, and a name longer than any line buffer: each is a
// plain file in the working folder, and the summary names it whole.
TEST(OutputNames, NamesThatLookLikeUrlsAreFilesInTheWorkingFolder)
{
    const std::string longFolder = std::string(150, 'a') + "/" + std::string(150, 'b') + "/" + std::string(150, 'c');
    struct Case {
        const char* name;
        std::string setup, video;
        std::string trace;  // also asked for, when not empty
    };
    const Case cases[] = {
        {"standard output's protocol", "", "pipe:1.mkv", ""},
        {"the file protocol, beside the plain name", "", "file:y.mkv", "y.mkv"},
        {"an unknown protocol", "", "a:b.mkv", ""},
        {"a network address", "mkdir -p http:/localhost", "http://localhost/v.mkv", ""},
        {"a long name", "mkdir -p " + longFolder, longFolder + "/v.mkv", ""},
    };
    const std::string matroska = "\x1a\x45\xdf\xa3";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir scratch;
        testing_support::copyDataFolder(VEXALINE_DATA, scratch.path / "data");
        const std::string trace = c.trace.empty() ? "" : " --trace '" + c.trace + "'";
        const Outcome r =
            captureAfter(scratch.path, c.setup, "--video '" + c.video + "' --size 160x120 --frames-max 3" + trace);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out.find(matroska), std::string::npos) << "the video went to standard output";
        EXPECT_EQ(slurp(scratch.path / c.video).substr(0, 4), matroska);
        if (!c.trace.empty()) {
            EXPECT_EQ(slurp(scratch.path / c.trace).rfind("frame,time_us,", 0), 0u);
        }
        EXPECT_EQ(lastLine(r.err).rfind("vexaline-capture: wrote " + c.video + ": 3 display frames, ", 0), 0u) << r.err;
    }
}

}  // namespace
