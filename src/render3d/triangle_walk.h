#pragma once
// The integer triangle walk every fixed-point renderer draws with: a triangle's corners in, one
// span a row out, handed straight to the caller's pixel loop (a span never goes through memory).
//
// The walk never writes outside the 320x200 frame: rows and columns beyond it are stepped over,
// so whatever lies inside comes out exactly as an unclipped walk would give it.
#include <algorithm>
#include <cstdint>
#include <utility>

#include "display/vga.h"
#include "render3d/int32_math.h"

namespace render3d {

struct WalkCorner {
    int32_t row = 0;  // whole row
    int32_t x = 0;    // 24.8 fixed point: column * 256
    int32_t u = 0;    // 8.8 texel coordinate
    int32_t v = 0;    // 8.8 texel coordinate
    int32_t z = 0;    // integer depth; the scene rasteriser leaves it 0
};

// One row of a triangle, already limited to the frame: `count` (>= 1) pixels from column
// `first`. u, v (8.8) and z hold their values at `first`; du, dv, dz are the per-pixel steps.
struct TriangleSpan {
    int32_t row, first, count;
    int32_t u, du, v, dv, z, dz;
};

// How a span's v is interpolated: from the edges' v values as they are, or from those values
// with their fraction cleared (the spline-flight fill).
enum class SpanV { FromEdges, WholeTexelEnds };

// Whether the walk carries a depth: the scene rasteriser's corners have none.
enum class WalkZ { Carried, None };

namespace detail {

// Where a row's span lies, from its two edges' columns (the floors of their x): `left` and
// `right` bound the span itself, `first` and `last` the part of it inside the frame; columns
// outside the frame are stepped over, not drawn.
struct SpanColumns {
    bool oneLeft;  // the first edge is the left one
    int32_t left, right, first, last;
};

// False when the row draws nothing: its edges meet, or it lies beside the frame.
inline bool spanColumns(int32_t a, int32_t b, SpanColumns& c)
{
    if (a == b) return false;
    c.oneLeft = a < b;
    c.left = c.oneLeft ? a : b;
    c.right = c.oneLeft ? b : a;
    c.first = c.left > 0 ? c.left : 0;
    c.last = c.right < display::kScreenWidth - 1 ? c.right : display::kScreenWidth - 1;
    return c.first <= c.last;
}

// One edge of the walk: where it stands, its steps per row and the rows it has left. The walk
// takes any type with these members; a processor-specific one may keep them in vectors.
struct WalkEdge {
    int32_t x, u, v, z;
    int32_t dx = 0, du = 0, dv = 0, dz = 0;
    int64_t count = 0;

    explicit WalkEdge(const WalkCorner& start) : x(start.x), u(start.u), v(start.v), z(start.z) {}

    template <WalkZ walkZ>
    void aim(const WalkCorner& from, const WalkCorner& to, int64_t rows)
    {
        count = rows;
        if (rows < 0) return;  // the walk ends before such an edge's steps are used
        const Divisor divisor(rows);
        dx = divisor.step(to.x, from.x);
        du = divisor.step(to.u, from.u);
        dv = divisor.step(to.v, from.v);
        if constexpr (walkZ == WalkZ::Carried) dz = divisor.step(to.z, from.z);
    }
    // `rows` steps at once: the same value as adding the steps one row at a time.
    template <WalkZ walkZ>
    void advance(int64_t rows)
    {
        const int32_t times = int32_t(uint64_t(rows));
        x = add32(x, mul32(dx, times));
        u = add32(u, mul32(du, times));
        v = add32(v, mul32(dv, times));
        if constexpr (walkZ == WalkZ::Carried) z = add32(z, mul32(dz, times));
    }
    template <WalkZ walkZ>
    void advance()
    {
        x = add32(x, dx);
        u = add32(u, du);
        v = add32(v, dv);
        if constexpr (walkZ == WalkZ::Carried) z = add32(z, dz);
    }

