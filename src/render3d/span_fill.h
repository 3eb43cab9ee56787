#pragma once
// The pixel loops of the triangle walk: a face's spans, each a run of pixels on one row with u
// and v (8.8) and z stepping by fixed amounts per pixel, drawn in one call per face. The
// z-buffered loop comes in two forms that write the same pixels: a plain one, and on x86-64
// processors with AVX2 one that does eight pixels a step.
#include <array>
#include <cstddef>
#include <cstdint>

namespace render3d {

// One row of a triangle, already limited to the frame: `count` (>= 1) pixels from column
// `first`. u, v (8.8) and z hold their values at `first`; du, dv, dz are the per-pixel steps.
struct TriangleSpan {
    int32_t row, first, count;
    int32_t u, du, v, dv, z, dz;
};

// A face covers at most one span per row of the frame.
struct SpanBatch {
    std::array<TriangleSpan, 200> spans;
    int32_t count = 0;
    void add(const TriangleSpan& span) { spans[size_t(count++)] = span; }
};

using SpanTexels = std::array<uint8_t, 65536>;
using SpanFrame = std::array<uint8_t, 64000>;  // 320x200, row-major

// Whether the eight-pixel form runs: on when the processor has it. Tests turn it off to
// compare the two.
extern bool wideSpans;

// texel(u, v) where z < depth; depth (one entry per frame pixel) takes the new z.
void zBufferedSpans(const SpanBatch& batch, SpanFrame& frame, int32_t* depth, const SpanTexels& texels);

// texel(u, v) where z < wall[windowOffset + row * 640 + column]; the wall is only read, and
// every span must lie inside it.
void depthTestedSpans(const SpanBatch& batch, SpanFrame& frame, const int32_t* wall, int32_t windowOffset,
                      const SpanTexels& texels);

// texel(u, v) at every pixel; z is not used.
void textureSpans(const SpanBatch& batch, SpanFrame& frame, const SpanTexels& texels);

}  // namespace render3d
