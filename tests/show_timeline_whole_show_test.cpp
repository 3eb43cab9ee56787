// The whole show on the headless host, no key pressed: the scenes in order, each for its
// frame count, as the display frames name them.
#include <gtest/gtest.h>

#include <fstream>

#include "host/common/program.h"
#include "pc/machine.h"
#include "support/assets_fixtures.h"

namespace {

namespace fs = std::filesystem;

// A flight shows one frame per path step of 0.02 from 1 while below pointCount - 3.
int flightFrames(const fs::path& pathFile)
{
    std::ifstream in(pathFile);
    int points = 0;
    in >> points;
    int frames = 0;
    for (float t = 1.0f; t < float(points - 3); t += 0.02f) ++frames;
    return frames;
}

TEST(WholeShowInProcess, ScenesFollowInOrderForTheirFrameCounts)
{
    const fs::path data = testing_support::generatedDataDir();
    if (data.empty()) GTEST_SKIP() << "no generated data";
    host::HeadlessHost headless;
    headless.forwardConsole = false;
    pc::Machine machine(headless, testing_support::generatedDataConfig());
    struct SceneRun {
        std::string scene;
        size_t frames = 0;
    };
    std::vector<SceneRun> runs;
    headless.onFrame = [&](pc::Machine& m, int64_t, pc::Time) {
        if (runs.empty() || runs.back().scene != m.scene()) runs.push_back({m.scene()});
        runs.back().frames += 1;
    };
    ASSERT_EQ(host::runShow(machine, "vexaline"), 0) << headless.out;

    while (!runs.empty() && runs.front().scene.empty()) runs.erase(runs.begin());
    while (!runs.empty() && runs.back().scene.empty()) runs.pop_back();
    std::vector<std::pair<std::string, size_t>> lengths;
    for (const SceneRun& run : runs) lengths.emplace_back(run.scene, run.frames);
    ASSERT_FALSE(lengths.empty());
    EXPECT_EQ(lengths.front().first, "intro");
    EXPECT_GT(lengths.front().second, 150u) << "about 2.5 s of table steps";
    lengths.erase(lengths.begin());
    const auto flight = [&](const char* path) { return size_t(flightFrames(data / path)); };
    // A scene's first frame on screen is the last one its predecessor copied, so lengths carry
    // over; the last flight's final copy is never scanned out, because the show ends first.
    const std::vector<std::pair<std::string, size_t>> expected{
        {"logo", 500},
        {"spline1", flight("spline3.spl")},
        {"wormhole", 1100},
        {"credits", 900},
        {"spline2", flight("spline4.spl")},
        {"plasma", 500},
        {"spline3", flight("spline1.spl")},
        {"blobs", 1000},
        {"dragon", 162},  // the mode set's empty screen, 101 views, 60 held frames
        {"spline4", flight("spline2.spl") - 1},
    };
    EXPECT_EQ(lengths, expected);
}

}  // namespace
