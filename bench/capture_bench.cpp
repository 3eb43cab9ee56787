// The whole show through the capture program, as a user runs it: to a video at two sizes, and
// to a frame trace alone. Reported against the show's own length: "speed" is show seconds per
// wall second, "cpu_s" the processor time of all the program's threads.
#include <benchmark/benchmark.h>

#include "heap_count.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

fs::path captureProgram() { return VEXALINE_CAPTURE; }

double childCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Runs the capture with `args` in a scratch folder; the show's length in seconds comes from
// the trace it is asked to write as well.
void runCapture(benchmark::State& state, const std::string& args)
{
    const fs::path program = captureProgram();
    if (!fs::exists(program)) {
        state.SkipWithError("vexaline-capture is not built beside the benchmarks");
        return;
    }
    const fs::path dir = fs::temp_directory_path() / ("vexaline-capture-bench-" + std::to_string(getpid()));
    fs::create_directories(dir);
    const std::string command = "cd '" + dir.string() + "' && '" + program.string() + "' --trace trace.csv " + args +
                                " >/dev/null 2>stderr.txt </dev/null";
    double showSeconds = 0, cpu = 0, wall = 0;
    bench::CountAllocations allocations(state);
    for (auto _ : state) {
        const double cpuBefore = childCpuSeconds();
        const auto start = std::chrono::steady_clock::now();
        const int status = std::system(command.c_str());
        const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(elapsed);
        wall += elapsed;
        cpu += childCpuSeconds() - cpuBefore;
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("the capture failed");
            break;
        }
        std::ifstream trace(dir / "trace.csv");
        int64_t lines = 0;
        for (std::string line; std::getline(trace, line);) ++lines;
        showSeconds = double(lines - 1) * 359200.0 / 25175000.0;
    }
    fs::remove_all(dir);
    const double runs = double(state.iterations());
    if (runs == 0 || wall <= 0) return;
    state.counters["show_s"] = showSeconds;
    state.counters["speed"] = showSeconds * runs / wall;
    state.counters["cpu_s"] = cpu / runs;
}

void wholeShowToVideo(benchmark::State& state)
{
    runCapture(state,
               "--video show.mkv --size " + std::to_string(state.range(0)) + "x" + std::to_string(state.range(1)));
}
BENCHMARK(wholeShowToVideo)
    ->Args({1440, 1080})
    ->Args({640, 480})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

// Rendering without encoding: the frame trace alone, without the period PC's pacing.
void wholeShowTraceOnly(benchmark::State& state) { runCapture(state, "--unthrottled"); }
BENCHMARK(wholeShowTraceOnly)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
