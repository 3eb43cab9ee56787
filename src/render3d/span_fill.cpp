// The faces' pixel loops, each inlined into its own instance of the walk so that a span goes
// from the walk to its pixels in registers. Only the z-buffered spans gain from eight pixels a
// step (measured): the others' plain loops are as fast. The eight-pixel form computes pixel k's values as start + k * step, which in
// 32-bit wrapping arithmetic is exactly what k single steps give, so both forms write the same
// bytes. It reads and rewrites whole groups of eight pixels (and depths) where the group lies
// inside the frame, leaving the pixels it does not draw as they were; at the frame's very end it
// falls back to single pixels.
#include "render3d/span_fill.h"

#include <algorithm>

#include "render3d/int32_math.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__)) && !defined(__EMSCRIPTEN__)
#define VEXALINE_WIDE_SPANS 1
#include <immintrin.h>
#endif

namespace render3d {

namespace {

inline uint8_t texelAt(const SpanTexels& texels, int32_t u, int32_t v)
{
    return texels[uint32_t((v & 0xFF00) + (u >> 8)) & 0xFFFFu];
}

inline uint8_t* pixelAt(display::ScreenBuffer& frame, const TriangleSpan& s)
{
    return frame.data() + (s.row * display::kScreenWidth + s.first);
}

void zBufferedSpan(const TriangleSpan& span, display::ScreenBuffer& frame, int32_t* depthBuffer,
                   const SpanTexels& texels)
{
    TriangleSpan s = span;
    uint8_t* out = pixelAt(frame, s);
    int32_t* depth = depthBuffer + (s.row * display::kScreenWidth + s.first);
    for (int32_t i = 0; i < s.count; ++i) {
        if (s.z < depth[i]) {
            depth[i] = s.z;
            out[i] = texelAt(texels, s.u, s.v);
        }
        s.u = add32(s.u, s.du);
        s.v = add32(s.v, s.dv);
        s.z = add32(s.z, s.dz);
    }
}

// Only the cells of the span's row that lie inside the table are compared against.
void depthTestedSpan(const TriangleSpan& span, display::ScreenBuffer& frame, const int32_t* wallTable,
                     int32_t windowOffset, const SpanTexels& texels)
{
    const int64_t rowBase = int64_t(windowOffset) + int64_t(span.row) * kTunnelTableWidth;
    const int64_t first = std::max(int64_t(span.first), -rowBase);
    const int64_t last = std::min(int64_t(span.first) + span.count - 1, kTunnelTableSize - 1 - rowBase);
    if (first > last) return;
    const int32_t skipped = int32_t(first - span.first);
    int32_t u = add32(span.u, mul32(skipped, span.du)), v = add32(span.v, mul32(skipped, span.dv));
    int32_t z = add32(span.z, mul32(skipped, span.dz));
    uint8_t* out = frame.data() + (span.row * display::kScreenWidth + first);
    const int32_t* wall = wallTable + (rowBase + first);
    for (int64_t i = 0, count = last - first + 1; i < count; ++i) {
        if (z < wall[i]) out[i] = texelAt(texels, u, v);
        u = add32(u, span.du);
        v = add32(v, span.dv);
        z = add32(z, span.dz);
    }
}

void textureSpan(const TriangleSpan& span, display::ScreenBuffer& frame, const SpanTexels& texels)
{
    TriangleSpan s = span;
    uint8_t* out = pixelAt(frame, s);
    for (int32_t i = 0; i < s.count; ++i) {
        out[i] = texelAt(texels, s.u, s.v);
        s.u = add32(s.u, s.du);
        s.v = add32(s.v, s.dv);
    }
}

void zBufferedPlain(const WalkCorner& c0, const WalkCorner& c1, const WalkCorner& c2, display::ScreenBuffer& frame,
                    int32_t* depth, const SpanTexels& texels)
{
    walkTriangle(c0, c1, c2, [&](const TriangleSpan& s) { zBufferedSpan(s, frame, depth, texels); });
}

#if VEXALINE_WIDE_SPANS

#define WIDE __attribute__((target("avx2")))

struct Lanes {
    __m256i u, v, z, du8, dv8, dz8;
};

WIDE inline void stepLanes(Lanes& l)
{
    l.u = _mm256_add_epi32(l.u, l.du8);
    l.v = _mm256_add_epi32(l.v, l.dv8);
    l.z = _mm256_add_epi32(l.z, l.dz8);
}

// Lanes 0..remaining-1 set.
WIDE inline __m256i firstLanes(int32_t remaining)
{
    return _mm256_cmpgt_epi32(_mm256_set1_epi32(remaining), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
}

// The texels of the eight lanes, each in the low byte of its lane. The processor's gather is
// slower here than eight plain loads; every index lies inside the texture.
WIDE inline __m256i gatherTexels(const SpanTexels& texels, const Lanes& l)
{
    const __m256i index =
        _mm256_and_si256(_mm256_add_epi32(_mm256_and_si256(l.v, _mm256_set1_epi32(0xFF00)), _mm256_srai_epi32(l.u, 8)),
                         _mm256_set1_epi32(0xFFFF));
    alignas(32) uint32_t at[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(at), index);
    const uint8_t* t = texels.data();
    return _mm256_setr_epi32(t[at[0]], t[at[1]], t[at[2]], t[at[3]], t[at[4]], t[at[5]], t[at[6]], t[at[7]]);
}

// Eight lanes of 0..255 (or of 0 / -1 for a mask) as eight bytes.
WIDE inline __m128i packBytes(__m256i lanes)
{
    const __m128i words = _mm_packs_epi32(_mm256_castsi256_si128(lanes), _mm256_extracti128_si256(lanes, 1));
    return _mm_packus_epi16(words, words);
}

WIDE inline __m128i packMask(__m256i mask)
{
    const __m128i words = _mm_packs_epi32(_mm256_castsi256_si128(mask), _mm256_extracti128_si256(mask, 1));
    return _mm_packs_epi16(words, words);
}

// Writes the texels of the lanes in `mask` to out[0..7]; the group must lie inside the frame.
WIDE inline void blendBytes(uint8_t* out, __m256i texelLanes, __m256i mask)
{
    const __m128i old = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(out));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_blendv_epi8(old, packBytes(texelLanes), packMask(mask)));
}

// Past the frame's end the group is written pixel by pixel.
WIDE inline void storeBytes(uint8_t* out, __m256i texelLanes, __m256i mask, const uint8_t* outEnd)
{
    if (out + 8 <= outEnd) return blendBytes(out, texelLanes, mask);
    alignas(32) int32_t value[8], on[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(value), texelLanes);
    _mm256_store_si256(reinterpret_cast<__m256i*>(on), mask);
    for (int32_t k = 0; k < 8 && out + k < outEnd; ++k)
        if (on[k]) out[k] = uint8_t(value[k]);
}

// An edge of the walk in one vector (x, u, v, z), its steps in another. Steps are the walk's
// own: each difference is exact in double precision and multiplied by the same reciprocal (or
// divided by the same count) as Divisor does, and truncated; a quotient outside the int32 range,
// whose truncation the vector instruction does not wrap, is taken from Divisor itself.
struct WideEdge {
    __m128i at, step;
    int64_t count = 0;

