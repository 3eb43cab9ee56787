#pragma once
// The cosine tracks of the logo's displacement map and of the plasma, the turn by which the
// wormhole's window and the credits' light circle each frame, and the four-pixel store that
// every effect pass writes with.
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace effects {

// 1000 records of four tracks; record i holds every track's value at index i.
using WaveTable = std::array<std::array<int16_t, 4>, 1000>;

// Track `track` at index i: cos(i * 6.2831854 * frequency) * 8192 + offset, truncated.
// faithful: 6.2831854 is slightly more than 2 pi, so with offset 8192 the top value 16384 only
// occurs at index 0 and the later peaks truncate to 16383.
inline void buildWaveTrack(WaveTable& table, int track, double frequency, int32_t offset)
{
    for (int i = 0; i < 1000; ++i)
        table[size_t(i)][size_t(track)] = int16_t(int32_t(std::cos(i * 6.2831854 * frequency) * 32 * 256 + offset));
}

// sin(-0.05) and cos(-0.05) as 32-bit floats, computed on first use: a turn of -0.05 radians.
inline const float& turnSine()
{
    static const float kSine = float(std::sin(-0.05));
    return kSine;
}
inline const float& turnCosine()
{
    static const float kCosine = float(std::cos(-0.05));
    return kCosine;
}

static_assert(std::endian::native == std::endian::little, "pixel words are stored lowest address first");

// Four 8-bit pixels as one 32-bit store, the first pixel at the lowest address.
inline void storeFourPixels(uint8_t* destination, uint32_t p0, uint32_t p1, uint32_t p2, uint32_t p3)
{
    const uint32_t word = (p0 & 0xFFu) | (p1 & 0xFFu) << 8 | (p2 & 0xFFu) << 16 | (p3 & 0xFFu) << 24;
    std::memcpy(destination, &word, sizeof word);
}

}  // namespace effects
