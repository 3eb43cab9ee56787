#pragma once
// Heap allocations made inside a benchmark's timed loop, counted by the benchmark program's own
// allocation functions and reported per iteration as "heap_allocs_per_iter".
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>

namespace bench {

int64_t heapAllocations();

class CountAllocations {
public:
    explicit CountAllocations(benchmark::State& state) : state_(state), start_(heapAllocations()) {}
    ~CountAllocations()
    {
        const double iterations = double(std::max<benchmark::IterationCount>(1, state_.iterations()));
        state_.counters["heap_allocs_per_iter"] = double(heapAllocations() - start_) / iterations;
    }
    CountAllocations(const CountAllocations&) = delete;
    CountAllocations& operator=(const CountAllocations&) = delete;

private:
    benchmark::State& state_;
    int64_t start_;
};

}  // namespace bench
