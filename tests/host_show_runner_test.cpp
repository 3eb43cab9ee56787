// Runs of the show in one process, and seeks in it: a second run is the first again, and a run
// that seeks shows from its point exactly what a whole run shows there, sound included.
#include <gtest/gtest.h>

#include <span>
#include <string>
#include <vector>

#include "host/common/headless_host.h"
#include "host/common/show_runner.h"
#include "pc/machine.h"
#include "pc/fnv1a.h"
#include "pc/picture.h"
#include "show/scenes.h"
#include "support/assets_fixtures.h"
#include "support/needs.h"

namespace {

// Every sample it is given, and the instant of each play.
class RecordingCard : public pc::SoundCard {
public:
    RecordingCard() { info_.description = "recorder"; }
    const pc::SoundCardInfo& info() const override { return info_; }
    void play(pc::Time at, std::span<const int16_t> samples) override
    {
        plays.push_back({at, samples.size() / 2, this->samples.size() / 2});
        this->samples.insert(this->samples.end(), samples.begin(), samples.end());
    }
    struct Play {
        pc::Time at;
        size_t frames, first;  // its stereo frames, and the index of its first one
    };
    std::vector<Play> plays;
    std::vector<int16_t> samples;

    // The index of the stereo frame that sounds at `at`, or of the last one before it.
    size_t frameAt(pc::Time at) const
    {
        for (const Play& p : plays)
            for (size_t k = 0; k < p.frames; ++k)
                if (pc::sampleTime(p.at, int64_t(k), pc::kSoundRate) > at) return p.first + k - 1;
        return samples.size() / 2;
    }

private:
    pc::SoundCardInfo info_;
};

struct Frame {
    int64_t frame;
    pc::Time at;
    std::string scene;
    uint64_t picture;
    bool operator==(const Frame&) const = default;
};

struct ShowRun {
    int status = -1;
    std::vector<Frame> frames;
    RecordingCard card;
    int64_t arrivedAt = 0;
    std::string out;
};

// A headless host that keeps what each display frame showed and may seek once.
class KeepingHost : public host::HeadlessHost {
public:
    explicit KeepingHost(ShowRun& run) : run_(run)
    {
        forwardConsole = false;
        onFrame = [this](pc::Machine& machine, int64_t frame, pc::Time at) {
            pc::capturePicture(machine, picture_);
            run_.frames.push_back({frame, at, machine.scene(), pc::fnv1a64(picture_.rgb.data(), picture_.rgb.size())});
        };
    }
    void arrived(pc::Machine&, int64_t frame, pc::Time) override { run_.arrivedAt = frame; }

private:
    ShowRun& run_;
    pc::Picture picture_;
};

void runShow(ShowRun& run, std::optional<host::ShowPoint> from = std::nullopt)
{
    KeepingHost headless(run);
    pc::MachineConfig config = testing_support::generatedDataConfig();
    config.soundCards = {&run.card};
    host::ShowRunner runner(headless, config, "vexaline");
    run.status = runner.run(from);
    run.out = headless.out;
}

TEST(ShowRuns, ASecondRunAndEverySeekShowWhatTheWholeRunShowsFromThere)
{
    VEXALINE_NEEDS(!testing_support::generatedDataDir().empty(), "no generated data");
    ShowRun whole, again;
    runShow(whole);
    runShow(again);
    ASSERT_EQ(whole.status, 0) << whole.out;
    ASSERT_GT(whole.frames.size(), 7000u);
    EXPECT_TRUE(again.frames == whole.frames) << "a second run in the same process differs";
    EXPECT_TRUE(again.card.samples == whole.card.samples) << "its sound differs";
    EXPECT_EQ(again.out, whole.out);

    // Where each scene first shows.
    const auto firstOf = [&](const std::string& scene) {
        for (const Frame& f : whole.frames)
            if (f.scene == scene) return f.frame;
        return int64_t(0);
    };
    struct Case {
        host::ShowPoint to;
        int64_t frame;  // where it lands
    };
    const Case cases[] = {
        {host::ShowPoint::atFrame(100), 100},  // while the intro builds its tables
        {host::ShowPoint::sceneStart("credits"), firstOf("credits")},
        {host::ShowPoint::atFrame(int64_t(whole.frames.size())), int64_t(whole.frames.size())},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("to display frame " + std::to_string(c.frame) + " " + c.to.scene);
        ASSERT_GT(c.frame, 0);
        ShowRun seek;
        runShow(seek, c.to);
        EXPECT_EQ(seek.status, 0);
        EXPECT_EQ(seek.arrivedAt, c.frame);
        ASSERT_FALSE(seek.frames.empty());
        EXPECT_TRUE(std::equal(seek.frames.begin(), seek.frames.end(), whole.frames.begin() + (c.frame - 1),
                               whole.frames.end()) &&
                    seek.frames.size() == whole.frames.size() - size_t(c.frame - 1))
            << "its frames are not the whole run's from there";
        // The sound from the instant of that frame's scan-out, to the sample.
        const size_t from = whole.card.frameAt(c.frame * pc::kFramePeriod);
        ASSERT_FALSE(seek.card.plays.empty());
        EXPECT_LE(seek.card.plays.front().at, c.frame * pc::kFramePeriod);
        EXPECT_TRUE(std::equal(seek.card.samples.begin(), seek.card.samples.end(),
                               whole.card.samples.begin() + long(2 * from), whole.card.samples.end()) &&
                    seek.card.samples.size() == whole.card.samples.size() - 2 * from)
            << "its sound is not the whole run's from there";
        // A runner's first run says all the show's text, a seek's too.
        EXPECT_EQ(seek.out, whole.out);
    }
}

// Ends the run at the first display frame after the point.
class ArrivingHost : public host::HeadlessHost {
public:
    ArrivingHost() { forwardConsole = false; }
    void arrived(pc::Machine&, int64_t frame, pc::Time) override { arrivedAt = frame; }
    bool pace(pc::Machine&, pc::Time) override { return false; }
    int64_t arrivedAt = 0;
};

// A seek to a chapter leaves undrawn the pictures long before its first frame, which it foresees
// from the scenes' lengths; foreseen wrong, it would have to go there a second time.
TEST(ShowRuns, ASeekFindsEveryChapterWhereItsScenesLengthsForetellIt)
{
    VEXALINE_NEEDS(!testing_support::generatedDataDir().empty(), "no generated data");
    ShowRun whole;
    runShow(whole);
    ASSERT_EQ(whole.status, 0) << whole.out;
    for (const show::Scene& scene : show::scenes()) {
        SCOPED_TRACE(std::string(scene.id));
        int64_t first = 0;
        for (const Frame& f : whole.frames)
            if (first == 0 && f.scene == scene.id) first = f.frame;
        ArrivingHost headless;
        host::ShowRunner runner(headless, testing_support::generatedDataConfig(), "vexaline");
        runner.run(host::ShowPoint::sceneStart(scene.id));
        EXPECT_TRUE(runner.arrived());
        EXPECT_EQ(headless.arrivedAt, first);
        EXPECT_EQ(runner.runs(), 1);
    }
}

}  // namespace
