#pragma once
// The cosine tracks of the logo's displacement map and of the plasma, the turn by which the
// wormhole's window and the credits' light circle each frame.
#include <array>
#include <cstdint>

#include "render3d/trigonometry.h"

namespace effects {

// 1000 records of four tracks; record i holds every track's value at index i.
using WaveTable = std::array<std::array<int16_t, 4>, 1000>;

// Track `track` at index i: cos(i * 6.2831854 * frequency) * 8192 + offset, truncated.
// faithful: 6.2831854 is slightly more than 2 pi, so with offset 8192 the top value 16384 only
// occurs at index 0 and the later peaks truncate to 16383.
inline void buildWaveTrack(WaveTable& table, int track, double frequency, int32_t offset)
{
    for (int i = 0; i < 1000; ++i)
        table[size_t(i)][size_t(track)] =
            int16_t(int32_t(render3d::cosine(i * 6.2831854 * frequency) * 32 * 256 + offset));
}

// sin(-0.05) and cos(-0.05) as 32-bit floats, computed on first use: a turn of -0.05 radians.
inline const float& turnSine()
{
    static const float kSine = float(render3d::sine(-0.05));
    return kSine;
}
inline const float& turnCosine()
{
    static const float kCosine = float(render3d::cosine(-0.05));
    return kCosine;
}

}  // namespace effects
