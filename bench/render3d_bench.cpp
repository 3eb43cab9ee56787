// What the 3D renderers cost per frame, with the generated meshes from data/: one spline-flight
// frame of each scene, one twin-blob frame, one wormhole object over its tunnel. Each reports
// the pixels its frame covers and the time per covered pixel ("per_pixel", in seconds).
#include <benchmark/benchmark.h>

#include "data_folder.h"
#include "heap_count.h"
#include "quiet_machine.h"

#include <algorithm>
#include <filesystem>

#include "assets/object_loader.h"
#include "assets/scene_assets.h"
#include "effects/blobs.h"
#include "effects/wormhole.h"
#include "host/common/headless_host.h"
#include "pc/bus.h"
#include "pc/machine.h"
#include "render3d/effect_renderer.h"
#include "render3d/scene_rasteriser.h"
#include "render3d/spline_flight.h"
#include "render3d/transform.h"
#include "show/scenes.h"

namespace {

pc::MachineConfig unthrottled()
{
    pc::MachineConfig config;
    config.unthrottled = true;
    return config;
}

void reportPixels(benchmark::State& state, int64_t pixels)
{
    state.counters["pixels"] = double(pixels);
    state.counters["per_pixel"] =
        benchmark::Counter(double(pixels), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// The show's flights in its order.
std::vector<const show::Scene*> flights()
{
    std::vector<const show::Scene*> found;
    for (const show::Scene& scene : show::scenes())
        if (scene.flight) found.push_back(&scene);
    return found;
}

// One frame of a flight halfway along its path, without the copy to the display.
void splineFlightFrame(benchmark::State& state)
{
    if (!bench::haveDataFolder()) return state.SkipWithError("no generated data/ folder");
    bench::QuietMachine bound(unthrottled());
    const std::vector<const show::Scene*> all = flights();
    if (size_t(state.range(0)) >= all.size()) return state.SkipWithError("the show has fewer flights");
    const show::Scene& scene = *all[size_t(state.range(0))];
    assets::loadSceneAssets(show::flightObject(scene), show::flightTexture(scene), show::flightPath(scene));
    const assets::SplinePath& path = assets::splinePath;
    const float t = float(path.pointCount - 3) * 0.5f;
    const auto at = [t](const float* channel) { return render3d::evalCatmullRom(channel, t); };
    render3d::Object3D& work = *assets::workObject;
    int32_t* faceOrder = assets::faceOrder.get();
    int64_t pixels = 0;
    bench::CountAllocations allocations(state);
    for (auto _ : state) {
        render3d::placeAndProject(*assets::sourceObject, work, at(path.angleA), at(path.angleB), at(path.angleC),
                                  at(path.positionX), at(path.positionY), at(path.positionZ), 600);
        const int32_t visible = render3d::collectVisibleFaces(work, faceOrder);
        render3d::sortFacesFarToNear(work, faceOrder, visible);
        render3d::drawSceneFaces(faceOrder, visible, render3d::flightScreenBuffer);
        render3d::drawFrameBorder(1, 2, 318, 199);
        benchmark::DoNotOptimize(render3d::flightScreenBuffer.data());
        state.PauseTiming();
        pixels = std::count_if(render3d::flightScreenBuffer.begin(), render3d::flightScreenBuffer.end(),
                               [](uint8_t p) { return p != 0; });
        state.ResumeTiming();
        render3d::flightScreenBuffer.fill(0);
    }
    assets::freeSceneAssets();
    state.SetLabel(show::flightObject(scene));
    reportPixels(state, pixels);
}
BENCHMARK(splineFlightFrame)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);

// Both blobs turned and drawn through the biased z-buffer, as one frame of the scene.
void twinBlobFrame(benchmark::State& state)
{
    if (!bench::haveDataFolder()) return state.SkipWithError("no generated data/ folder");
    bench::QuietMachine bound(unthrottled());
    render3d::Object3D first, second;
    assets::loadObject(first, effects::kBlobObjectFile);
    assets::loadObject(second, effects::kBlobObjectFile);
    auto faceOrder = std::make_unique<int32_t[]>(size_t(first.faceCount));
    static render3d::DepthBuffer zBuffer{};
    static display::ScreenBuffer frame{};
    render3d::Texels texture;
    for (size_t i = 0; i < texture.size(); ++i) texture[i] = uint8_t(1 + i % 251);
    int32_t depthBias = 0;
    int64_t pixels = 0;
    bench::CountAllocations allocations(state);
    for (auto _ : state) {
        render3d::rotateAndProject(first, 0.01f, 0.01f, 0.02f, 2.0f, 600);
        render3d::rotateAndProject(second, -0.01f, 0.03f, 0.015f, 2.0f, 600);
        render3d::drawObjectZBuffered(first, faceOrder.get(), frame, texture, zBuffer, depthBias);
        render3d::drawObjectZBuffered(second, faceOrder.get(), frame, texture, zBuffer, depthBias);
        benchmark::DoNotOptimize(frame.data());
        depthBias += 60000;
        if (depthBias > 2000000000) {
            depthBias = 0;
            zBuffer.fill(0);
        }
        state.PauseTiming();
        pixels = std::count_if(frame.begin(), frame.end(), [](uint8_t p) { return p != 0; });
        frame.fill(0);
        state.ResumeTiming();
    }
    reportPixels(state, pixels);
}
BENCHMARK(twinBlobFrame)->Unit(benchmark::kMicrosecond);

// The wormhole's object over a tunnel frame: turn, sort and depth-tested drawing only. The
// argument scales the mesh in x and y: at 100000 nearly every face reaches millions of rows
// beyond the frame, which must cost no more than a face inside it.
void depthTestedObject(benchmark::State& state)
{
    if (!bench::haveDataFolder()) return state.SkipWithError("no generated data/ folder");
    bench::QuietMachine bound(unthrottled());
    static bool tablesBuilt = false;
    if (!tablesBuilt) {
        effects::buildTunnelTables();
        tablesBuilt = true;
    }
    render3d::Object3D object;
    assets::loadObject(object, effects::kWormholeObjectFile);
    const float scale = float(state.range(0));
    for (int32_t i = 0; i < object.vertexCount; ++i) {
        object.vertices[i].x *= scale;
        object.vertices[i].y *= scale;
    }
    auto faceOrder = std::make_unique<int32_t[]>(size_t(object.faceCount));
    render3d::Texels texture;
    for (size_t i = 0; i < texture.size(); ++i) texture[i] = uint8_t(1 + i % 251);
    static display::ScreenBuffer tunnel{}, frame{};
    const int32_t windowOffset = 100 * 640 + 160;  // the window centred on the tunnel
    int64_t pixels = 0;
    bench::CountAllocations allocations(state);
    for (auto _ : state) {
        state.PauseTiming();
        frame = tunnel;
        state.ResumeTiming();
        render3d::rotateAndProject(object, 0.01f, 0.01f, 0.02f, 2.5f, 600);
        render3d::drawObjectDepthTested(object, faceOrder.get(), frame, texture, effects::tunnelDepthTable.data(),
                                        windowOffset);
        benchmark::DoNotOptimize(frame.data());
        state.PauseTiming();
        pixels = std::count_if(frame.begin(), frame.end(), [](uint8_t p) { return p != 0; });
        state.ResumeTiming();
    }
    reportPixels(state, pixels);
}
BENCHMARK(depthTestedObject)->Arg(1)->Arg(100000)->Unit(benchmark::kMicrosecond);

}  // namespace
