#pragma once
// The pixel loops of the triangle walk's spans: a run of pixels on one row, u and v (8.8) and z
// stepping by fixed amounts per pixel. Each comes in two forms that write the same pixels: a
// plain loop, and on x86-64 processors with AVX2 one that does eight pixels a step.
#include <array>
#include <cstdint>

namespace render3d {

struct SpanSteps {
    int32_t u, du, v, dv, z, dz;
};

// Whether the eight-pixel form runs: on when the processor has it. Tests turn it off to
// compare the two.
extern bool wideSpans;

// texel(u, v) at each of `count` pixels from `out`, where z < depth; depth takes the new z.
void zBufferedSpan(uint8_t* out, int32_t* depth, int32_t count, SpanSteps s, const std::array<uint8_t, 65536>& texels,
                   const uint8_t* outEnd);

// texel(u, v) at each of `count` pixels from `out`, where z < wall; the wall is only read.
void depthTestedSpan(uint8_t* out, const int32_t* wall, int32_t count, SpanSteps s,
                     const std::array<uint8_t, 65536>& texels, const uint8_t* outEnd);

// texel(u, v) at each of `count` pixels from `out`; z is not used.
void textureSpan(uint8_t* out, int32_t count, SpanSteps s, const std::array<uint8_t, 65536>& texels,
                 const uint8_t* outEnd);

}  // namespace render3d
