// What a scene's set-up spends reading its files: the spline-flight asset sets (two mesh
// loads, a texture, a path) and the largest mesh on its own, from the generated data/.
#include <benchmark/benchmark.h>

#include "data_folder.h"
#include "heap_count.h"
#include "quiet_machine.h"

#include <filesystem>

#include "assets/object_loader.h"
#include "assets/scene_assets.h"
#include "host/common/headless_host.h"
#include "pc/bus.h"
#include "pc/machine.h"
#include "show/scenes.h"

namespace {

// The flight with the largest mesh.
const show::Scene& knotFlight() { return *show::findScene("spline3"); }

void sceneAssets(benchmark::State& state)
{
    if (!bench::haveDataFolder()) return state.SkipWithError("no generated data/ folder");
    bench::QuietMachine quiet;
    const show::Scene& scene = knotFlight();
    bench::CountAllocations allocations(state);
    for (auto _ : state) {
        assets::loadSceneAssets(show::flightObject(scene), show::flightTexture(scene), show::flightPath(scene));
        benchmark::DoNotOptimize(assets::workObject->faces.get());
        assets::freeSceneAssets();
    }
}
BENCHMARK(sceneAssets)->Unit(benchmark::kMillisecond);

void largestMesh(benchmark::State& state)
{
    if (!bench::haveDataFolder()) return state.SkipWithError("no generated data/ folder");
    bench::QuietMachine quiet;
    bench::CountAllocations allocations(state);
    for (auto _ : state) {
        assets::Object3D object;
        assets::loadObject(object, show::flightObject(knotFlight()));
        benchmark::DoNotOptimize(object.faces.get());
    }
}
BENCHMARK(largestMesh)->Unit(benchmark::kMillisecond);

}  // namespace
