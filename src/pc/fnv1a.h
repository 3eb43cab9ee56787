#pragma once
// FNV-1a in 64 bits, the hash the trace gives its pictures and the sound checks give the mixed
// samples: start from the offset basis, then for each byte xor it in and multiply by the prime.
#include <cstdint>

namespace pc {

inline constexpr uint64_t kFnvOffsetBasis = 0xcbf29ce484222325ull;
inline constexpr uint64_t kFnvPrime = 0x100000001b3ull;

}  // namespace pc
