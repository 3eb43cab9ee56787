// The capture program as a user runs it, in a scratch folder: what it prints, on which
// stream, and its exit status.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "support/files.h"
#include "support/process.h"
#include "support/scratch_dir.h"

namespace {

namespace fs = std::filesystem;
using testing_support::Outcome;
using testing_support::runProgram;
using testing_support::ScratchDir;
using testing_support::slurp;

Outcome capture(const fs::path& dir, const std::string& args) { return runProgram(dir, VEXALINE_CAPTURE, args); }

// A scratch folder with a copy of the generated data/, less the files named.
void copyData(const fs::path& dir, const std::vector<std::string>& without = {})
{
    testing_support::copyDataFolder(VEXALINE_DATA, dir / "data", without);
}

struct Capture : ::testing::Test {
    ScratchDir dir;
    void SetUp() override { copyData(dir.path); }
};

// The scene column of a trace, as runs of (scene, frames).
std::vector<std::pair<std::string, int>> sceneRuns(const std::string& trace)
{
    std::vector<std::pair<std::string, int>> runs;
    std::istringstream lines(trace);
    std::string line;
    std::getline(lines, line);  // header
    while (std::getline(lines, line)) {
        std::string field;
        std::istringstream cells(line);
        for (int i = 0; i < 4; ++i) std::getline(cells, field, ',');
        if (runs.empty() || runs.back().first != field) runs.emplace_back(field, 0);
        ++runs.back().second;
    }
    return runs;
}

const std::string kUsingLines =
    "Using Offline recorder (no audio output)\n"
    "Offline 16-bit stereo mixer, using port 0, IRQ 0 and DMA 0\n";
const std::string kEndText =
    "Thank you for watching Vexaline by Orrimund!\n\n"
    "Released at Quarnfest '97, Tallvik, Sweden\n\n"
    "Code & 3D - Marrow & Quill\n"
    "Music     - Tinder\n"
    "Artwork   - Saltfern\n";
const std::string kWarning =
    "Warning! Unable to synchronize to display refresh!\n"
    "This can lead to problems in music output and flickering.\n"
    "This usually happens only when running under Windows 95 - please consider\n"
    "running DOS programs in DOS instead.\n"
    "Press Esc to quit or any other key to continue\n";

TEST_F(Capture, AWholeRunPrintsTheStartUpLinesAndTheEndText)
{
    fs::rename(dir.path / "data/veriviva.xm", dir.path / "data/VERIVIVA.XM");  // DOS names match in any case
    const Outcome r = capture(dir.path, "");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, kUsingLines + "Loading music\n" + kEndText);
    EXPECT_NE(r.err.find("display frames"), std::string::npos) << r.err;
}

TEST_F(Capture, StartUpFailuresGiveTheirMessageStreamAndStatus)
{
    struct Case {
        const char* name;
        std::string module;  // "" none, "*" the generated one, else these bytes
        std::string args, out, err;
        int status;
    };
    const Case cases[] = {
        {"missing module", "", "", kUsingLines + "Loading music\n", "MIDAS Error: Unable to open file\n", 255},
        {"not a module", "just some text, not music", "", kUsingLines + "Loading music\n",
         "MIDAS Error: Invalid module file\n", 255},
        {"no sound device", "*", "--no-sound-device", "Sound Config not ok!", "", 0},
        {"esc at the warning", "*", "--retrace-unmeasurable --key-at 20:esc", kWarning + "Quit due to escape pressed!",
         "", 0},
        {"other key at the warning", "*", "--retrace-unmeasurable --key-at 20:enter --frames-max 100",
         kWarning + kUsingLines + "Loading music\n", "DOS MEM: 2000:0000\n", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir scratch;
        copyData(scratch.path, {"veriviva.xm"});
        if (c.module == "*")
            fs::copy_file(fs::path(VEXALINE_DATA) / "veriviva.xm", scratch.path / "data/veriviva.xm");
        else if (!c.module.empty())
            testing_support::writeFile(scratch.path / "data/veriviva.xm",
                                       std::vector<uint8_t>(c.module.begin(), c.module.end()));
        const Outcome r = capture(scratch.path, c.args + " --trace trace.csv");
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, c.err);
    }
}

