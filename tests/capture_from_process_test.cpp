// The capture's --from: a recording that starts at a display frame or a chapter's first frame is
// the whole show's from there, its trace lines byte for byte and its sound sample for sample.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "host/common/show_runner.h"
#include "pc/sound_card.h"
#include "pc/time.h"
#include "support/files.h"
#include "support/needs.h"
#include "support/process.h"
#include "support/scratch_dir.h"

namespace {

namespace fs = std::filesystem;
using testing_support::Outcome;
using testing_support::Process;
using testing_support::readTrace;
using testing_support::ScratchDir;
using testing_support::slurp;
using testing_support::TraceLine;

bool haveFfmpeg() { return std::system("command -v ffmpeg >/dev/null 2>&1") == 0; }

// A run of the capture in a folder of its own, with a trace and a video whose sound is decoded.
struct Recording {
    fs::path dir;
    std::unique_ptr<Process> process;
    std::vector<TraceLine> trace;
    std::string sound;  // 16-bit stereo, as the video's FLAC track decodes
    Outcome outcome;

    Recording(const fs::path& where, const std::string& args) : dir(where)
    {
        fs::create_directory(dir);
        fs::create_directory_symlink(VEXALINE_DATA, dir / "data");
        process = std::make_unique<Process>(dir, "exec " + testing_support::programCopy(dir, VEXALINE_CAPTURE) +
                                                     " --trace trace.csv --video show.mkv --size 16x16 " + args);
    }
    void finish()
    {
        outcome = process->wait();
        trace = readTrace(dir / "trace.csv");
        const Outcome decoded =
            testing_support::runShell(dir, "ffmpeg -v error -y -i show.mkv -map 0:a -f s16le -c:a pcm_s16le sound.raw");
        EXPECT_EQ(decoded.status, 0) << decoded.err;
        sound = slurp(dir / "sound.raw");
    }
};

TEST(CaptureFrom, RecordsTheWholeShowFromAnyFrameOrChapter)
{
    VEXALINE_NEEDS(haveFfmpeg(), "ffmpeg (Debian ffmpeg) is missing");
    ScratchDir dir;
    Recording whole(dir.path / "whole", "");
    whole.finish();
    ASSERT_EQ(whole.outcome.status, 0) << whole.outcome.err;
    ASSERT_GT(whole.trace.size(), 7000u);
    const auto firstOf = [&](const std::string& scene) {
        for (const TraceLine& line : whole.trace)
            if (line.scene == scene) return line.frame;
        return int64_t(0);
    };
    const auto lastOf = [&](const std::string& scene) {
        int64_t frame = 0;
        for (const TraceLine& line : whole.trace)
            if (line.scene == scene) frame = line.frame;
        return frame;
    };
    const int64_t last = int64_t(whole.trace.size());

    struct Case {
        std::string from;
        int64_t frame;    // where the recording starts
        int64_t stretch;  // display frames it records (--frames-max after it); 0: to the end
    };
    std::vector<Case> cases = {
        {"100", 100, 60},  // the intro, while its tables are built
        {"wormhole", firstOf("wormhole"), 60},
        {"\"flight 2\"", firstOf("spline2"), 60},
        {"'Twin Blobs'", firstOf("blobs"), 60},
        {"SPLINE4", firstOf("spline4"), 60},
        {std::to_string(last), last, 0},  // the last display frame, and the end text after it
    };
    // A frame inside every scene, past its first; and its middle, where the frames that the way
    // there leaves undrawn end inside the scene itself.
    for (const char* scene : {"intro", "logo", "spline1", "wormhole", "credits", "spline2", "plasma", "spline3",
                              "blobs", "dragon", "spline4"}) {
        const int64_t inside = firstOf(scene) + 37;
        cases.push_back({std::to_string(inside), inside, 40});
        const int64_t middle = (firstOf(scene) + lastOf(scene)) / 2;
        cases.push_back({std::to_string(middle), middle, 40});
    }
    std::vector<std::unique_ptr<Recording>> runs;
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        ASSERT_GT(c.frame, 0) << c.from;
        const std::string max = c.stretch > 0 ? " --frames-max " + std::to_string(c.frame + c.stretch - 1) : "";
        runs.push_back(std::make_unique<Recording>(dir.path / ("from" + std::to_string(i)), "--from " + c.from + max));
    }
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE("--from " + c.from + " (display frame " + std::to_string(c.frame) + ")");
        Recording& run = *runs[i];
        run.finish();
        ASSERT_EQ(run.outcome.status, 0) << run.outcome.err;
        const size_t expected = c.stretch > 0 ? size_t(c.stretch) : size_t(last - c.frame + 1);
        ASSERT_EQ(run.trace.size(), expected);
        for (size_t k = 0; k < run.trace.size(); ++k)
            ASSERT_EQ(run.trace[k].text, whole.trace[size_t(c.frame - 1) + k].text) << "trace line " << k + 1;

        // The sound from the frame's instant: the whole video's sample (frame - 1) periods in,
        // rounded as the video places its sound.
        constexpr int64_t kFrameBytes = 4;
        const int64_t at = ((c.frame - 1) * pc::kFramePeriod * pc::kSoundRate + pc::kDotClockHz / 2) / pc::kDotClockHz;
        // A recording cut short by --frames-max ends on what was mixed by its last frame, silence
        // making up the rest of that frame.
        const size_t tail = c.stretch > 0 ? size_t(kFrameBytes * 1000) : 0;
        ASSERT_GT(run.sound.size(), tail + size_t(kFrameBytes * 500));
        const size_t compared = run.sound.size() - tail;
        ASSERT_LE(size_t(at * kFrameBytes) + compared, whole.sound.size());
        EXPECT_TRUE(whole.sound.compare(size_t(at * kFrameBytes), compared, run.sound, 0, compared) == 0)
            << "the sound is not the whole show's from sample " << at;
    }
}

// What --from refuses: one line, status 2.
TEST(CaptureFrom, RefusesAPointPastTheEndOrAnUnknownChapterInOneLine)
{
    ScratchDir dir;
    fs::create_directory_symlink(VEXALINE_DATA, dir.path / "data");
    struct Case {
        std::string args;
        std::string line;
    };
    const Case cases[] = {
        {"--from 99999", "vexaline-capture: --from 99999 is past the end of the show (" +
                             std::to_string(testing_support::digestedShowFrames(VEXALINE_DIGEST)) +
                             " display frames)\n"},
        {"--from plasma --frames-max 300",
         "vexaline-capture: --from plasma is past the end of the run (--frames-max 300)\n"},
        {"--from tunnel",
         "vexaline-capture: --from: 'tunnel' is neither a display frame nor a chapter (" + host::chapterNames() + ")\n"},
        {"--from 0", "vexaline-capture: --from: display frames count from 1\n"},
        {"--from 5 --key-at 9", "vexaline-capture: --from goes without --key-at: no key is pressed on the way to it\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        const Outcome r = testing_support::runProgram(dir.path, VEXALINE_CAPTURE, c.args);
        EXPECT_EQ(r.status, 2);
        ASSERT_GE(r.err.size(), c.line.size());
        EXPECT_EQ(r.err.substr(r.err.size() - c.line.size()), c.line) << r.err;
    }
}

}  // namespace
