// The spline-flight rasterisers: which path a face takes, the window clip, the polygon fill's
// rows and columns, its spans, and the row below the frame that is never written.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "assets/scene_assets.h"
#include "render3d/scene_rasteriser.h"
#include "support/guarded_frame.h"

namespace {

using render3d::ClipPolygon;
using render3d::ClipVertex;
using render3d::WindowEdge;

using testing_support::GuardedFrame;

// Relies on a new ClipPolygon having count 0: count is the write index here and ends as the number
// of corners. Nothing checks it against the room in the corners array; the longest list below has
// six.
ClipPolygon polygon(const std::vector<ClipVertex>& corners)
{
    ClipPolygon p;
    for (const ClipVertex& c : corners) p.corners[size_t(p.count++)] = c;
    return p;
}

ClipVertex xy(float x, float y) { return ClipVertex{x, y, 0, 0}; }

struct SceneRasteriser : ::testing::Test {
    // The texture is global, so refilling it before each test keeps texels changed by one test out
    // of the next. With every texel equal and non-zero, where a pixel lands can be judged whatever
    // its u and v.
    void SetUp() override { assets::sceneTexture.texels.fill(5); }
};

TEST(SceneClip, CornersOutsideTheWindow)
{
    struct Case {
        std::array<ClipVertex, 3> corners;
        int32_t outside;
    };
    const Case cases[] = {
        {{xy(2, 2), xy(318, 198), xy(2, 198)}, 0},
        {{xy(1, 100), xy(100, 199), xy(100, 100)}, 2},
        {{xy(318.5f, 100), xy(100, 1.9f), xy(-5, 250)}, 3},
        {{xy(100, 100), xy(319, 100), xy(100, 100)}, 1},
    };
    // The limits themselves are inside: columns 2 to 318, rows 2 to 198. A corner past two limits,
    // such as (-5, 250), still counts once.
    for (const Case& c : cases) {
        const ClipPolygon p = polygon({c.corners[0], c.corners[1], c.corners[2]});
        EXPECT_EQ(render3d::countOutsideCorners(p), c.outside) << c.corners[0].x << "," << c.corners[0].y;
    }
}

TEST(SceneClip, EachSideAddsWhatLiesInsideTheEdge)
{
    // The side runs from column 0, outside, to column 4, inside, and meets the left limit 2
    // halfway, where all values are interpolated: y = 10 + 0.5 * 20, u = 7 + 0.5 * 240, v = 7 +
    // 0.5 * 120.
    const ClipVertex p{0, 10, 7, 7}, q{4, 30, 247, 127};
    ClipPolygon out;
    render3d::clipAgainstEdge(out, p, q, WindowEdge::Left);
    ASSERT_EQ(out.count, 2);
    EXPECT_FLOAT_EQ(out.corners[0].x, 2);
    EXPECT_FLOAT_EQ(out.corners[0].y, 20);
    EXPECT_FLOAT_EQ(out.corners[0].u, 127);
    EXPECT_FLOAT_EQ(out.corners[0].v, 67);
    EXPECT_FLOAT_EQ(out.corners[1].x, 4) << "then the next corner itself";

    // clipAgainstEdge appends, so the count must go back to 0 before each new check.
    out.count = 0;
    render3d::clipAgainstEdge(out, q, p, WindowEdge::Left);
    ASSERT_EQ(out.count, 1) << "leaving: the crossing only";
    EXPECT_FLOAT_EQ(out.corners[0].y, 20);

    out.count = 0;
    render3d::clipAgainstEdge(out, xy(5, 5), xy(6, 6), WindowEdge::Left);
    render3d::clipAgainstEdge(out, xy(0, 5), xy(1, 6), WindowEdge::Left);
    ASSERT_EQ(out.count, 1) << "inside to inside adds the next corner; outside to outside nothing";
    EXPECT_FLOAT_EQ(out.corners[0].x, 6);

    out.count = 0;
    // The limit, row 198, lies 8 / 20 = 0.4 of the way from 190 to 210: x = 100 + 0.4 * 20, v =
    // 0.4 * 80.
    render3d::clipAgainstEdge(out, ClipVertex{100, 190, 0, 0}, ClipVertex{120, 210, 40, 80}, WindowEdge::Bottom);
    ASSERT_EQ(out.count, 1);
    EXPECT_FLOAT_EQ(out.corners[0].x, 108);
    EXPECT_FLOAT_EQ(out.corners[0].y, 198);
    EXPECT_FLOAT_EQ(out.corners[0].v, 32);
}

TEST(SceneClip, ATriangleIsCutToTheWindow)
{
    ClipPolygon out;
    render3d::clipToWindow(polygon({xy(-10, 100), xy(50, 50), xy(50, 150)}), out);
    ASSERT_EQ(out.count, 4);
    for (int32_t i = 0; i < out.count; ++i) {
        EXPECT_GE(out.corners[size_t(i)].x, 2);
        EXPECT_LE(out.corners[size_t(i)].y, 198);
    }
    // The output still holds four corners from the call above, so a count of 0 also shows that
    // clipToWindow starts it afresh. All three corners lie left of column 2.
    render3d::clipToWindow(polygon({xy(-300, 100), xy(-10, -50), xy(1, 500)}), out);
    EXPECT_EQ(out.count, 0);
    GuardedFrame g;
    render3d::fillClippedPolygon(out, g.frame);
    EXPECT_TRUE(g.written().empty()) << "a clip that leaves no corner draws nothing";
}

TEST_F(SceneRasteriser, TextureSpanWritesTheTruncatedWidth)
{
    for (int32_t u = 0; u < 256; ++u) assets::sceneTexture.texels[size_t(3 * 256 + u)] = uint8_t(u);
    std::array<uint8_t, 16> row{};
    // Eleven pixels take u from 0 towards 22 in steps of 2, so the last one gets 20. v stays below
    // 4 and truncates to texture row 3. The pointer is the address of the first pixel; the left
    // end 9 is not added to it.
    render3d::fillTextureSpan(9.0f, 20.0f, 0, 22, 3, 3.9f, row.data());
    for (int32_t i = 0; i < 11; ++i) EXPECT_EQ(row[size_t(i)], 2 * i) << i;
    EXPECT_EQ(row[11], 0);

    row.fill(0);
    // Each end is truncated before the subtraction: 20 - 9 = 11 pixels, where truncating the width
    // 10.6 would give 10.
    render3d::fillTextureSpan(9.7f, 20.3f, 10, 10, 3, 3, row.data());
    EXPECT_EQ(std::count(row.begin(), row.end(), 10), 11);
    EXPECT_EQ(row[11], 0);
}

TEST_F(SceneRasteriser, SquareStartsOneColumnLeftAndRunsARowPastItsBottom)
{
    GuardedFrame g;
    render3d::fillClippedPolygon(polygon({xy(2, 10), xy(12, 10), xy(12, 20), xy(2, 20)}), g.frame);
    // Each side counts one row more than its height: the flat top gives row 10, the right side the
    // eleven rows 11 to 21.
    std::set<std::pair<int32_t, int32_t>> expected{{10, 1}};
    for (int32_t row = 11; row <= 21; ++row)
        for (int32_t column = 1; column <= 11; ++column) expected.insert({row, column});
    EXPECT_EQ(g.written(), expected);
}

TEST_F(SceneRasteriser, TriangleEdgeCountsOneRowMoreThanItsHeight)
{
    GuardedFrame g;
    render3d::fillClippedPolygon(polygon({xy(10, 10), xy(20, 20), xy(10, 20)}), g.frame);
    std::map<int32_t, std::pair<int32_t, int32_t>> extent;
    // Needs the pixels in order of row, then column: the first of a row sets both ends, each later
    // one moves the right end.
    for (const auto& [row, column] : g.written()) {
        auto [it, fresh] = extent.emplace(row, std::pair{column, column});
        if (!fresh) it->second.second = column;
    }
    // The [] lookups below would add a missing row as {0, 0}, so the number of rows is settled
    // first.
    ASSERT_EQ(extent.size(), 11u);
    EXPECT_EQ(extent.begin()->first, 10);
    EXPECT_EQ(extent.rbegin()->first, 20);
    EXPECT_EQ(extent[10], (std::pair{9, 9}));
    EXPECT_EQ(extent[11], (std::pair{9, 9}));
    // The slanted side spreads 10 columns over 11 rows, about 0.91 a row. By row 12 it has moved
    // 1.8, truncated to 1, and the shift of one column left makes 10 + 1 - 1 = 10.
    EXPECT_EQ(extent[12], (std::pair{9, 10}));
    EXPECT_EQ(extent[20], (std::pair{9, 18}));
}

TEST_F(SceneRasteriser, NothingLandsBelowTheLastRow)
{
    // Its right side is three sides long, so the fill counts on to row 200.
    GuardedFrame g;
    // The three right sides are 5, 5 and 8 high and count 6 + 6 + 9 = 21 rows, which from row 180
    // reach row 200. Every corner is within the clip limits, so the fill itself has to stop at row
    // 199.
    render3d::fillClippedPolygon(polygon({xy(10, 180), xy(20, 185), xy(22, 190), xy(20, 198), xy(10, 198), xy(8, 190)}),
                                 g.frame);
    EXPECT_TRUE(g.marginsIntact());
    EXPECT_NE(g.at(199, 10), 0);
    EXPECT_NE(g.at(198, 15), 0);
    EXPECT_EQ(g.at(180, 9), 5) << "the top corner, one column left";
}

// A work object of one face per triple of screen corners (row, column), normal (nx, ny).
void setWorkObject(const std::vector<std::array<std::pair<int32_t, int32_t>, 3>>& faces, float nx = 0, float ny = 0)
{
    auto object = std::make_unique<assets::Object3D>();
    object->vertexCount = int32_t(3 * faces.size());
    object->faceCount = int32_t(faces.size());
    object->vertices = std::make_unique<assets::Vertex3D[]>(3 * faces.size());
    object->faces = std::make_unique<assets::Face3D[]>(faces.size());
    for (size_t f = 0; f < faces.size(); ++f) {
        for (size_t k = 0; k < 3; ++k) {
            assets::Vertex3D& v = object->vertices[3 * f + k];
            v.screenY = faces[f][k].first;
            // Columns are stored in 24.8 fixed point, rows as whole numbers. The corner pairs are
            // (row, column), the reverse of xy().
            v.screenX = faces[f][k].second * 256;
            v.nx = nx;
            v.ny = ny;
        }
        object->faces[f] = assets::Face3D{int32_t(3 * f), int32_t(3 * f + 1), int32_t(3 * f + 2), 0, 0, 1, 0};
    }
    assets::workObject = std::move(object);
}

TEST_F(SceneRasteriser, EachFaceTakesThePathOfItsOutsideCorners)
{
    const int32_t order[] = {0};
    struct Case {
        const char* name;
        std::array<std::pair<int32_t, int32_t>, 3> corners;
        bool drawn;
        bool topRowDrawn;
    };
    const Case cases[] = {
        {"inside: the integer walk leaves the top row empty", {{{10, 50}, {30, 20}, {30, 80}}}, true, false},
        {"one corner out: clipped, the polygon fill draws the top row", {{{10, 50}, {30, 1}, {30, 80}}}, true, true},
        {"all out: skipped though it covers the window", {{{-100, -100}, {400, -100}, {150, 900}}}, false, false},
    };
    // The top corner's row 10 tells the two drawing paths apart, as only the polygon fill puts
    // pixels there.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setWorkObject({c.corners});
        GuardedFrame g;
        render3d::drawSceneFaces(order, 1, g.frame);
        const auto written = g.written();
        EXPECT_EQ(!written.empty(), c.drawn);
        bool topRow = false;
        for (const auto& [row, column] : written) {
            topRow |= row == 10;
            EXPECT_GE(row, 2);
            EXPECT_GE(column, 1);
            EXPECT_LE(column, 318);
        }
        EXPECT_EQ(topRow, c.topRowDrawn);
    }
    // The work object is global; dropping it keeps this mesh out of later tests.
    assets::workObject.reset();
}

TEST_F(SceneRasteriser, BothPathsMapTheNormalToTheSameTexel)
{
    assets::sceneTexture.texels.fill(1);
    assets::sceneTexture.texels[7 * 256 + 247] = 9;  // column 120 right of 127, row 120 above
    const int32_t order[] = {0};
    // Column 20 keeps the face inside the window, column -20 sends it through the clip. All
    // corners share one normal, so each pixel maps to the same texel, and (25, 50) lies within
    // both triangles.
    for (int32_t left : {20, -20}) {
        setWorkObject({{{{10, 50}, {30, left}, {30, 80}}}}, 1, -1);
        GuardedFrame g;
        render3d::drawSceneFaces(order, 1, g.frame);
        EXPECT_EQ(g.at(25, 50), 9) << "left corner at column " << left;
    }
    assets::workObject.reset();
}

}  // namespace
