// The capture program at the limits of the process it runs in (threads, memory, file size) and
// with a damaged video module: each case ends at once with one line and its status, and every
// output is either whole and readable or reported as failed.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <sstream>

#include "support/files.h"
#include "support/needs.h"
#include "support/process.h"
#include "support/scratch_dir.h"

namespace {

namespace fs = std::filesystem;
using testing_support::Outcome;
using testing_support::runShell;
using testing_support::ScratchDir;
using testing_support::slurp;

// Every case here ends within seconds; this only keeps a hang from holding up the run.
constexpr std::chrono::seconds kBound{300};

// GCC says so with a macro, Clang through __has_feature.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VEXALINE_ADDRESS_SANITIZER 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(VEXALINE_ADDRESS_SANITIZER)
// The flag is an ordinary constant, not an #if around the cases, so the cases that cannot run
// under AddressSanitizer are still compiled and can be named when skipped.
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif

// The shell looks the name up without running it: command -v exits with 0 when it finds the
// command.
bool have(const std::string& commands) { return std::system(("command -v " + commands + " >/dev/null").c_str()) == 0; }

// One closing newline is taken off first, or the text after the last newline would be empty:
// "a\nb\n" gives "b". Text without a newline comes back whole.
std::string lastLine(std::string text)
{
    if (!text.empty() && text.back() == '\n') text.pop_back();
    const size_t start = text.rfind('\n');
    return start == std::string::npos ? text : text.substr(start + 1);
}

// Counts the program's message prefix wherever it stands, not line ends, so two messages run
// together on one line count as two, and lines from other sources count as none.
size_t linesOfOurs(const std::string& err)
{
    size_t ours = 0;
    for (size_t at = err.find("vexaline-capture: "); at != std::string::npos;
         at = err.find("vexaline-capture: ", at + 1))
        ++ours;
    return ours;
}

// GoogleTest builds this fixture anew for each test, so each has its own folder and its own copy
// of the program, whose video module it may damage without touching the build.
struct Limits : ::testing::Test {
    ScratchDir dir;
    std::string program;
    void SetUp() override
    {
        fs::create_directory_symlink(VEXALINE_DATA, dir.path / "data");
        program = testing_support::programCopy(dir.path, VEXALINE_CAPTURE);
    }
    // `limits` are shell lines run first, in the shell that becomes the program.
    Outcome capture(const std::string& limits, const std::string& args)
    {
        // Resource limits pass through exec, and being set in a child shell they leave the test
        // process as it was. The status that comes back is the program's own, as no shell remains
        // around it.
        return runShell(dir.path, limits + "; exec " + program + " " + args, kBound);
    }
    // What ffprobe and ffmpeg make of a video: its duration, and whether every packet decodes.
    void expectPlayable(const std::string& file)
    {
        const Outcome probe = runShell(dir.path, "ffprobe -v error -show_entries format=duration -of csv=p=0 " + file);
        EXPECT_EQ(probe.status, 0) << probe.err;
        // The csv=p=0 form prints the bare number; atof makes 0 of empty or non-numeric output,
        // which fails here too.
        EXPECT_GT(std::atof(probe.out.c_str()), 1.0) << file << " has no duration: " << probe.out;
        const Outcome decode = runShell(dir.path, "ffmpeg -v error -i " + file + " -f null -");
        EXPECT_EQ(decode.status, 0) << decode.err;
        // ffmpeg can meet damaged packets and still exit with 0, so its error output has to be
        // empty as well.
        EXPECT_EQ(decode.err, "") << file;
    }
    // A trace is whole lines, however far it got, and no larger than `limit` bytes.
    void expectWholeTrace(const std::string& file, size_t limit = SIZE_MAX)
    {
        const std::string trace = slurp(dir.path / file);
        // Returns from this helper at once when there is no text, since back() may not be called
        // on an empty string.
        ASSERT_FALSE(trace.empty());
        EXPECT_EQ(trace.back(), '\n');
        EXPECT_LE(trace.size(), limit);
        std::istringstream lines(trace);
        std::string line;
        std::getline(lines, line);
        // The header's six columns make five commas in every row. A row cut inside its last column
        // would still have five, which is why the closing newline is checked separately.
        EXPECT_EQ(line, "frame,time_us,mode,scene,picture_fnv1a64,border");
        while (std::getline(lines, line)) EXPECT_EQ(std::count(line.begin(), line.end(), ','), 5) << line;
    }
};

// A thread's stack is as large as the stack limit; the address-space limit lets the program
// itself run but leaves room for no thread, or for one, whatever the build's own size.
const std::string kNoThread = "ulimit -s 4000000; ulimit -v 3000000";
// ulimit counts these in units of 1024 bytes: one stack of 1000000 fits into 1500000, two would
// need 2000000. Above, a single stack of 4000000 already exceeds 3000000.
const std::string kOneThread = "ulimit -s 1000000; ulimit -v 1500000";
// Small stacks for the trace's threads; the show's pictures then no longer fit.
const std::string kLittleMemory = "ulimit -s 1024; ulimit -v 30000";

TEST_F(Limits, EachLimitEndsTheRunInOneLineWithItsOutputsFinished)
{
    VEXALINE_NEEDS(have("ffprobe") && have("ffmpeg"), "ffprobe and ffmpeg (Debian ffmpeg) are missing");
    struct Case {
        const char* name;
        std::string limits, args;
        int status;
        std::string line;  // how the last line on standard error begins
        bool addressLimit;
        std::function<void()> check;
    };
    const std::string threads = ": Resource temporarily unavailable";
    const std::string tooLarge = ": File too large";
    const Case cases[] = {
        {"no thread and no output: the show plays", kNoThread, "--frames-max 50", 0,
         "vexaline-capture: 50 display frames, show time 0.71 s, wall time ", true, nullptr},
        {"no thread for the signals", kNoThread, "--trace t.csv --frames-max 50", 2,
         "vexaline-capture: cannot start a thread to take signals" + threads, true,
         [&] { EXPECT_FALSE(fs::exists(dir.path / "t.csv")); }},
        {"no thread for the trace", kOneThread, "--trace t.csv --frames-max 50", 2,
         "vexaline-capture: cannot start the trace's threads" + threads, true, nullptr},
        {"no thread for the encoder", kOneThread, "--video v.mkv --size 320x240 --frames-max 50", 2,
         "vexaline-capture: cannot start the H.264 encoder's threads" + threads, true,
         [&] { EXPECT_FALSE(fs::exists(dir.path / "v.mkv")); }},
        {"memory runs out in the show", kLittleMemory, "--trace t.csv", 71,
         "vexaline-capture: out of memory at display frame ", true, [&] { expectWholeTrace("t.csv"); }},
        {"a trace at the file-size limit", "ulimit -f 100", "--trace t.csv", 2,
         "vexaline-capture: cannot write t.csv" + tooLarge, false, [&] { expectWholeTrace("t.csv", 100 * 1024); }},
        {"a Matroska video at the file-size limit", "ulimit -f 1000", "--video v.mkv --size 320x240 --frames-max 3000",
         2, "vexaline-capture: cannot write v.mkv" + tooLarge, false,
         [&] {
             expectPlayable("v.mkv");
             const Outcome chapters = runShell(dir.path, "ffprobe -v error -show_chapters -of csv=p=0 v.mkv");
             EXPECT_NE(chapters.out.find("Logo"), std::string::npos) << chapters.out;
         }},
        {"an MP4 video at the file-size limit", "ulimit -f 1000", "--video v.mp4 --size 320x240 --frames-max 3000", 2,
         "vexaline-capture: cannot write v.mp4" + tooLarge, false, [&] { expectPlayable("v.mp4"); }},
    };
    std::string skipped;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (kAddressSanitizer && c.addressLimit) {
            skipped += std::string(skipped.empty() ? "" : ", ") + c.name;
            continue;
        }
        for (const char* file : {"t.csv", "v.mkv", "v.mp4"}) fs::remove(dir.path / file);
        const Outcome r = capture(c.limits, c.args);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_EQ(lastLine(r.err).rfind(c.line, 0), 0u) << r.err;
        EXPECT_EQ(linesOfOurs(r.err), 1u) << r.err;
        if (c.check) c.check();
    }
    if (!skipped.empty())
        GTEST_SKIP() << "AddressSanitizer reserves far more address space than any of these limits allows: " << skipped;
}