TEST_F(Capture, AnExtendedKeyAtTheWarningLeavesItsSecondCodeWaiting)
{
    const Outcome r = capture(dir.path, "--retrace-unmeasurable --key-at 20:up --trace trace.csv --frames-max 400");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, kWarning + kUsingLines + "Loading music\n");
    // The scan code still waits: the logo draws one frame (its scene spans the retrace it waited
    // for and the one that shows the frame) and the first flight one.
    const auto runs = sceneRuns(slurp(dir.path / "trace.csv"));
    const auto logo = std::find_if(runs.begin(), runs.end(), [](const auto& run) { return run.first == "logo"; });
    ASSERT_NE(logo, runs.end());
    EXPECT_LE(logo->second, 2);
    ASSERT_NE(logo + 1, runs.end());
    EXPECT_EQ(logo[1], (std::pair<std::string, int>("spline1", 1)));
}

TEST_F(Capture, WaitingForAKeyNobodyCanPressEndsWithAClearLine)
{
    const Outcome r = capture(dir.path, "--retrace-unmeasurable --trace trace.csv");
    EXPECT_EQ(r.status, 3);
    EXPECT_NE(r.err.find("waits for a key"), std::string::npos) << r.err;
}

TEST_F(Capture, TheTraceIsTheSameOnEveryRun)
{
    for (const char* setting : {"", "--unthrottled"}) {
        ASSERT_EQ(capture(dir.path, std::string(setting) + " --frames-max 1500 --trace a.csv").status, 0);
        ASSERT_EQ(capture(dir.path, std::string(setting) + " --frames-max 1500 --trace b.csv").status, 0);
        const std::string a = slurp(dir.path / "a.csv");
        EXPECT_EQ(a.rfind("frame,time_us,mode,scene,picture_fnv1a64,border\n1,14268,03h,", 0), 0u) << a;
        EXPECT_EQ(a, slurp(dir.path / "b.csv"));
    }
}

TEST_F(Capture, PngFramesAreWrittenAtNativeSize)
{
    const Outcome r = capture(dir.path, "--png shots --frames 1,3-4 --frames-max 5");
    EXPECT_EQ(r.status, 0);
    for (const char* name : {"frame-000001.png", "frame-000003.png", "frame-000004.png"}) {
        const std::string png = slurp(dir.path / "shots" / name);
        ASSERT_GT(png.size(), 24u) << name;
        EXPECT_EQ(png.substr(1, 3), "PNG");
        EXPECT_EQ(png.substr(16, 8), std::string("\0\0\x02\x80\0\0\x01\x90", 8)) << "640x400 text screen";
    }
    EXPECT_FALSE(fs::exists(dir.path / "shots" / "frame-000002.png"));
}

TEST_F(Capture, BadOptionsAreRefusedInOneLine)
{
    for (const char* args : {"--frames 1-x --png p", "--key-at soon", "--bogus", "--png p"}) {
        const Outcome r = capture(dir.path, args);
        EXPECT_EQ(r.status, 2) << args;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    }
}

// The last line of a text, without its line end.
std::string lastLine(const std::string& text)
{
    const size_t end = text.size() - (text.ends_with('\n') ? 1 : 0);
    const size_t start = text.rfind('\n', end == 0 ? 0 : end - 1);
    return text.substr(start == std::string::npos || end == 0 ? 0 : start + 1,
                       end - (start == std::string::npos ? 0 : start + 1));
}

