// The whole show through the capture program with a key pressed while the tunnel tables are
// built: which scene each display frame of the trace belongs to, in what order, for how long.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "show/scenes.h"
#include "support/files.h"
#include "support/process.h"
#include "support/scratch_dir.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ScratchDir;
using testing_support::slurp;

struct Frame {
    std::string mode, scene, hash;
};

// One run of consecutive display frames of the same scene.
struct SceneRun {
    std::string scene;
    std::vector<Frame> frames;
};

std::vector<SceneRun> scenesOf(const std::string& trace)
{
    std::istringstream in(trace);
    std::string line;
    std::getline(in, line);  // the header
    std::vector<SceneRun> runs;
    while (std::getline(in, line)) {
        std::vector<std::string> field;
        std::istringstream cells(line);
        for (std::string cell; std::getline(cells, cell, ',');) field.push_back(cell);
        if (field.size() != 6) continue;
        const Frame frame{field[2], field[3], field[4]};
        if (runs.empty() || runs.back().scene != frame.scene) runs.push_back({frame.scene, {}});
        runs.back().frames.push_back(frame);
    }
    return runs;
}

struct WholeShow : ::testing::Test {
    ScratchDir dir;
    std::string out;  // of the last run
    void SetUp() override { fs::copy(fs::path(VEXALINE_DATA), dir.path / "data", fs::copy_options::recursive); }

    std::vector<SceneRun> play(const std::string& args)
    {
        const testing_support::Outcome r =
            testing_support::runProgram(dir.path, VEXALINE_CAPTURE, args + " --trace trace.csv");
        EXPECT_EQ(r.status, 0) << r.err;
        out = r.out;
        std::vector<SceneRun> runs = scenesOf(slurp(dir.path / "trace.csv"));
        // Frames before the first scene (start-up) and after the last (shut-down) are no scene's.
        while (!runs.empty() && runs.front().scene.empty()) runs.erase(runs.begin());
        while (!runs.empty() && runs.back().scene.empty()) runs.pop_back();
        return runs;
    }

    // The scenes after the intro with their lengths; the intro's own length comes back apart.
    std::vector<std::pair<std::string, size_t>> lengthsAfterIntro(const std::vector<SceneRun>& runs,
                                                                  size_t& intro) const
    {
        std::vector<std::pair<std::string, size_t>> lengths;
        for (const SceneRun& run : runs) lengths.emplace_back(run.scene, run.frames.size());
        EXPECT_FALSE(lengths.empty());
        if (lengths.empty()) return lengths;
        EXPECT_EQ(lengths.front().first, "intro");
        intro = lengths.front().second;
        lengths.erase(lengths.begin());
        return lengths;
    }
};

const SceneRun* find(const std::vector<SceneRun>& runs, const std::string& scene)
{
    const auto it = std::find_if(runs.begin(), runs.end(), [&](const SceneRun& r) { return r.scene == scene; });
    return it == runs.end() ? nullptr : &*it;
}

TEST_F(WholeShow, AKeyDuringTheTableBuildCutsOnlyTheLogoAndTheFlights)
{
    const std::vector<SceneRun> runs = play("--key-at 40");
    size_t intro = 0;
    // The logo and each flight end after their first frame, the others last as long as ever. A
    // scene's first frame on screen is the last one its predecessor copied, so lengths carry
    // over; the show ends before the last flight's one frame is scanned out.
    std::vector<std::pair<std::string, size_t>> expected;
    for (const show::Scene& scene : show::scenes().subspan(1)) {
        const bool endsOnKey = scene.flight || scene.id == "logo";
        expected.emplace_back(scene.id, endsOnKey ? 1 : size_t(scene.frames));
    }
    expected.pop_back();
    EXPECT_EQ(lengthsAfterIntro(runs, intro), expected);
    EXPECT_LT(intro, 100u) << "the key cuts the table build short";
    EXPECT_NE(out.find("Thank you for watching"), std::string::npos);
    const SceneRun* logo = find(runs, "logo");
    const SceneRun* dragon = find(runs, "dragon");
    ASSERT_TRUE(logo && dragon);
    EXPECT_EQ(logo->frames.front().hash, dragon->frames.front().hash) << "one black frame: no fade ever runs";
}

}  // namespace