TEST_F(Limits, ADamagedVideoModuleIsRefusedInOneLine)
{
    const fs::path module = dir.path / "bin" / "vexaline-video.so";
    const std::string whole = slurp(module);
    ASSERT_GT(whole.size(), 4096u);
    const auto write = [&](std::string bytes) {
        // The path may hold a FIFO or a folder from the case before, which could not simply be
        // written over as a file.
        fs::remove_all(module);
        testing_support::writeFile(module, std::vector<uint8_t>(bytes.begin(), bytes.end()));
    };
    // Each change starts from the intact bytes, so damage never adds up from case to case.
    const auto changed = [&](size_t at, char value) {
        std::string bytes = whole;
        bytes[at] = value;
        return bytes;
    };
    const auto cut = [&](size_t size) { return "is cut short (" + std::to_string(size) + " bytes)"; };
    const std::string foreign = "is not a shared library for this machine";
    struct Case {
        const char* name;
        std::function<void()> make;
        std::string why;
    };
    // In the ELF header byte 4 is the class, byte 5 the byte order and byte 18 begins the machine
    // number. The 64-bit header takes 64 bytes: with 40 the file is not recognised at all, from 64
    // on the message gives the size, as in "is cut short (64 bytes)".
    const Case cases[] = {
        {"empty", [&] { write(""); }, foreign},
        {"shorter than its header", [&] { write(whole.substr(0, 40)); }, foreign},
        {"its header alone", [&] { write(whole.substr(0, 64)); }, cut(64)},
        {"cut in its code", [&] { write(whole.substr(0, 20000)); }, cut(20000)},
        {"one byte short", [&] { write(whole.substr(0, whole.size() - 1)); }, cut(whole.size() - 1)},
        {"text", [&] { write("#!/bin/sh\n"); }, foreign},
        {"32-bit", [&] { write(changed(4, 1)); }, foreign},
        {"other byte order", [&] { write(changed(5, 2)); }, foreign},
        {"another machine", [&] { write(changed(18, char(whole[18] + 1))); }, foreign},
        {"a FIFO",
         [&] {
             fs::remove_all(module);
             // mkfifo fails if the name exists, hence the removal first. Opening a FIFO to read
             // normally waits for a writer, so a program that did so before checking the file's
             // type would hang until the time bound.
             ASSERT_EQ(mkfifo(module.c_str(), 0644), 0);
         },
         "is not a regular file"},
        {"a folder",
         [&] {
             fs::remove_all(module);
             fs::create_directory(module);
         },
         "is not a regular file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.make();
        const Outcome r = runShell(dir.path, "exec " + program + " --video v.mkv --frames-max 10", kBound);
        EXPECT_EQ(r.status, 2) << r.err;
        EXPECT_EQ(lastLine(r.err), "vexaline-capture: the video module " + module.string() + " " + c.why) << r.err;
        EXPECT_EQ(linesOfOurs(r.err), 1u) << r.err;
        // The refusal has to come before the output file is created.
        EXPECT_FALSE(fs::exists(dir.path / "v.mkv"));
    }
    // The module as built still records.
    write(whole);
    // The module was deleted and made anew, so its earlier permissions are gone and are set
    // outright. This last run shows that the refusals came from the damage and not from the copied
    // setup.
    fs::permissions(module, fs::perms::owner_all);
    const Outcome r = runShell(dir.path, "exec " + program + " --video v.mkv --size 160x120 --frames-max 10", kBound);
    EXPECT_EQ(r.status, 0) << r.err;
}

}  // namespace