    WIDE explicit WideEdge(const WalkCorner& start)
        : at(_mm_setr_epi32(start.x, start.u, start.v, start.z)), step(_mm_setzero_si128())
    {
    }

    // (to - from) / count in each lane, as Divisor::step gives it.
    WIDE static __m128i steps(__m128i to, __m128i from, int64_t count)
    {
        const __m256d difference = _mm256_sub_pd(_mm256_cvtepi32_pd(to), _mm256_cvtepi32_pd(from));
        const bool byReciprocal = uint64_t(count) < uint64_t(kReciprocalCount);
        const __m256d quotient = byReciprocal
                                     ? _mm256_mul_pd(difference, _mm256_set1_pd(kReciprocalAbove[size_t(count)]))
                                     : _mm256_div_pd(difference, _mm256_set1_pd(double(count)));
        const __m128i truncated = _mm256_cvttpd_epi32(quotient);
        if (_mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(truncated, _mm_set1_epi32(INT32_MIN)))) == 0) [[likely]]
            return truncated;
        alignas(16) int32_t t[4], f[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(t), to);
        _mm_store_si128(reinterpret_cast<__m128i*>(f), from);
        const Divisor divisor(count);
        return _mm_setr_epi32(divisor.step(t[0], f[0]), divisor.step(t[1], f[1]), divisor.step(t[2], f[2]),
                              divisor.step(t[3], f[3]));
    }

    template <WalkZ>
    WIDE void aim(const WalkCorner& from, const WalkCorner& to, int64_t rows)
    {
        count = rows;
        if (rows < 0) return;  // the walk ends before such an edge's steps are used
        step = steps(_mm_setr_epi32(to.x, to.u, to.v, to.z), _mm_setr_epi32(from.x, from.u, from.v, from.z), rows);
    }
    template <WalkZ>
    WIDE void advance(int64_t rows)
    {
        at = _mm_add_epi32(at, _mm_mullo_epi32(step, _mm_set1_epi32(int32_t(uint64_t(rows)))));
    }
    template <WalkZ>
    WIDE void advance()
    {
        at = _mm_add_epi32(at, step);
    }

    // The body gets the row, the first column, the pixel count, and (u, v, z) at the first
    // column with their steps, in lanes 1 to 3.
    template <SpanV spanV, WalkZ, class SpanBody>
    WIDE static void span(const WideEdge& e1, const WideEdge& e2, int32_t row, SpanBody& body)
    {
        detail::SpanColumns columns;
        if (!detail::spanColumns(_mm_cvtsi128_si32(e1.at) >> 8, _mm_cvtsi128_si32(e2.at) >> 8, columns)) return;
        const int32_t leftColumn = columns.left, rightColumn = columns.right, first = columns.first,
                      last = columns.last;
        const __m128i pick = _mm_set1_epi32(-int32_t(columns.oneLeft));
        __m128i left = _mm_blendv_epi8(e2.at, e1.at, pick);
        __m128i right = _mm_xor_si128(_mm_xor_si128(e1.at, e2.at), left);
        if constexpr (spanV == SpanV::WholeTexelEnds) {
            const __m128i wholeV = _mm_setr_epi32(-1, -1, 0xFF00, -1);
            left = _mm_and_si128(left, wholeV);
            right = _mm_and_si128(right, wholeV);
        }
        const __m128i step = steps(right, left, int64_t(rightColumn) - leftColumn);
        __m128i start = left;
        if (first != leftColumn) [[unlikely]]  // the span starts left of the frame
            start = _mm_add_epi32(start, _mm_mullo_epi32(step, _mm_set1_epi32(first - leftColumn)));
        body(row, first, last - first + 1, start, step);
    }
};