// Every number is read whole: digits only, no sign or space, nothing that overflows; a list has
// no empty item; an option that takes one value takes it once. The largest frame number is
// still one.
TEST_F(Capture, OptionValuesAreReadWholeAndGivenOnce)
{
    struct Case {
        std::string args;
        int status;
        std::string line;  // the start of the last line on standard error
    };
    const std::string notASize = "is not a size such as 1440x1080";
    const std::string notAFrame = "is not a display frame number";
    const std::string notAList = "is not a list such as 1,500,1000-1010";
    const std::string once = "is given more than once; it takes one value";
    const Case cases[] = {
        {"--video v.mkv --size 4294967936x480", 2, "--size: '4294967936x480' " + notASize},
        {"--video v.mkv --size 640x-4294966816", 2, "--size: '640x-4294966816' " + notASize},
        {"--video v.mkv --size +640x+480", 2, "--size: '+640x+480' " + notASize},
        {"--video v.mkv --size '640x 480'", 2, "--size: '640x 480' " + notASize},
        {"--video v.mkv --size ' 640x480'", 2, "--size: ' 640x480' " + notASize},
        {"--video v.mkv --size 640x480x2", 2, "--size: '640x480x2' " + notASize},
        {"--video v.mkv --size 640x", 2, "--size: '640x' " + notASize},
        {"--frames-max +5", 2, "--frames-max: '+5' " + notAFrame},
        {"--frames-max '5 '", 2, "--frames-max: '5 ' " + notAFrame},
        {"--frames-max 0", 2, "--frames-max: '0' " + notAFrame},
        {"--frames-max 9223372036854775808", 2, "--frames-max: '9223372036854775808' " + notAFrame},
        {"--key-at -5", 2, "--key-at: '-5' " + notAFrame},
        {"--key-at 18446744073709551621:esc", 2, "--key-at: '18446744073709551621:esc' " + notAFrame},
        {"--png p --frames 1,", 2, "--frames: '1,' " + notAList},
        {"--png p --frames ,1", 2, "--frames: ',1' " + notAList},
        {"--png p --frames 1,,2", 2, "--frames: '1,,2' " + notAList},
        {"--png p --frames 1-+2", 2, "--frames: '1-+2' " + notAList},
        {"--png p --frames 18446744073709551617", 2, "--frames: '18446744073709551617' " + notAList},
        {"--trace a.csv --trace b.csv", 2, "--trace " + once},
        {"--video a.mkv --video b.mkv", 2, "--video " + once},
        {"--png a --png b --frames 1", 2, "--png " + once},
        {"--png a --frames 1 --frames 2", 2, "--frames " + once},
        {"--size 16x16 --size 32x32", 2, "--size " + once},
        {"--frames-max 5 --frames-max 6", 2, "--frames-max " + once},
        // Taken: the largest frame number, leading zeros, and keys again and again.
        {"--frames-max 3 --key-at 9223372036854775807 --trace t.csv", 4,
         "the key at display frame 9223372036854775807 is past the end of the run (--frames-max 3)"},
        {"--frames-max 3 --png p --frames 3,9223372036854775807", 4,
         "frame 9223372036854775807 is past the end of the run (--frames-max 3)"},
        {"--frames-max 03 --key-at 1 --key-at 2:esc --video v.mkv --size 0160x0120", 0,
         "wrote v.mkv: 3 display frames"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        const Outcome r = capture(dir.path, c.args);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_EQ(lastLine(r.err).rfind("vexaline-capture: " + c.line, 0), 0u) << r.err;
    }
}

// What cannot be done ends the run with one line of ours, last, and a status that says so:
// requests refused before the show, outputs that fail while it runs, asked-for frames that
// never come.
TEST_F(Capture, WhatCannotBeDoneIsSaidInOneLineWithAFailingStatus)
{
    struct Case {
        const char* name;
        std::string setup;  // shell commands run first in the scratch folder
        std::string args;   // after the program, redirections included
        int status;
        std::string line;  // the last line on standard error
    };
    const std::string full = "No space left on device";
    const int64_t show = testing_support::digestedShowFrames(VEXALINE_DIGEST);
    ASSERT_GT(show, 5);
    const auto past = [show](int64_t frames) { return std::to_string(show + frames); };
    const Case cases[] = {
        {"empty trace name", "", "--trace ''", 2, "vexaline-capture: --trace needs a file name"},
        {"empty video name", "", "--video ''", 2, "vexaline-capture: --video needs a file name"},
        {"empty png folder", "", "--png '' --frames 1", 2, "vexaline-capture: --png needs a folder"},
        {"one file twice", "", "--trace s.mkv --video ./s.mkv", 2,
         "vexaline-capture: --trace and --video name the same file: ./s.mkv"},
        {"one file through a link", "ln -s s.mkv link.mkv", "--trace link.mkv --video s.mkv", 2,
         "vexaline-capture: --trace and --video name the same file: s.mkv"},
        {"a trace onto a PNG frame", "", "--trace shots/frame-000002.png --png shots --frames 1-3", 2,
         "vexaline-capture: --trace and --png name the same file: shots/frame-000002.png"},
        {"a video onto a PNG frame through links",
         "mkdir shots && ln -s shots pictures && ln -s pictures/frame-000001.png v.mkv",
         "--video v.mkv --png shots --frames 1", 2, "vexaline-capture: --video and --png name the same file: v.mkv"},
        {"an mp4 onto a FIFO", "mkfifo v.mp4", "--video v.mp4", 2,
         "vexaline-capture: cannot write v.mp4: an .mp4 video needs a file it can seek in, not a pipe, FIFO or "
         "terminal (an .mkv video does not)"},
        {"size beyond the decoders", "", "--video v.mkv --size 8192x8192", 2,
         "vexaline-capture: the video size must be even, from 16x16 to 8192 on a side and 139264 blocks of 16x16 "
         "(e.g. 4096x3072 or 7680x4320)"},
        {"help to a full disk", "", "--help >/dev/full", 2, "vexaline-capture: cannot write standard output: " + full},
        {"show text to a full disk", "", "--frames-max 100 >/dev/full", 2,
         "vexaline-capture: cannot write standard output: " + full},
        {"trace to a full disk", "", "--trace /dev/full --frames-max 100", 2,
         "vexaline-capture: cannot write /dev/full: " + full},
        {"png to a full disk", "mkdir shots && ln -s /dev/full shots/frame-000002.png", "--png shots --frames 1-3", 2,
         "vexaline-capture: cannot write shots/frame-000002.png: " + full},
        {"key past the limit", "", "--frames-max 10 --key-at 20 --trace t.csv", 4,
         "vexaline-capture: the key at display frame 20 is past the end of the run (--frames-max 10)"},
        {"frames and a key past the show", "",
         "--png shots --frames " + past(-5) + "-" + past(60) + "," + past(1360) + " --key-at " + past(90000), 4,
         "vexaline-capture: frames " + past(1) + "-" + past(60) + "," + past(1360) + " and the key at display frame " +
             past(90000) + " are past the end of the show (" + std::to_string(show) + " display frames)"},
        {"a module too large", "truncate -s 65M data/veriviva.xm", "--trace t.csv", 255,
         "vexaline-capture: the module data\\veriviva.xm is too large (the music service loads at most 64 MB)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir scratch;
        copyData(scratch.path);
        const std::string program = testing_support::programCopy(scratch.path, VEXALINE_CAPTURE);
        const Outcome r = testing_support::runShell(scratch.path, (c.setup.empty() ? "" : c.setup + " && ") + "exec " +
                                                                      program + " " + c.args);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_EQ(lastLine(r.err), c.line) << r.err;
        size_t ours = 0;
        for (size_t at = r.err.find("vexaline-capture: "); at != std::string::npos;
             at = r.err.find("vexaline-capture: ", at + 1))
            ++ours;
        EXPECT_EQ(ours, 1u) << r.err;
        EXPECT_EQ(r.err.find("libpng"), std::string::npos) << "one line of ours, and nothing of a library's: " << r.err;
    }
}

// The show's text reaches the terminal and never an output file, however the streams are set.
TEST_F(Capture, TheShowsTextNeverLandsInAnOutput)
{
    // Standard output closed: the trace must not take its descriptor.
    Outcome r = testing_support::runShell(dir.path, "exec " + testing_support::programCopy(dir.path, VEXALINE_CAPTURE) +
                                                        " --trace t.csv --frames-max 100 >&-");
    EXPECT_EQ(r.status, 0) << r.err;
    const std::string trace = slurp(dir.path / "t.csv");
    EXPECT_EQ(trace.rfind("frame,time_us,", 0), 0u);
    EXPECT_EQ(trace.find("Using"), std::string::npos) << trace.substr(0, 400);

    // The trace on standard output: the show's text moves to standard error.
    r = capture(dir.path, "--trace /dev/stdout --frames-max 100");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.rfind("frame,time_us,", 0), 0u) << r.out.substr(0, 200);
    EXPECT_EQ(r.out.find("Using"), std::string::npos);
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 101);
    EXPECT_EQ(r.err, kUsingLines + "Loading music\nDOS MEM: 2000:0000\n");
    // So does a video whose name leads there.
    fs::create_symlink("/dev/stdout", dir.path / "out.mkv");
    r = capture(dir.path, "--video out.mkv --size 160x120 --frames-max 100");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.find("Loading music"), std::string::npos);
    EXPECT_EQ(r.err.rfind(kUsingLines + "Loading music\n", 0), 0u) << r.err;

    // A show message without a line end ("...!") is followed by ours on a line of its own.
    fs::remove(dir.path / "data/intropic.raw");
    r = testing_support::runShell(dir.path,
                                  "exec " + testing_support::programCopy(dir.path, VEXALINE_CAPTURE) + " 2>&1");
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("Error opening raw data data\\intropic.raw!\nvexaline-capture: "), std::string::npos) << r.out;
}

}  // namespace

