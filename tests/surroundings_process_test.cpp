// The whole show against its surroundings: the same trace on every run (throttled and not),
// and an end forced in the middle of every scene — what closing the window does — leaving a
// clean exit, no end text and no sanitizer report.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include "show/scenes.h"
#include "support/files.h"
#include "support/process.h"
#include "support/scratch_dir.h"

namespace {

namespace fs = std::filesystem;
using testing_support::Outcome;
using testing_support::ScratchDir;
using testing_support::slurp;

struct Show : ::testing::Test {
    ScratchDir dir;
    void SetUp() override { testing_support::copyDataFolder(VEXALINE_DATA, dir.path / "data"); }
    // The test's own arguments only.
    Outcome run(const std::string& args) { return testing_support::runProgram(dir.path, VEXALINE_CAPTURE, args); }
};

std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// The first line where two traces part, as the display frame it describes.
std::string firstDifference(const std::string& a, const std::string& b)
{
    const auto x = lines(a), y = lines(b);
    for (size_t i = 0; i < std::max(x.size(), y.size()); ++i) {
        const std::string l = i < x.size() ? x[i] : "(end)", r = i < y.size() ? y[i] : "(end)";
        if (l != r) return "first difference at display frame " + std::to_string(i) + ":\n  " + l + "\n  " + r;
    }
    return "";
}

TEST_F(Show, EveryRunTracesTheSameFrames)
{
    for (const char* setting : {"", "--unthrottled "}) {
        SCOPED_TRACE(setting);
        ASSERT_EQ(run(std::string(setting) + "--trace a.csv").status, 0);
        ASSERT_EQ(run(std::string(setting) + "--trace b.csv").status, 0);
        const std::string a = slurp(dir.path / "a.csv");
        EXPECT_GT(lines(a).size(), 3000u);
        EXPECT_EQ(firstDifference(a, slurp(dir.path / "b.csv")), "");
    }
}

TEST_F(Show, EndingInTheMiddleOfAnySceneIsClean)
{
    ASSERT_EQ(run("--trace whole.csv").status, 0);
    // The middle display frame of each scene.
    std::map<std::string, std::pair<int64_t, int64_t>> scenes;
    for (const std::string& line : lines(slurp(dir.path / "whole.csv"))) {
        std::istringstream cells(line);
        std::string frame, time, mode, scene;
        std::getline(cells, frame, ',');
        std::getline(cells, time, ',');
        std::getline(cells, mode, ',');
        std::getline(cells, scene, ',');
        if (scene.empty() || scene == "scene") continue;
        auto [it, fresh] = scenes.try_emplace(scene, std::stoll(frame), std::stoll(frame));
        it->second.second = std::stoll(frame);
    }
    ASSERT_EQ(scenes.size(), show::scenes().size());
    for (const auto& [scene, span] : scenes) {
        SCOPED_TRACE(scene);
        const Outcome r = run("--frames-max " + std::to_string((span.first + span.second) / 2));
        EXPECT_EQ(r.status, 0);
        const std::string &out = r.out, &err = r.err;
        EXPECT_EQ(out.substr(out.size() - 14), "Loading music\n") << "no end text after an early end";
        EXPECT_EQ(err.rfind("DOS MEM: 2000:0000\n", 0), 0u) << err;
        EXPECT_EQ(err.find("Sanitizer"), std::string::npos) << err;
        EXPECT_EQ(err.find("runtime error"), std::string::npos) << err;
    }
}

TEST_F(Show, ASignalEndsTheRunAtTheNextFrameWithItsStatus)
{
    // A closed terminal, Ctrl+\\ and a reader that went away count as Ctrl+C does.
    for (const auto& [signal, status] :
         {std::pair<int, int>{SIGINT, 130}, {SIGTERM, 143}, {SIGHUP, 129}, {SIGQUIT, 131}, {SIGPIPE, 141}}) {
        SCOPED_TRACE(signal);
        // Once the trace is under way, long before the show's end.
        fs::remove(dir.path / "t.csv");
        testing_support::Process show(dir.path, "exec " + testing_support::programCopy(dir.path, VEXALINE_CAPTURE) +
                                                    " --trace t.csv");
        const auto until = std::chrono::steady_clock::now() + testing_support::kRunBound;
        while (lines(slurp(dir.path / "t.csv")).size() < 100 && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        show.signal(signal);
        const Outcome r = show.wait();
        EXPECT_EQ(r.status, status);
        EXPECT_NE(r.err.find("stopped by a signal at display frame"), std::string::npos) << r.err;
        const auto trace = lines(slurp(dir.path / "t.csv"));
        ASSERT_GT(trace.size(), 2u);
        EXPECT_EQ(std::count(trace.back().begin(), trace.back().end(), ','), 5) << "the last line is whole";
    }
}

TEST_F(Show, AReaderThatGoesAwayEndsTheRunWithTheVideoFinished)
{
    // The trace's reader takes three lines and leaves; the video is still finished.
    const Outcome r = testing_support::runShell(
        dir.path, "{ " + testing_support::programCopy(dir.path, VEXALINE_CAPTURE) +
                      " --trace /dev/stdout --video v.mkv --size 160x120 2>err.txt; echo $? >status.txt; } | head -3");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(lines(r.out).size(), 3u);
    EXPECT_EQ(slurp(dir.path / "status.txt"), "141\n");
    const std::string err = slurp(dir.path / "err.txt");
    EXPECT_TRUE(err.ends_with("vexaline-capture: cannot write /dev/stdout: Broken pipe\n")) << err;
    // Matroska's index and its chapters are written last.
    EXPECT_NE(slurp(dir.path / "v.mkv").find("Intro"), std::string::npos) << "the video was not finished";
}

TEST_F(Show, ASignalEndsTheRunPromptlyWhileItIsBlockedBeforeAnyFrame)
{
    // Opening a FIFO that nobody reads blocks for ever; once the program has its signals in
    // hand (they are blocked in its main thread), a SIGTERM must still end it.
    const Outcome r = testing_support::runShell(
        dir.path, "mkfifo t.fifo && { " + testing_support::programCopy(dir.path, VEXALINE_CAPTURE) +
                      " --trace t.fifo & pid=$!; "
                      "until [ $(( 0x$(sed -n 's/^SigBlk:[[:space:]]*//p' /proc/$pid/status) & 0x4000 )) -ne 0 ]; "
                      "do sleep 0.01; done; kill -TERM $pid; wait $pid; echo $? >status.txt; }");
    EXPECT_EQ(slurp(dir.path / "status.txt"), "143\n") << r.err;
    EXPECT_TRUE(r.err.ends_with("vexaline-capture: stopped by a signal at display frame 0\n")) << r.err;
}

}  // namespace