// The z-buffered span from the wide walk: lane k of a group is pixel k's value.
WIDE inline void zBufferedRowWide(int32_t row, int32_t first, int32_t count, __m128i start, __m128i step,
                                  display::ScreenBuffer& frame, int32_t* depthBuffer, const SpanTexels& texels)
{
    const uint8_t* outEnd = frame.data() + frame.size();
    uint8_t* out = frame.data() + (row * display::kScreenWidth + first);
    int32_t* depth = depthBuffer + (row * display::kScreenWidth + first);
    const __m256i k = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    const __m256i starts = _mm256_castsi128_si256(start), steps = _mm256_castsi128_si256(step);
    const __m256i du = _mm256_permutevar8x32_epi32(steps, _mm256_set1_epi32(1));
    const __m256i dv = _mm256_permutevar8x32_epi32(steps, _mm256_set1_epi32(2));
    const __m256i dz = _mm256_permutevar8x32_epi32(steps, _mm256_set1_epi32(3));
    Lanes l;
    l.u = _mm256_add_epi32(_mm256_permutevar8x32_epi32(starts, _mm256_set1_epi32(1)), _mm256_mullo_epi32(k, du));
    l.v = _mm256_add_epi32(_mm256_permutevar8x32_epi32(starts, _mm256_set1_epi32(2)), _mm256_mullo_epi32(k, dv));
    l.z = _mm256_add_epi32(_mm256_permutevar8x32_epi32(starts, _mm256_set1_epi32(3)), _mm256_mullo_epi32(k, dz));
    l.du8 = _mm256_slli_epi32(du, 3);
    l.dv8 = _mm256_slli_epi32(dv, 3);
    l.dz8 = _mm256_slli_epi32(dz, 3);
    for (int32_t i = 0; i < count; i += 8, stepLanes(l)) {
        const __m256i active = firstLanes(count - i);
        const bool whole = out + i + 8 <= outEnd;
        const __m256i old = whole ? _mm256_loadu_si256(reinterpret_cast<const __m256i*>(depth + i))
                                  : _mm256_maskload_epi32(depth + i, active);
        const __m256i nearer = _mm256_and_si256(active, _mm256_cmpgt_epi32(old, l.z));
        if (_mm256_testz_si256(nearer, nearer)) continue;
        if (whole)
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(depth + i), _mm256_blendv_epi8(old, l.z, nearer));
        else
            _mm256_maskstore_epi32(depth + i, nearer, l.z);
        storeBytes(out + i, gatherTexels(texels, l), nearer, outEnd);
    }
}

// The span of the wide walk as the plain pixel loops take it.
WIDE inline TriangleSpan spanOf(int32_t row, int32_t first, int32_t count, __m128i start, __m128i step)
{
    alignas(16) int32_t at[4], by[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(at), start);
    _mm_store_si128(reinterpret_cast<__m128i*>(by), step);
    return TriangleSpan{row, first, count, at[1], by[1], at[2], by[2], at[3], by[3]};
}

