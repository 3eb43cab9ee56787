// A seek: a fresh run of the show, without the clock and without output, from its start to the
// point, with the music mixed all the way as for a sound card that plays it. It ends as the point
// is reached; the window then goes on from there. One benchmark per chapter's start, and the
// last display frame, the farthest a seek goes.
#include <benchmark/benchmark.h>

#include <span>
#include <string>

#include "data_folder.h"
#include "host/common/headless_host.h"
#include "host/common/machine_setup.h"
#include "host/common/show_runner.h"
#include "show/scenes.h"

namespace {

// Mixes every sample, as the window's card makes the music service do, and keeps none.
class MixedCard : public pc::SoundCard {
public:
    const pc::SoundCardInfo& info() const override { return info_; }
    void play(pc::Time, std::span<const int16_t> samples) override { benchmark::DoNotOptimize(samples.data()); }

private:
    pc::SoundCardInfo info_{"mixer", 1, {"mixer"}, 0, 0, 0};
};

// Ends the run at the first pace after the point.
class ArrivingHost : public host::HeadlessHost {
public:
    ArrivingHost() { forwardConsole = false; }
    bool pace(pc::Machine&, pc::Time) override { return false; }
};

constexpr int64_t kLastFrame = 7640;

void seekTo(benchmark::State& state, const host::ShowPoint& to)
{
    if (!bench::haveDataFolder()) {
        state.SkipWithError("no generated data");
        return;
    }
    MixedCard card;
    pc::MachineConfig config = host::machineConfig(bench::dataRoot());
    config.soundCards = {&card};
    ArrivingHost headless;
    host::ShowRunner runner(headless, config, "vexaline");
    for (auto _ : state) {
        runner.run(to);
        if (!runner.arrived()) state.SkipWithError("the point was not reached");
    }
}

void registerSeeks()
{
    for (const show::Scene& scene : show::scenes())
        benchmark::RegisterBenchmark(("seekTo/" + std::string(scene.id)).c_str(), seekTo,
                                     host::ShowPoint::sceneStart(scene.id))
            ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("seekTo/lastFrame", seekTo, host::ShowPoint::atFrame(kLastFrame))
        ->Unit(benchmark::kMillisecond);
}

const int kRegistered = (registerSeeks(), 0);

}  // namespace
