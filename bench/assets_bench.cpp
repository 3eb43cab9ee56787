// What a scene's set-up spends reading its files: the spline-flight asset sets (two mesh
// loads, a texture, a path) and the largest mesh on its own, from the generated data/.
#include <benchmark/benchmark.h>

#include "heap_count.h"

#include <filesystem>

#include "assets/object_loader.h"
#include "assets/scene_assets.h"
#include "host/headless_host.h"
#include "pc/bus.h"
#include "pc/machine.h"

namespace {

namespace fs = std::filesystem;

// The folder that holds data/: the working directory, or the build folder above this program.
bool enterDataParent(benchmark::State& state)
{
    std::error_code ec;
    const fs::path exeDir = fs::read_symlink("/proc/self/exe", ec).parent_path();
    for (const fs::path& dir : {fs::current_path(), exeDir, exeDir.parent_path()}) {
        if (fs::exists(dir / "data" / "orri.x", ec)) {
            fs::current_path(dir);
            return true;
        }
    }
    state.SkipWithError("no generated data/ folder");
    return false;
}

void sceneAssets(benchmark::State& state)
{
    if (!enterDataParent(state)) return;
    host::HeadlessHost headless;
    headless.forwardConsole = false;
    pc::Machine machine(headless);
    pc::MachineBinding binding(machine);
    bench::CountAllocations allocations(state);
    for (auto _ : state) {
        assets::loadSceneAssets("data\\orri.x", "data\\colblob", "data\\spline1.spl");
        benchmark::DoNotOptimize(assets::workObject->faces.get());
        assets::freeSceneAssets();
    }
}
BENCHMARK(sceneAssets)->Unit(benchmark::kMillisecond);

void largestMesh(benchmark::State& state)
{
    if (!enterDataParent(state)) return;
    host::HeadlessHost headless;
    headless.forwardConsole = false;
    pc::Machine machine(headless);
    pc::MachineBinding binding(machine);
    bench::CountAllocations allocations(state);
    for (auto _ : state) {
        render3d::Object3D object;
        assets::loadObject(object, "data\\orri.x");
        benchmark::DoNotOptimize(object.faces.get());
    }
}
BENCHMARK(largestMesh)->Unit(benchmark::kMillisecond);

}  // namespace
