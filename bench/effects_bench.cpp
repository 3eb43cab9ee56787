// One frame of each effect scene, and the tunnel table build, against the 14.27 ms a display
// frame lasts; and the whole show on an unthrottled machine. The scenes that need data read the
// generated data/ folder: the working directory's, or the build folder's beside this program.
#include <benchmark/benchmark.h>

#include "data_folder.h"
#include "heap_count.h"
#include "quiet_machine.h"

#include <filesystem>
#include <system_error>

#include "assets/object_loader.h"
#include "assets/raw_picture.h"
#include "display/frame.h"
#include "effects/blobs.h"
#include "effects/credits.h"
#include "effects/dragon.h"
#include "effects/logo.h"
#include "effects/plasma.h"
#include "effects/wormhole.h"
#include "host/common/headless_host.h"
#include "host/common/program.h"
#include "pc/bus.h"
#include "pc/machine.h"
#include "render3d/effect_renderer.h"
#include "render3d/transform.h"

namespace {

// A quiet machine for the loaders, which report failures on its console.
using bench::QuietMachine;

// A frame's processor time in per cent of the display period: time / (iterations * 142.68 us).
// The library prints it with the seconds suffix of an inverted rate; the number is per cent.
void perFrame(benchmark::State& state)
{
    state.counters["percent_of_period"] =
        benchmark::Counter(0.00014268, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void buildTunnelTables(benchmark::State& state)
{
    QuietMachine quiet;
    bench::CountAllocations allocations(state);
    for (auto _ : state) effects::buildTunnelTables();
    benchmark::DoNotOptimize(effects::tunnelDepthTable.data());
}
BENCHMARK(buildTunnelTables)->Unit(benchmark::kMillisecond);

void logoFrame(benchmark::State& state)
{
    effects::buildLogoWaves();
    bench::CountAllocations allocations(state);
    for (auto _ : state) {
        effects::refractLogo(display::screenBuffer);
        effects::advanceLogoPhases();
        effects::rebuildDisplacementMap();
        benchmark::DoNotOptimize(display::screenBuffer.data());
    }
    perFrame(state);
}
BENCHMARK(logoFrame)->Unit(benchmark::kMicrosecond);

void wormholeFrame(benchmark::State& state)
{
    if (!bench::haveDataFolder()) return state.SkipWithError("no generated data/ folder");
    QuietMachine quiet;
    effects::buildTunnelTables();
    effects::setUpWormhole();
    render3d::Object3D& object = *effects::tunnelObject;
    bench::CountAllocations allocations(state);
    for (auto _ : state) {
        effects::moveTunnelWindow();
        render3d::rotateAndProject(object, 0.01f, 0.01f, 0.02f, 2.5f, 600.0f);
        effects::scrollTunnel();
        effects::drawTunnel(display::screenBuffer);
        render3d::drawObjectDepthTested(object, effects::tunnelFaceOrder.get(), display::screenBuffer,
                                        effects::tunnelTexture.texels, effects::tunnelDepthTable.data(),
                                        effects::windowOffset);
        benchmark::DoNotOptimize(display::screenBuffer.data());
    }
    perFrame(state);
}
BENCHMARK(wormholeFrame)->Unit(benchmark::kMicrosecond);

void creditsFrame(benchmark::State& state)
{
    if (!bench::haveDataFolder()) return state.SkipWithError("no generated data/ folder");
    QuietMachine quiet;
    effects::creditIndex = 0;
    effects::setUpCredits();
    bench::CountAllocations allocations(state);
    for (auto _ : state) {
        effects::moveLight();
        effects::lightRelief(display::screenBuffer);
        benchmark::DoNotOptimize(display::screenBuffer.data());
    }
    perFrame(state);
}
BENCHMARK(creditsFrame)->Unit(benchmark::kMicrosecond);

// What every 150th credits frame costs on top: the heights and slopes of the next picture.
void creditsPictureChange(benchmark::State& state)
{
    effects::makeCreditBuffers();
    bench::CountAllocations allocations(state);
    for (auto _ : state) {
        effects::buildBumpHeights();
        benchmark::DoNotOptimize(effects::slopeY.get());
    }
}
BENCHMARK(creditsPictureChange)->Unit(benchmark::kMicrosecond);

void plasmaFrame(benchmark::State& state)
{
    effects::buildPlasmaWaves();
    int32_t shift = 0;
    bench::CountAllocations allocations(state);
    for (auto _ : state) {
        effects::advancePlasmaPhases();
        effects::drawPlasma(display::screenBuffer, shift++);
        benchmark::DoNotOptimize(display::screenBuffer.data());
    }
    perFrame(state);
}
BENCHMARK(plasmaFrame)->Unit(benchmark::kMicrosecond);

void twinBlobsFrame(benchmark::State& state)
{
    if (!bench::haveDataFolder()) return state.SkipWithError("no generated data/ folder");
    QuietMachine quiet;
    effects::setUpTwinBlobs();
    render3d::Object3D &first = *effects::firstBlob, &second = *effects::secondBlob;
    int32_t* order = effects::blobFaceOrder.get();
    effects::zBuffer.fill(0);
    effects::depthBias = 0;
    bench::CountAllocations allocations(state);
    for (auto _ : state) {
        render3d::rotateAndProject(first, 0.01f, 0.01f, 0.02f, 2.0f, 600.0f);
        render3d::rotateAndProject(second, -0.01f, 0.03f, 0.015f, 2.0f, 600.0f);
        render3d::drawObjectZBuffered(first, order, display::screenBuffer, effects::blobTexture.texels,
                                      effects::zBuffer, effects::depthBias);
        render3d::drawObjectZBuffered(second, order, display::screenBuffer, effects::blobTexture.texels,
                                      effects::zBuffer, effects::depthBias);
        effects::advanceDepthBias();
        display::screenBuffer.fill(0);
        benchmark::DoNotOptimize(display::screenBuffer.data());
    }
    perFrame(state);
}
BENCHMARK(twinBlobsFrame)->Unit(benchmark::kMicrosecond);

// The dragon draws nothing: a frame is one 64000-byte copy into video memory.
void dragonFrame(benchmark::State& state)
{
    QuietMachine quiet;
    display::setVideoMode(0x13);
    std::vector<uint8_t> picture(size_t(effects::kDragonPictureSize), 7);
    int32_t top = effects::kDragonFirstTop;
    bench::CountAllocations allocations(state);
    for (auto _ : state) {
        display::showScreenBuffer(picture.data() + top * display::kScreenWidth);
        top = top == effects::kDragonLastTop ? effects::kDragonFirstTop : top - 1;
    }
    perFrame(state);
}
BENCHMARK(dragonFrame)->Unit(benchmark::kMicrosecond);

// The whole show, start-up to end text, as fast as the machine allows.
void wholeShowUnthrottled(benchmark::State& state)
{
    if (!bench::haveDataFolder()) return state.SkipWithError("no generated data/ folder");
    bench::CountAllocations allocations(state);
    for (auto _ : state) {
        host::HeadlessHost headless;
        headless.forwardConsole = false;
        pc::MachineConfig config;
        config.unthrottled = true;
        config.driveRoot = bench::dataRoot();
        pc::Machine machine(headless, config);
        if (host::runShow(machine, "vexaline") != 0) state.SkipWithError("the show failed");
    }
}
BENCHMARK(wholeShowUnthrottled)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
