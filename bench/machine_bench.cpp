// What the modelled PC costs per display frame, against the 14.27 ms a frame lasts.
#include <benchmark/benchmark.h>

#include "heap_count.h"
#include "quiet_machine.h"

#include <cstring>

#include "display/vga.h"
#include "host/capture/frame_trace.h"
#include "host/common/headless_host.h"
#include "pc/bus.h"
#include "pc/machine.h"
#include "pc/picture.h"

namespace {

// One display frame of a retrace-paced scene with nothing drawn: wait for the retrace, copy.
// The machine is built before the timed loop, so that only the frame's own cost is counted.
void retracePacedLoop(benchmark::State& state)
{
    display::ScreenBuffer frame{};
    bench::QuietMachine quiet;
    display::setVideoMode(0x13);
    bench::CountAllocations allocations(state);
    for (auto _ : state) {
        display::waitRetrace();
        display::showScreenBuffer(frame.data());
    }
    benchmark::DoNotOptimize(quiet.machine.now());
}
BENCHMARK(retracePacedLoop)->Unit(benchmark::kMicrosecond);

// What a trace costs on top: the scanned-out picture as RGB and its hash, per frame, hashed
// four at a time as the capture program does.
void pictureAndHash(benchmark::State& state)
{
    bench::QuietMachine quiet;
    display::setVideoMode(0x13);
    pc::Picture pictures[host::kTraceBatch];
    const pc::Picture* batch[host::kTraceBatch];
    for (size_t k = 0; k < host::kTraceBatch; ++k) batch[k] = &pictures[k];
    uint64_t hashes[host::kTraceBatch];
    size_t next = 0;
    bench::CountAllocations allocations(state);
    for (auto _ : state) {
        pc::capturePicture(quiet.machine, pictures[next]);
        if (++next == host::kTraceBatch) {
            host::fnv1a64Batch(batch, host::kTraceBatch, hashes);
            benchmark::DoNotOptimize(hashes);
            next = 0;
        }
    }
}
BENCHMARK(pictureAndHash)->Unit(benchmark::kMicrosecond);

// The intro's scan-out: the 640x480 hi-colour page as RGB, which a trace and a window take at
// every display frame of the intro.
void hiColourPicture(benchmark::State& state)
{
    bench::QuietMachine quiet;
    pc::RealModeCallStructure call{};
    call.eax = 0x4F02;  // mode 111h with its linear frame buffer
    call.ebx = 0x4111;
    pc::Regs r;
    r.eax = 0x0300;  // the DPMI host's real-mode interrupt, 10h
    r.ebx = 0x10;
    r.programData = &call;
    pc::int86(0x31, r);
    if (quiet.machine.videoBios().mode() != pc::kHiColourMode) return state.SkipWithError("no mode 111h");
    uint8_t* page = quiet.machine.memory().videoMemory();
    for (size_t i = 0; i < 640 * 480 * 2; ++i) page[i] = uint8_t(i * 7 + i / 1280);
    pc::Picture picture;
    bench::CountAllocations allocations(state);
    for (auto _ : state) {
        pc::capturePicture(quiet.machine, picture);
        benchmark::DoNotOptimize(picture.rgb.data());
    }
}
BENCHMARK(hiColourPicture)->Unit(benchmark::kMicrosecond);

// The floor beside every frame figure: one 64000-byte frame copied by the processor.
void frameMemcpy(benchmark::State& state)
{
    static display::ScreenBuffer from{}, to{};
    bench::CountAllocations allocations(state);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), from.size());
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(frameMemcpy)->Unit(benchmark::kMicrosecond);

}  // namespace
