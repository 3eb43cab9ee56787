#pragma once
// FNV-1a in 64 bits, the hash the trace gives its pictures and the sound checks give the mixed
// samples: start from the offset basis, then for each byte xor it in and multiply by the prime.
// Every hash of the program and its tests is made here, so that they all agree on it.
#include <concepts>
#include <cstddef>
#include <cstdint>

namespace pc {

inline constexpr uint64_t kFnvOffsetBasis = 0xcbf29ce484222325ull;
inline constexpr uint64_t kFnvPrime = 0x100000001b3ull;

// `hash` with one byte more.
constexpr uint64_t fnv1a64Byte(uint64_t hash, uint8_t byte) { return (hash ^ byte) * kFnvPrime; }

// The hash of `size` bytes, or `hash` carried on over them.
constexpr uint64_t fnv1a64(const uint8_t* data, size_t size, uint64_t hash = kFnvOffsetBasis)
{
    for (size_t i = 0; i < size; ++i) hash = fnv1a64Byte(hash, data[i]);
    return hash;
}

// `hash` carried on over an integer's bytes, the lowest first on every machine (a 16-bit
// sample as a sound file holds it, a double's bits).
template <std::unsigned_integral T>
constexpr uint64_t fnv1a64LowFirst(uint64_t hash, T value)
{
    for (size_t i = 0; i < sizeof value; ++i) hash = fnv1a64Byte(hash, uint8_t(value >> (8 * i)));
    return hash;
}

}  // namespace pc
