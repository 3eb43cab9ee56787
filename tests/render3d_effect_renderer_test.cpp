// The integer triangle walk and the two effect-object renderers: which rows and columns a
// triangle covers, what stays outside the frame, the depth tests and the z-buffer's bias.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <map>
#include <tuple>
#include <vector>

#include "render3d/effect_renderer.h"
#include "render3d/span_fill.h"
#include "support/guarded_frame.h"

namespace {

using render3d::TriangleSpan;
using render3d::WalkCorner;

WalkCorner corner(int32_t row, int32_t column, int32_t u = 0, int32_t v = 0, int32_t z = 0)
{
    // Columns become 24.8 fixed point here, so a test can give whole pixels; rows stay whole
    // numbers.
    return WalkCorner{row, column * 256, u, v, z};
}

// Every pixel the walk hands out, with its attributes.
using Picture = std::map<std::pair<int32_t, int32_t>, std::tuple<int32_t, int32_t, int32_t>>;

Picture walk(const WalkCorner& a, const WalkCorner& b, const WalkCorner& c)
{
    Picture picture;
    render3d::walkTriangle(a, b, c, [&](const TriangleSpan& s) {
        EXPECT_GE(s.count, 1);
        int32_t u = s.u, v = s.v, z = s.z;
        for (int32_t i = 0; i < s.count; ++i, u += s.du, v += s.dv, z += s.dz) {
            // emplace leaves an existing key alone and reports it, so a pixel covered by two spans
            // fails here instead of silently taking the later attributes.
            const bool fresh = picture.emplace(std::pair{s.row, s.first + i}, std::tuple{u, v, z}).second;
            EXPECT_TRUE(fresh) << "pixel handed out twice: row " << s.row << " column " << s.first + i;
        }
    });
    return picture;
}

TEST(WalkTriangle, CoversTheRowsAndColumnsOfItsEdgeSteps)
{
    struct Row {
        int32_t row, first, last;
    };
    struct Case {
        const char* name;
        // Corner order decides which edge of the walk is which; the lowest corner comes second in
        // some cases and third in others.
        std::array<std::pair<int32_t, int32_t>, 3> corners;  // (row, column) in face order
        int32_t firstRow, lastRow;
        std::vector<Row> rows;
    };
    // With the flat bottom, the edges move 5 columns a row from column 100: row 0 has both in one
    // column and gives no span, row 1 runs from 95 to 105, and row 10 is still drawn. A flat top
    // spends one row crossing from 50 to 60, so drawing starts at row 11. In the lowest-row case
    // the long edge steps 3840 / 13 = 295 a row, falls short at column 28 by truncation, and so
    // leaves columns 28 and 29 for row 24.
    const Case cases[] = {
        {"flat bottom", {{{0, 100}, {10, 50}, {10, 150}}}, 1, 10, {{1, 95, 105}, {5, 75, 125}, {10, 50, 150}}},
        {"long right edge", {{{0, 100}, {10, 150}, {5, 50}}}, 1, 9, {{1, 90, 105}, {5, 50, 125}, {9, 130, 145}}},
        {"flat top", {{{10, 50}, {10, 60}, {20, 55}}}, 11, 19, {{11, 50, 60}, {19, 54, 56}}},
        {"lowest row drawn", {{{11, 14}, {21, 14}, {24, 29}}}, 12, 24, {{12, 14, 15}, {24, 28, 29}}},
        {"one row", {{{5, 10}, {5, 20}, {5, 30}}}, 6, 6, {{6, 20, 30}}},
        {"neighbouring columns", {{{0, 10}, {2, 10}, {2, 11}}}, 2, 2, {{2, 10, 11}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto& k = c.corners;
        const Picture picture =
            walk(corner(k[0].first, k[0].second), corner(k[1].first, k[1].second), corner(k[2].first, k[2].second));
        // The picture is ordered by row and then column, so the first pixel met in a row is its
        // leftmost and the last one met its rightmost. Just these ends are kept: a gap inside a
        // row does not show here.
        std::map<int32_t, std::pair<int32_t, int32_t>> extent;  // row -> first, last column
        for (const auto& [at, value] : picture) {
            auto [it, fresh] = extent.emplace(at.first, std::pair{at.second, at.second});
            if (!fresh) it->second.second = at.second;
        }
        ASSERT_FALSE(extent.empty());
        EXPECT_EQ(extent.begin()->first, c.firstRow);
        EXPECT_EQ(extent.rbegin()->first, c.lastRow);
        EXPECT_EQ(int32_t(extent.size()), c.lastRow - c.firstRow + 1) << "no row skipped in between";
        for (const Row& r : c.rows) {
            EXPECT_EQ(extent[r.row].first, r.first) << "row " << r.row;
            EXPECT_EQ(extent[r.row].second, r.last) << "row " << r.row;
        }
    }
}

TEST(WalkTriangle, SpanAttributesRunFromTheLeftEdgeOrFromItsWholeTexelRow)
{
    // On row 1 edge 1 stands at column 10 with v 1.5 texels, edge 2 at column 14 with v 3.5.
    const WalkCorner a = corner(0, 10, 0, 0), b = corner(2, 10, 0, 0x300), c = corner(2, 18, 0x800, 0x700, 40);
    std::vector<TriangleSpan> spans;
    render3d::walkTriangle(a, b, c, [&](const TriangleSpan& s) { spans.push_back(s); });
    ASSERT_GE(spans.size(), 1u);
    EXPECT_EQ(spans[0].row, 1);
    EXPECT_EQ(spans[0].first, 10);
    // Both end columns count: 14 - 10 is 4 steps but 5 pixels. The attribute steps divide by the
    // 4, so v arrives at the right edge's value in the last pixel: 0x180 + 4 * 0x80 = 0x380.
    EXPECT_EQ(spans[0].count, 5);
    EXPECT_EQ(spans[0].v, 0x180);
    EXPECT_EQ(spans[0].dv, 0x80);
    EXPECT_EQ(spans[0].u, 0);
    EXPECT_EQ(spans[0].du, 0x400 / 4);
    EXPECT_EQ(spans[0].dz, 20 / 4);

    spans.clear();
    render3d::walkTriangle<render3d::SpanV::WholeTexelEnds>(a, b, c,
                                                            [&](const TriangleSpan& s) { spans.push_back(s); });
    ASSERT_GE(spans.size(), 1u);
    // The ends 0x180 and 0x380 lose their fractions before the step is taken, giving 0x100 and
    // 0x300. Cutting v after interpolation instead would give a different step pattern along the
    // span.
    EXPECT_EQ(spans[0].v, 0x100);
    EXPECT_EQ(spans[0].dv, (0x300 - 0x100) / 4);
    EXPECT_EQ(spans[0].du, 0x400 / 4) << "u keeps its fractions";
}

TEST(WalkTriangle, OutsideTheFrameNothingIsHandedOutAndInsideNothingChanges)
{
    struct Case {
        const char* name;
        std::array<WalkCorner, 3> corners;
        int32_t shiftRows, shiftColumns;  // moves the triangle wholly inside the frame
    };
    const Case cases[] = {
        {"over the top left",
         {corner(-20, -30, 0, 0, 0), corner(60, 100, 5000, 2000, -900), corner(120, 40, 100, 9000, 700)},
         50,
         100},
        {"over the bottom right",
         {corner(150, 300, 900, 0, 5), corner(230, 250, 0, 8000, -50), corner(180, 380, 4000, 100, 0)},
         -60,
         -120},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Picture clipped = walk(c.corners[0], c.corners[1], c.corners[2]);
        auto moved = c.corners;
        for (WalkCorner& k : moved) {
            // Moving by whole rows and whole columns, 256 units each, keeps the edge differences
            // and the column fractions, so the moved triangle must give the same attributes pixel
            // for pixel.
            k.row += c.shiftRows;
            k.x += c.shiftColumns * 256;
        }
        const Picture whole = walk(moved[0], moved[1], moved[2]);
        size_t inside = 0;
        for (const auto& [at, value] : whole) {
            const int32_t row = at.first - c.shiftRows, column = at.second - c.shiftColumns;
            ASSERT_GE(at.first, 0);
            ASSERT_LT(at.first, 200);
            // Pixels that fall outside the frame once moved back are the ones the clipped walk has
            // to leave out.
            if (row < 0 || row >= 200 || column < 0 || column >= 320) continue;
            ++inside;
            const auto found = clipped.find({row, column});
            ASSERT_NE(found, clipped.end()) << "row " << row << " column " << column;
            EXPECT_EQ(found->second, value) << "row " << row << " column " << column;
        }
        // Each inside pixel was found in the clipped picture, so equal counts leave no room for an
        // extra one. The minimum below keeps the comparison from passing on nearly empty pictures.
        EXPECT_EQ(clipped.size(), inside) << "nothing outside the frame";
        EXPECT_GT(inside, 1000u);
    }
}

// The walk as written down, one row at a time with nothing skipped, in 64-bit arithmetic
// wrapped to 32 bits where the registers would wrap: the reference for triangles that reach
// far outside the frame.
Picture referenceWalk(WalkCorner top, WalkCorner b, WalkCorner c)
{
    // Sums run in 64 bits and are cut to their low 32, so the wrapping needs no signed overflow,
    // which C++ leaves undefined.
    const auto wrap = [](int64_t value) { return int32_t(uint32_t(uint64_t(value))); };
    // A count of 0 hands back the whole difference, because a flat edge has to cross from corner
    // to corner in one step. Otherwise the division truncates towards zero and the remainder is
    // lost.
    const auto step = [&](int32_t to, int32_t from, int64_t count) {
        const int64_t difference = int64_t(to) - from;
        return wrap(count == 0 ? difference : difference / count);
    };
    struct Edge {
        int32_t x, u, v, z, dx = 0, du = 0, dv = 0, dz = 0;
        // Row differences can pass the int32 range, as from row -3000000 to INT32_MAX, hence the
        // 64-bit count.
        int64_t count = 0;
    };
    // Aiming sets the steps and the count but leaves the edge's current position alone, so a
    // truncation remainder from the first leg carries over into the second.
    const auto aim = [&](Edge& e, const WalkCorner& from, const WalkCorner& to, int64_t rows) {
        e.count = rows;
        e.dx = step(to.x, from.x, rows), e.du = step(to.u, from.u, rows);
        e.dv = step(to.v, from.v, rows), e.dz = step(to.z, from.z, rows);
    };
    // Two swaps bring the highest corner to the front; b and c are not sorted against each other,
    // since either may be where the walk turns. On equal rows the corner already on top stays
    // there.
    if (top.row > b.row) std::swap(top, b);
    if (top.row > c.row) std::swap(top, c);
    Edge e1{top.x, top.u, top.v, top.z}, e2 = e1;
    aim(e1, top, b, int64_t(b.row) - top.row);
    // A flat edge counts as one row, so its whole difference is applied on the way to the next row
    // and not on the top row itself.
    if (e1.count == 0) e1.count = 1;
    aim(e2, top, c, int64_t(c.row) - top.row);
    if (e2.count == 0) e2.count = 1;
    Picture picture;
    for (int64_t row = top.row;; ++row) {
        const int32_t a = e1.x >> 8, bb = e2.x >> 8;
        // Edges in the same column give no pixel, so the top row, where both start from one
        // corner, stays empty.
        if (a != bb && row >= 0 && row < 200) {
            const Edge& l = a < bb ? e1 : e2;
            const Edge& r = a < bb ? e2 : e1;
            const int64_t n = std::abs(int64_t(bb) - a);
            const int32_t du = step(r.u, l.u, n), dv = step(r.v, l.v, n), dz = step(r.z, l.z, n);
            const int64_t left = std::min(a, bb);  // columns outside the frame only step
            // k counts from the span's true left end even when that lies off screen. With left at
            // -30 it starts at 30 and the attributes begin 30 steps in, as if the hidden columns
            // had been walked.
            for (int64_t k = std::max<int64_t>(0, -left); k <= std::min<int64_t>(n, 319 - left); ++k)
                picture[{int32_t(row), int32_t(left + k)}] = {wrap(l.u + k * du), wrap(l.v + k * dv),
                                                              wrap(l.z + k * dz)};
        }
        e1.count -= 1, e2.count -= 1;
        if (e1.count < 0 && e2.count < 0) break;
        // The edges move before they are re-aimed, so the step into a corner's row still belongs
        // to the leg that ends there.
        for (Edge* e : {&e1, &e2})
            e->x = wrap(int64_t(e->x) + e->dx), e->u = wrap(int64_t(e->u) + e->du), e->v = wrap(int64_t(e->v) + e->dv),
            e->z = wrap(int64_t(e->z) + e->dz);
        // When both edges end together, just edge 1 is re-aimed; with a flat bottom its new count
        // is 0, not negative, so the bottom row is still drawn. Edge 2 turns at c towards b when
        // it ends alone.
        if (e1.count == 0)
            aim(e1, b, c, int64_t(c.row) - b.row);
        else if (e2.count == 0)
            aim(e2, c, b, int64_t(b.row) - c.row);
        // A negative count means the next corner lies higher up, so the triangle is finished.
        // Corners on rows 10, 10 and 20 end this way: edge 2 runs out at row 20, b.row - c.row is
        // -10, and row 19 is the last one drawn.
        if (e1.count < 0 || e2.count < 0) break;
        // Without this stop, a corner at row INT32_MAX would keep the loop going for some two
        // billion rows.
        if (row > 200) break;  // nothing below the frame is drawn
    }
    return picture;
}

TEST(WalkTriangle, FarOutsideTheFrameItDrawsWhatAStepByStepWalkDraws)
{
    // Row and column arrive in 64 bits so that column * 256 is formed before narrowing; column -(1
    // << 23) then gives exactly INT32_MIN.
    const auto k = [](int64_t row, int64_t column, int32_t u = 0x1234, int32_t v = -0x777, int32_t z = 99) {
        return WalkCorner{int32_t(row), int32_t(column * 256), u, v, z};
    };
    struct Case {
        const char* name;
        std::array<WalkCorner, 3> corners;
    };
    std::vector<Case> cases = {
        {"a million rows above, down into the frame",
         {k(-1000000, 100), k(150, -40000), k(120, 30000, 0x7FFFFFFF, 5, -2)}},
        {"turns above the frame", {k(-5000, 10), k(-300, 900, 77, 0x40000000), k(260, 150, -9, 8, 1 << 30)}},
        {"turns in the frame, both ends beyond it",
         {k(-70000, -500), k(90, 200), k(700000, 100, INT32_MIN, INT32_MAX)}},
        {"two corners on one row above", {k(-9000, 0), k(-9000, 320), k(199, 160)}},
        {"wholly above", {k(-9000, 0), k(-20, 320), k(-1, 160)}},
        {"wholly below", {k(200, 0), k(900, 320), k(201, 160)}},
        {"columns at the 24.8 ends", {k(-3000000, -(1 << 23)), k(INT32_MAX, (1 << 23) - 1), k(0, 5)}},
    };
    // A fixed seed gives the same sequence on each run. The shift leaves 24 bits, so the value
    // cannot be negative and the remainder lies between 0 and range - 1.
    uint32_t seed = 12345;
    const auto random = [&seed](int32_t range) {
        seed = seed * 1664525u + 1013904223u;
        return int32_t(seed >> 8) % range;
    };
    // The first two corners may lie thousands of rows and columns away, while the third stays near
    // the frame, on rows -200 to 399, which makes it likely that a triangle crosses it.
    for (int i = 0; i < 200; ++i)
        cases.push_back(
            {"random",
             {k(random(6000) - 3000, random(8000) - 4000, random(1 << 20), random(1 << 20), random(1 << 24)),
              k(random(6000) - 3000, random(8000) - 4000, random(1 << 20), random(1 << 20), random(1 << 24)),
              k(random(600) - 200, random(800) - 240, random(1 << 20), random(1 << 20), random(1 << 24))}});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SCOPED_TRACE(::testing::Message()
                     << "rows " << c.corners[0].row << " " << c.corners[1].row << " " << c.corners[2].row);
        EXPECT_EQ(walk(c.corners[0], c.corners[1], c.corners[2]),
                  referenceWalk(c.corners[0], c.corners[1], c.corners[2]));
    }
}

using testing_support::GuardedFrame;

// One face; screen positions are set directly (24.8 columns, rows), as a transform leaves them.
struct OneFace {
    render3d::Object3D object;
    // Room for one face index. The depth-tested renderer leaves its drawing order here, so a mesh
    // with more faces needs a longer array.
    int32_t faceOrder[1] = {0};

    OneFace(std::array<std::pair<int32_t, int32_t>, 3> rowColumn, std::array<float, 3> z, float nx = 0, float ny = 0,
            float nz = 0)
    {
        object.vertexCount = 3;
        object.faceCount = 1;
        object.vertices = std::make_unique<render3d::Vertex3D[]>(3);
        object.faces = std::make_unique<render3d::Face3D[]>(1);
        for (size_t i = 0; i < 3; ++i) {
            render3d::Vertex3D& v = object.vertices[i];
            v.screenY = rowColumn[i].first;
            v.screenX = rowColumn[i].second * 256;
            v.z = z[i];
            // All three vertices share one normal, so the texture coordinates do not vary and the
            // whole face has a single colour.
            v.nx = nx, v.ny = ny, v.nz = nz;
        }
        // The 1 is the face's normalZ, without which it would not be drawn; the last value is the
        // depth by which the depth-tested renderer orders faces.
        object.faces[0] = render3d::Face3D{0, 1, 2, 0, 0, 1, 0};
    }
};

// Texel (127, 127), where a zero normal looks, holds colour 7; everything else 0.
render3d::Texels centreTexture()
{
    render3d::Texels texels{};
    // A texel's index is v * 256 + u. With 0 all around it, a coordinate one texel off shows up as
    // a missing pixel.
    texels[127 * 256 + 127] = 7;
    return texels;
}

TEST(DepthTested, WritesOnlyWhereStrictlyNearerThanTheWall)
{
    GuardedFrame g;
    const render3d::Texels texels = centreTexture();
    // z = 0.001 gives depth 900: equal to the wall in the left half, nearer in the right half.
    std::vector<int32_t> wall(render3d::kTunnelTableSize);
    // The wall table is 640 wide and the frame is a 320 by 200 window into it, here starting at
    // table row 100, column 160.
    const int32_t windowOffset = 100 * 640 + 160;
    for (int32_t row = 0; row < 200; ++row)
        for (int32_t column = 0; column < 320; ++column)
            wall[size_t(windowOffset + row * 640 + column)] = column < 160 ? 900 : 901;
    OneFace face({{{20, 100}, {120, 40}, {120, 260}}}, {0.001f, 0.001f, 0.001f});
    render3d::drawObjectDepthTested(face.object, face.faceOrder, g.frame, texels, wall.data(), windowOffset);

    // At row 100 the triangle spans roughly columns 52 to 227, so both pixels lie inside it: 900 <
    // 900 fails at column 159, 900 < 901 passes at column 160.
    EXPECT_EQ(g.at(100, 159), 0);
    EXPECT_EQ(g.at(100, 160), 7);
    EXPECT_EQ(g.at(120, 250), 7);
    EXPECT_EQ(g.at(19, 100), 0);

    face.object.faces[0].normalZ = 0;
    // The pixel still holds 7 from the first draw, so the frame has to be cleared before its
    // absence can be checked.
    g.frame.fill(0);
    render3d::drawObjectDepthTested(face.object, face.faceOrder, g.frame, texels, wall.data(), windowOffset);
    EXPECT_EQ(g.at(120, 250), 0) << "a face with normalZ 0 is not drawn";
}

TEST(DepthTested, FacesAreDrawnFarthestFirst)
{
    GuardedFrame g;
    render3d::Texels texels{};
    texels[127 * 256 + 127] = 7;  // normal (0, *, 0)
    texels[127 * 256 + 247] = 9;  // normal (1, *, 0)
    // A wall at INT32_MAX hides neither face, so the colour left in a pixel depends on which face
    // is painted last.
    std::vector<int32_t> wall(render3d::kTunnelTableSize, INT32_MAX);
    OneFace near({{{20, 100}, {120, 40}, {120, 260}}}, {0, 0, 0});
    // Face 1 is the same triangle farther away, with another colour, listed second.
    render3d::Object3D& object = near.object;
    // Normals belong to vertices, so the second face needs three of its own to get another colour.
    // They are copied from the old array before the assignment below replaces and frees it.
    auto vertices = std::make_unique<render3d::Vertex3D[]>(6);
    for (int i = 0; i < 3; ++i) {
        vertices[size_t(i)] = object.vertices[size_t(i)];
        vertices[size_t(i + 3)] = object.vertices[size_t(i)];
        vertices[size_t(i + 3)].nx = 1;
    }
    object.vertices = std::move(vertices);
    object.vertexCount = 6;
    object.faces = std::make_unique<render3d::Face3D[]>(2);
    object.faces[0] = render3d::Face3D{0, 1, 2, 0, 0, 1, 1.0f};
    object.faces[1] = render3d::Face3D{3, 4, 5, 0, 0, 1, 2.0f};
    object.faceCount = 2;
    // Two faces need two entries; the one-element array in OneFace would be overrun.
    int32_t order[2];
    render3d::drawObjectDepthTested(object, order, g.frame, texels, wall.data(), 0);
    EXPECT_EQ(g.at(100, 150), 7) << "the nearer face is painted last";
    EXPECT_EQ(order[0], 1);
}

TEST(EffectRenderers, AMeshReachingOutsideWritesAndReadsOnlyInside)
{
    // Far beyond every edge, with normals three times too long.
    const std::array<std::pair<int32_t, int32_t>, 3> corners{{{-500, -1000}, {100, 2000}, {900, 150}}};
    const render3d::Texels texels = [] {
        render3d::Texels t;
        // Texels run from 1 to 200, so a 0 in the frame means that the pixel was not written.
        for (size_t i = 0; i < t.size(); ++i) t[i] = uint8_t(1 + i % 200);
        return t;
    }();
    {
        GuardedFrame g;
        OneFace face(corners, {0, 0, 0}, 3, 0, -3);
        std::vector<int32_t> wall(render3d::kTunnelTableSize, INT32_MAX);
        // A window that runs off the table's end after 50 rows.
        render3d::drawObjectDepthTested(face.object, face.faceOrder, g.frame, texels, wall.data(), 350 * 640 + 10);
        EXPECT_TRUE(g.marginsIntact());
        EXPECT_NE(g.at(0, 0), 0);
        // Frame row 49 reads table row 350 + 49 = 399, the last one; table columns 10 to 329 stay
        // within the 640.
        EXPECT_NE(g.at(49, 319), 0);
        EXPECT_EQ(g.at(50, 0), 0) << "no wall beyond the table, no pixel";
        EXPECT_EQ(g.at(199, 319), 0);
        const int32_t u = render3d::effectTexelCoordinate(3), v = render3d::effectTexelCoordinate(-3);
        // The high byte of v picks the texel row. u >> 8 is added without being cut to eight bits,
        // so a column past 255 carries into the next row, and the final mask wraps the sum into
        // the 65536 texels.
        EXPECT_EQ(g.at(10, 10), texels[size_t(((v & 0xFF00) + (u >> 8)) & 0xFFFF)]);
    }
    {
        GuardedFrame g;
        // A z of -1 becomes depth -40000. It has to be negative, because the z-buffer below starts
        // at 0 and an equal or greater depth would not be drawn.
        OneFace face(corners, {-1, -1, -1}, 3, 3, 0);
        render3d::DepthBuffer zBuffer{};
        render3d::drawObjectZBuffered(face.object, face.faceOrder, g.frame, texels, zBuffer, 0);
        EXPECT_TRUE(g.marginsIntact());
        for (int32_t row : {0, 199})
            for (int32_t column : {0, 319}) {
                EXPECT_NE(g.at(row, column), 0) << row << " " << column;
                EXPECT_EQ(zBuffer[size_t(row * 320 + column)], -40000);
            }
    }
}

TEST(ZBuffered, FirstFrameKeepsOnlyNegativeDepthsThenTheBiasLetsTheWholeObjectThrough)
{
    GuardedFrame g;
    const render3d::Texels texels = centreTexture();
    render3d::DepthBuffer zBuffer{};
    // Depth runs from -20000 on the left to +20000 on the right.
    OneFace face({{{20, 100}, {120, 40}, {120, 260}}}, {0, -0.5f, 0.5f});
    render3d::drawObjectZBuffered(face.object, face.faceOrder, g.frame, texels, zBuffer, 0);

    int32_t drawn = 0, covered = 0;
    for (size_t i = 0; i < g.frame.size(); ++i) {
        if (g.frame[i] != 0) {
            ++drawn;
            // Colour and depth have to be written together: a coloured pixel holds a negative
            // depth, and an uncoloured one still has the initial 0.
            EXPECT_LT(zBuffer[i], 0);
        } else {
            EXPECT_EQ(zBuffer[i], 0);
        }
    }
    EXPECT_EQ(g.at(110, 60), 7);
    EXPECT_EQ(g.at(110, 240), 0);
    EXPECT_GT(drawn, 1000);

    // The same depths once more: equal is not nearer.
    g.frame.fill(0);
    render3d::drawObjectZBuffered(face.object, face.faceOrder, g.frame, texels, zBuffer, 0);
    EXPECT_EQ(std::count(g.frame.begin(), g.frame.end(), 7), 0);

    // The bias is subtracted: 60000 turns the range -20000 to 20000 into -80000 to -40000, below
    // anything the first draw stored, so the right half now passes too.
    render3d::drawObjectZBuffered(face.object, face.faceOrder, g.frame, texels, zBuffer, 60000);
    for (size_t i = 0; i < g.frame.size(); ++i) covered += g.frame[i] != 0;
    EXPECT_GT(covered, drawn);
    EXPECT_EQ(g.at(110, 240), 7);
    for (size_t i = 0; i < g.frame.size(); ++i) {
        if (g.frame[i] != 0) {
            EXPECT_LE(zBuffer[i], -40000) << "written with the bias, at " << i;
        }
    }
}

}  // namespace

namespace {

// The faces of the vector walk (with the eight-pixel z-buffered loop) against the plain ones: the
// same bytes and depths for faces of every size, inside the frame, reaching over its edges and
// into its last pixels, with steps that wrap.
TEST(SpanFill, BothFormsWriteTheSameBytes)
{
    // Without AVX2 only the plain form runs, and it would be compared with itself.
    if (!render3d::wideSpans) GTEST_SKIP() << "this processor has no AVX2: there is no eight-pixel form to compare";
    render3d::Texels texels;
    // No texel is 0 and neighbours in a row differ, so a pixel taken from the texel next door
    // shows up in the comparison.
    for (size_t i = 0; i < texels.size(); ++i) texels[i] = uint8_t(1 + (i * 7) % 251);
    uint32_t seed = 99;
    const auto random = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return int32_t(seed);
    };
    const auto within = [&random](int32_t low, int32_t high) {
        // The random value can be negative, so the remainder is taken unsigned; otherwise the
        // result could fall below low. Both low and high can come up.
        return low + int32_t(uint32_t(random()) % uint32_t(high - low + 1));
    };
    // The wall: a window whose last rows run off the table, so that spans are cut by it too.
    const int32_t windowOffset = 300 * 640 + 200;
    std::vector<int32_t> wall(render3d::kTunnelTableSize);
    // Wall values fall between -39999 and 39999, the same range the corners' z is drawn from, so
    // the depth test can go either way.
    for (int32_t& w : wall) w = random() % 40000;
    struct Result {
        display::ScreenBuffer frame{};
        render3d::DepthBuffer depth{};
    };
    // The switch is global and the trials flip it, so its value is kept here. It is put back
    // before the ASSERTs, which leave the function on failure and would otherwise carry the
    // changed setting into later tests.
    const bool processorHasThem = render3d::wideSpans;
    for (int trial = 0; trial < 100; ++trial) {
        // Small faces inside, large ones over the edges, and one reaching the frame's last pixel.
        const int32_t reach = trial % 10 == 9 ? 100000 : trial % 3 == 0 ? 400 : 60;
        // With INT32_MAX, differences in u and v can exceed the int32 range and make the steps
        // wrap; with 1 << 20 they stay far from it.
        const int32_t big = trial % 4 == 0 ? INT32_MAX : 1 << 20;
        std::vector<std::array<WalkCorner, 3>> faces;
        // One to nine faces share the same buffers, so later ones meet the depths that earlier
        // ones left behind.
        for (int k = 0; k < 1 + trial % 9; ++k) {
            const int32_t row = within(0, 199), column = within(0, 319);
            std::array<WalkCorner, 3> face;
            for (WalkCorner& c : face)
                c = WalkCorner{row + within(-reach, reach), (column + within(-reach, reach)) * 256 + within(0, 255),
                               random() % big, random() % big, random() % 40000};
            // This x is the last fraction of column 319. With two corners on row 199 the face
            // reaches the end of the buffer, where a group of eight pixels has no room to run
            // over.
            if (k == 1) face[0].row = 199, face[0].x = 319 * 256 + 255, face[1].row = 199;
            faces.push_back(face);
        }
        Result results[2];
        for (int wide = 0; wide < 2; ++wide) {
            render3d::wideSpans = wide && processorHasThem;
            Result& r = results[wide];
            // Both runs start from the same uneven contents, so a stray write is unlikely to match
            // what was already there.
            for (size_t i = 0; i < r.depth.size(); ++i) r.depth[i] = int32_t(i % 30000), r.frame[i] = uint8_t(i);
            for (const auto& f : faces) {
                // The three fillers get the corners in different rotations, so each starts from
                // another corner of the same face.
                render3d::zBufferedTriangle(f[0], f[1], f[2], r.frame, r.depth.data(), texels);
                render3d::depthTestedTriangle(f[1], f[2], f[0], r.frame, wall.data(), windowOffset, texels);
                render3d::texturedTriangle(f[2], f[0], f[1], r.frame, texels);
            }
        }
        render3d::wideSpans = processorHasThem;
        ASSERT_EQ(results[0].frame, results[1].frame) << "trial " << trial;
        ASSERT_EQ(results[0].depth, results[1].depth) << "trial " << trial;
    }
}

}  // namespace
