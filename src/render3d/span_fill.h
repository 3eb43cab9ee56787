#pragma once
// The fixed-point renderers' faces: the triangle walk with its pixel loop, one call per face.
// Each row's span is a run of pixels with u and v (8.8) and z stepping by fixed amounts per
// pixel. The z-buffered face comes in two forms that write the same pixels: a plain one, and on
// x86-64 processors with AVX2 one that does eight pixels a step.
#include <array>
#include <cstddef>
#include <cstdint>

#include "display/vga.h"
#include "render3d/triangle_walk.h"

namespace render3d {

// The wormhole's wall depths: a 640x400 table of which a 320x200 window lies behind the frame.
constexpr int32_t kTunnelTableWidth = 640, kTunnelTableHeight = 400;
constexpr int32_t kTunnelTableSize = kTunnelTableWidth * kTunnelTableHeight;

using SpanTexels = std::array<uint8_t, 65536>;

// Whether the eight-pixel form runs: on when the processor has it. Tests turn it off to
// compare the two.
extern bool wideSpans;

// The walk of corners c0, c1, c2, each pixel texel(u, v) where z < depth; depth (one entry per
// frame pixel) takes the new z.
void zBufferedTriangle(const WalkCorner& c0, const WalkCorner& c1, const WalkCorner& c2, display::ScreenBuffer& frame,
                       int32_t* depth, const SpanTexels& texels);

// The walk of corners c0, c1, c2, each pixel texel(u, v) where z < wall[windowOffset + row * 640
// + column]. The wall (kTunnelTableSize entries) is only read, and never outside itself: a pixel
// whose entry would lie outside is not drawn.
void depthTestedTriangle(const WalkCorner& c0, const WalkCorner& c1, const WalkCorner& c2, display::ScreenBuffer& frame,
                         const int32_t* wall, int32_t windowOffset, const SpanTexels& texels);

// The walk of corners c0, c1, c2 with v running between whole texel rows and no depth, each
// pixel texel(u, v).
void texturedTriangle(const WalkCorner& c0, const WalkCorner& c1, const WalkCorner& c2, display::ScreenBuffer& frame,
                      const SpanTexels& texels);

}  // namespace render3d
