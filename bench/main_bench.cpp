// The benchmark program. The global allocation functions below count every heap allocation
// (frame benchmarks report theirs per iteration, see heap_count.h) and the most heap held during
// each benchmark, set-up included.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "heap_count.h"

namespace {

std::atomic<int64_t> allocations{0};
std::atomic<int64_t> liveBytes{0};
std::atomic<int64_t> peakBytes{0};
std::atomic<bool> counting{false};

void* allocate(size_t size)
{
    // The size lives in front of the block so that the release can count it back.
    auto* block = static_cast<size_t*>(std::malloc(size + sizeof(std::max_align_t)));
    if (!block) throw std::bad_alloc();
    *block = size;
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (counting.load(std::memory_order_relaxed)) {
        const int64_t live = liveBytes.fetch_add(int64_t(size), std::memory_order_relaxed) + int64_t(size);
        int64_t peak = peakBytes.load(std::memory_order_relaxed);
        while (live > peak && !peakBytes.compare_exchange_weak(peak, live)) {
        }
    }
    return reinterpret_cast<char*>(block) + sizeof(std::max_align_t);
}

void release(void* p)
{
    if (!p) return;
    auto* block = reinterpret_cast<size_t*>(static_cast<char*>(p) - sizeof(std::max_align_t));
    if (counting.load(std::memory_order_relaxed)) liveBytes.fetch_sub(int64_t(*block), std::memory_order_relaxed);
    std::free(block);
}

class HeapCounter : public benchmark::MemoryManager {
public:
    void Start() override
    {
        liveBytes = 0;
        peakBytes = 0;
        counting = true;
    }
    // This version of the library still declares the pointer form as the one to provide.
    void Stop(Result* result) override
    {
        counting = false;
        result->max_bytes_used = peakBytes;
    }
};

}  // namespace

int64_t bench::heapAllocations() { return allocations.load(std::memory_order_relaxed); }

void* operator new(size_t size) { return allocate(size); }
void* operator new[](size_t size) { return allocate(size); }
void operator delete(void* p) noexcept { release(p); }
void operator delete[](void* p) noexcept { release(p); }
void operator delete(void* p, size_t) noexcept { release(p); }
void operator delete[](void* p, size_t) noexcept { release(p); }

int main(int argc, char** argv)
{
    HeapCounter heap;
    benchmark::RegisterMemoryManager(&heap);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::RegisterMemoryManager(nullptr);
    benchmark::Shutdown();
    return 0;
}
