// The whole show on the headless host, no key pressed: the scenes in order, each for its
// frame count, as the display frames name them.
#include <gtest/gtest.h>

#include "host/common/program.h"
#include "host/common/show_length.h"
#include "pc/machine.h"
#include "show/scenes.h"
#include "support/assets_fixtures.h"
#include "support/needs.h"

namespace {

TEST(WholeShowInProcess, ScenesFollowInOrderForTheirFrameCounts)
{
    const std::filesystem::path data = testing_support::generatedDataDir();
    VEXALINE_NEEDS(!data.empty(), "no generated data");
    host::HeadlessHost headless;
    headless.forwardConsole = false;
    pc::Machine machine(headless, testing_support::generatedDataConfig());
    struct SceneRun {
        std::string scene;
        int64_t first = 0, frames = 0;
    };
    std::vector<SceneRun> runs;
    int64_t lastFrame = 0;
    headless.onFrame = [&](pc::Machine& m, int64_t frame, pc::Time) {
        if (runs.empty() || runs.back().scene != m.scene()) runs.push_back({m.scene(), frame});
        runs.back().frames += 1;
        lastFrame = frame;
    };
    ASSERT_EQ(host::runShow(machine, "vexaline"), 0) << headless.out;

    while (!runs.empty() && runs.front().scene.empty()) runs.erase(runs.begin());
    while (!runs.empty() && runs.back().scene.empty()) runs.pop_back();
    std::vector<std::pair<std::string, int64_t>> lengths;
    for (const SceneRun& run : runs) lengths.emplace_back(run.scene, run.frames);
    ASSERT_FALSE(lengths.empty());
    EXPECT_EQ(lengths.front().first, "intro");
    EXPECT_GT(lengths.front().second, 150) << "about 2.5 s of table steps";

    // The table's lengths, a flight's from its path. A scene's first frame on screen is the last
    // one its predecessor copied, so lengths carry over; the last flight's final copy is never
    // scanned out, because the show ends first.
    const std::vector<int64_t> known = host::sceneLengths(data.parent_path());
    std::vector<std::pair<std::string, int64_t>> expected;
    for (size_t i = 0; i < show::scenes().size(); ++i) {
        const show::Scene& scene = show::scenes()[i];
        if (scene.flight) {
            EXPECT_GT(known[i], 0) << scene.id;
        }
        expected.emplace_back(scene.id, i == 0 ? lengths.front().second : known[i]);
    }
    expected.back().second -= 1;
    EXPECT_EQ(lengths, expected);

    // Once the scene after the intro has begun, the length the capture's progress line gives is exact.
    host::ShowLength length(data.parent_path());
    ASSERT_GE(runs.size(), 2u);
    length.sceneBegins(runs[1].scene, runs[1].first);
    EXPECT_EQ(length.frames(), lastFrame);
}

}  // namespace