    // Hands row `row`'s span between edges e1 and e2, if it has pixels in the frame, to body.
    template <SpanV spanV, WalkZ walkZ, class SpanBody>
    static void span(const WalkEdge& e1, const WalkEdge& e2, int32_t row, SpanBody& body);
};

template <SpanV spanV, WalkZ walkZ, class SpanBody>
inline void WalkEdge::span(const WalkEdge& e1, const WalkEdge& e2, int32_t row, SpanBody& body)
{
    SpanColumns columns;
    if (!spanColumns(e1.x >> 8, e2.x >> 8, columns)) return;
    // Values, not references, are picked: which edge is left follows the mesh, not a pattern.
    const bool oneLeft = columns.oneLeft;
    const int32_t leftColumn = columns.left, rightColumn = columns.right, first = columns.first, last = columns.last;
    const int32_t uLeft = oneLeft ? e1.u : e2.u, uRight = oneLeft ? e2.u : e1.u;
    int32_t vLeft = oneLeft ? e1.v : e2.v, vRight = oneLeft ? e2.v : e1.v;
    if constexpr (spanV == SpanV::WholeTexelEnds) {
        vLeft &= 0xFF00;
        vRight &= 0xFF00;
    }
    const Divisor divisor(int64_t(rightColumn) - leftColumn);
    TriangleSpan span;
    span.row = row;
    span.du = divisor.step(uRight, uLeft);
    span.dv = divisor.step(vRight, vLeft);
    span.first = first;
    span.count = last - first + 1;
    span.u = uLeft;
    span.v = vLeft;
    if constexpr (walkZ == WalkZ::Carried) {
        const int32_t zLeft = oneLeft ? e1.z : e2.z, zRight = oneLeft ? e2.z : e1.z;
        span.dz = divisor.step(zRight, zLeft);
        span.z = zLeft;
    } else {
        span.dz = 0;
        span.z = 0;
    }
    if (first != leftColumn) [[unlikely]] {  // the span starts left of the frame
        const int32_t skipped = first - leftColumn;
        span.u = add32(span.u, mul32(skipped, span.du));
        span.v = add32(span.v, mul32(skipped, span.dv));
        span.z = add32(span.z, mul32(skipped, span.dz));
    }
    body(span);
}

}  // namespace detail

// Scan-converts the triangle of corners c0, c1, c2 (in face order) with integer steps,
// handing each row's pixels to `body(const TriangleSpan&)`. Rows above the frame cost one jump
// per edge segment, rows below it nothing, so a face reaching far outside costs no more than
// one inside.
// faithful: the top corner's row never gets a pixel, and the edges keep their accumulated
// (truncated) values when they turn, so a span can end a column beyond a corner.
template <SpanV spanV = SpanV::FromEdges, WalkZ walkZ = WalkZ::Carried, class Edge = detail::WalkEdge, class SpanBody>
inline void walkTriangle(const WalkCorner& c0, const WalkCorner& c1, const WalkCorner& c2, SpanBody&& body)
{
    WalkCorner top = c0, b = c1, c = c2;
    if (top.row > b.row) std::swap(top, b);
    if (top.row > c.row) std::swap(top, c);
    if (top.row >= display::kScreenHeight) return;

    Edge e1(top), e2(top);
    e1.template aim<walkZ>(top, b, int64_t(b.row) - top.row);
    if (e1.count == 0) e1.count = 1;
    e2.template aim<walkZ>(top, c, int64_t(c.row) - top.row);
    if (e2.count == 0) e2.count = 1;

    int32_t row = top.row;
    for (;;) {
        if (row < 0) {
            // Until an edge turns or the row reaches the frame, a row only adds the steps.
            const int64_t plain = std::min(std::min(e1.count, e2.count) - 1, -int64_t(row));
            if (plain > 0) {
                e1.count -= plain;
                e2.count -= plain;
                e1.template advance<walkZ>(plain);
                e2.template advance<walkZ>(plain);
                row += int32_t(plain);
                continue;
            }
        } else {
            // Rows where neither edge turns and the frame goes on: a span and the steps only.
            const int64_t plain = std::max<int64_t>(
                std::min(std::min(e1.count, e2.count) - 1, int64_t(display::kScreenHeight - 1 - row)), 0);
            e1.count -= plain;
            e2.count -= plain;
            for (const int32_t end = row + int32_t(plain);; ++row) {
                Edge::template span<spanV, walkZ>(e1, e2, row, body);
                if (row == end) break;
                e1.template advance<walkZ>();
                e2.template advance<walkZ>();
            }
        }
        e1.count -= 1;
        e2.count -= 1;
        if (e1.count < 0 && e2.count < 0) return;
        e1.template advance<walkZ>();
        e2.template advance<walkZ>();
        if (e1.count == 0)
            e1.template aim<walkZ>(b, c, int64_t(c.row) - b.row);  // continues from where its steps brought it
        else if (e2.count == 0)
            e2.template aim<walkZ>(c, b, int64_t(b.row) - c.row);
        if (row >= display::kScreenHeight - 1) return;  // every later row lies below the frame
        row += 1;
        if (e1.count < 0 || e2.count < 0) return;
    }
}

}  // namespace render3d