// A build without FFmpeg records traces and pictures; asked for a video it says so in one line
// and makes no output at all.
TEST_F(Capture, ABuildWithoutVideoSaysSoAndMakesNoOutput)
{
    if (VEXALINE_RECORDS_VIDEO) GTEST_SKIP() << "this build records video";
    const Outcome r = capture(dir.path, "--trace t.csv --video v.mkv --frames-max 10");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "vexaline-capture: this build records no video (it was built without FFmpeg)\n");
    EXPECT_FALSE(fs::exists(dir.path / "t.csv"));
    EXPECT_FALSE(fs::exists(dir.path / "v.mkv"));
    // What it can record, it records.
    EXPECT_EQ(capture(dir.path, "--trace t.csv --frames-max 10").status, 0);
    EXPECT_TRUE(fs::exists(dir.path / "t.csv"));
}

// The console font that comes with the program, in font/ beside it, is the one the text screens
// are drawn with; without it the system's is.
TEST_F(Capture, TheFontBesideTheProgramDrawsTheTextScreens)
{
    // The show starts on the text screen, where it says what sound it found.
    const auto textScreens = [&] {
        const Outcome r = capture(dir.path, "--trace t.csv --frames-max 20");
        EXPECT_EQ(r.status, 0) << r.err;
        return slurp(dir.path / "t.csv");
    };
    const std::string system = textScreens();
    ASSERT_NE(system.find(",03h,"), std::string::npos) << system;
    // Every glyph a solid block, as a PSF font (not compressed: it is read all the same).
    auto font = std::vector<uint8_t>(4 + 256 * 16, 0xFF);
    font[0] = 0x36;
    font[1] = 0x04;
    font[2] = 0x00;
    font[3] = 16;
    fs::create_directories(dir.path / "bin" / "font");
    testing_support::writeFile(dir.path / "bin" / "font" / "default8x16.psf.gz", font);
    const std::string beside = textScreens();
    EXPECT_NE(beside, system);
    // A file there that is no such font is passed over.
    testing_support::writeFile(dir.path / "bin" / "font" / "default8x16.psf.gz", {'n', 'o'});
    EXPECT_EQ(textScreens(), system);
}