// The wide walk, handing each span to `body` one span late: the next span's steps, a long chain
// of conversions and a multiplication, are then worked out while the pixels of the span before
// are drawn, rather than after the mispredicted end of its pixel loop. Rows never share pixels,
// and the spans still reach the body in their order.
template <SpanV spanV, WalkZ walkZ, class SpanBody>
WIDE inline void walkOneSpanLate(const WalkCorner& c0, const WalkCorner& c1, const WalkCorner& c2, SpanBody&& body)
{
    struct Span {
        int32_t row, first, count;
        __m128i start, step;
    } pending{};
    bool havePending = false;
    walkTriangle<spanV, walkZ, WideEdge>(
        c0, c1, c2, [&](int32_t row, int32_t first, int32_t count, __m128i start, __m128i step) {
            if (havePending) body(pending.row, pending.first, pending.count, pending.start, pending.step);
            pending = {row, first, count, start, step};
            havePending = true;
        });
    if (havePending) body(pending.row, pending.first, pending.count, pending.start, pending.step);
}

// Flattened, so that the walk and its span loop are compiled for the wide processor together.
WIDE __attribute__((flatten)) void depthTestedWide(const WalkCorner& c0, const WalkCorner& c1, const WalkCorner& c2,
                                                   display::ScreenBuffer& frame, const int32_t* wall,
                                                   int32_t windowOffset, const SpanTexels& texels)
{
    walkOneSpanLate<SpanV::FromEdges, WalkZ::Carried>(
        c0, c1, c2, [&](int32_t row, int32_t first, int32_t count, __m128i start, __m128i step) {
            depthTestedSpan(spanOf(row, first, count, start, step), frame, wall, windowOffset, texels);
        });
}

WIDE __attribute__((flatten)) void texturedWide(const WalkCorner& c0, const WalkCorner& c1, const WalkCorner& c2,
                                                display::ScreenBuffer& frame, const SpanTexels& texels)
{
    walkOneSpanLate<SpanV::WholeTexelEnds, WalkZ::None>(
        c0, c1, c2, [&](int32_t row, int32_t first, int32_t count, __m128i start, __m128i step) {
            textureSpan(spanOf(row, first, count, start, step), frame, texels);
        });
}

WIDE __attribute__((flatten)) void zBufferedWide(const WalkCorner& c0, const WalkCorner& c1, const WalkCorner& c2,
                                                 display::ScreenBuffer& frame, int32_t* depth, const SpanTexels& texels)
{
    walkOneSpanLate<SpanV::FromEdges, WalkZ::Carried>(
        c0, c1, c2, [&](int32_t row, int32_t first, int32_t count, __m128i start, __m128i step) {
            zBufferedRowWide(row, first, count, start, step, frame, depth, texels);
        });
}

bool processorHasWideSpans() { return __builtin_cpu_supports("avx2"); }

#else

bool processorHasWideSpans() { return false; }

#endif

}  // namespace

bool wideSpans = processorHasWideSpans();

void zBufferedTriangle(const WalkCorner& c0, const WalkCorner& c1, const WalkCorner& c2, display::ScreenBuffer& frame,
                       int32_t* depth, const SpanTexels& texels)
{
#if VEXALINE_WIDE_SPANS
    if (wideSpans) return zBufferedWide(c0, c1, c2, frame, depth, texels);
#endif
    zBufferedPlain(c0, c1, c2, frame, depth, texels);
}

void depthTestedTriangle(const WalkCorner& c0, const WalkCorner& c1, const WalkCorner& c2, display::ScreenBuffer& frame,
                         const int32_t* wall, int32_t windowOffset, const SpanTexels& texels)
{
#if VEXALINE_WIDE_SPANS
    if (wideSpans) return depthTestedWide(c0, c1, c2, frame, wall, windowOffset, texels);
#endif
    walkTriangle(c0, c1, c2, [&](const TriangleSpan& s) { depthTestedSpan(s, frame, wall, windowOffset, texels); });
}

void texturedTriangle(const WalkCorner& c0, const WalkCorner& c1, const WalkCorner& c2, display::ScreenBuffer& frame,
                      const SpanTexels& texels)
{
#if VEXALINE_WIDE_SPANS
    if (wideSpans) return texturedWide(c0, c1, c2, frame, texels);
#endif
    walkTriangle<SpanV::WholeTexelEnds, WalkZ::None>(c0, c1, c2,
                                                     [&](const TriangleSpan& s) { textureSpan(s, frame, texels); });
}

}  // namespace render3d
