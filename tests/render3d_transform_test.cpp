// The two mesh transforms: matrix, projection with its rounding, face values, visibility and
// the painter's order.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <tuple>
#include <vector>

#include "render3d/transform.h"

namespace {

using render3d::Face3D;
using render3d::Object3D;
using render3d::Vertex3D;

// The counts are taken from the lists, so they match the arrays. Either list may be empty: the
// projection tests pass no faces, the sorting tests no vertices. The object owns its arrays, and
// later changes to the lists don't reach it.
Object3D makeObject(const std::vector<Vertex3D>& vertices, const std::vector<Face3D>& faces)
{
    Object3D object;
    object.vertexCount = int32_t(vertices.size());
    object.faceCount = int32_t(faces.size());
    object.vertices = std::make_unique<Vertex3D[]>(vertices.size());
    object.faces = std::make_unique<Face3D[]>(faces.size());
    for (size_t i = 0; i < vertices.size(); ++i) object.vertices[i] = vertices[i];
    for (size_t i = 0; i < faces.size(); ++i) object.faces[i] = faces[i];
    return object;
}

// Sets position and normal; the screen coordinates are left for a transform to fill in.
Vertex3D at(float x, float y, float z, float nx = 0, float ny = 0, float nz = 0)
{
    Vertex3D v;
    v.x = x, v.y = y, v.z = z, v.nx = nx, v.ny = ny, v.nz = nz;
    return v;
}

// Sets the vertex numbers alone; normalZ and depth come from a transform or are written by the
// test.
Face3D face(int32_t v0, int32_t v1, int32_t v2)
{
    Face3D f;
    f.vertex0 = v0, f.vertex1 = v1, f.vertex2 = v2;
    return f;
}

TEST(Transform, IdentityKeepsPositionsAndNormalsAndRefreshesScreenAndFaces)
{
    Object3D object = makeObject({at(0, 0, 0, 0.6f, 0, 0.8f), at(1, 1, 0), at(0.5f, 0, 0.3f)}, {face(0, 1, 2)});
    // Impossible values, so the checks at the end show that both fields are worked out anew on
    // each call.
    object.faces[0].normalZ = 99;
    object.faces[0].depth = 99;
    render3d::rotateAndProject(object, 0, 0, 0, 2.5f, 600);

    const Vertex3D& centre = object.vertices[0];
    // 160 * 256: the centre column in 24.8 fixed point.
    EXPECT_EQ(centre.screenX, 40960);
    EXPECT_EQ(centre.screenY, 100);
    EXPECT_FLOAT_EQ(centre.nx, 0.6f);
    EXPECT_FLOAT_EQ(centre.nz, 0.8f);
    // 1 / 2.5 * 600 = 240 columns and 192 rows from the centre: off the screen.
    EXPECT_EQ(object.vertices[1].screenX, 400 * 256);
    EXPECT_EQ(object.vertices[1].screenY, 292);
    EXPECT_FLOAT_EQ(object.vertices[2].z, 0.3f);
    // (y2 - y1)(x0 - x1) - (y0 - y1)(x2 - x1) = (-1)(-1) - (-1)(-0.5)
    EXPECT_FLOAT_EQ(object.faces[0].normalZ, 0.5f);
    // rotateAndProject stores the mean z of the corners, (0 + 0 + 0.3) / 3.
    EXPECT_FLOAT_EQ(object.faces[0].depth, 0.1f);
}

// The offset is rounded before it is added to 160. 2.5 goes to 2 and 3.5 to 4, the even
// neighbours, and -2.5 goes to -2; rounding halves upwards would give 163 in the first case. The
// result is a whole column times 256, with no fraction kept.
TEST(Transform, ProjectionRoundsToNearestWithTiesToEven)
{
    struct Case {
        float x;
        float scale;
        int32_t column;
    };
    // w = 1: the column offset is x * scale exactly.
    const Case cases[] = {{0.5f, 5, 162}, {0.5f, 7, 164}, {-0.5f, 5, 158}, {0.5f, 3, 162}, {0.25f, 10, 162}};
    for (const Case& c : cases) {
        Object3D object = makeObject({at(c.x, 0, 0)}, {});
        render3d::rotateAndProject(object, 0, 0, 0, 1, c.scale);
        EXPECT_EQ(object.vertices[0].screenX, c.column * 256) << c.x << " * " << c.scale;
    }
}

TEST(Transform, MatrixTurnsAboutTheThreeAxes)
{
    // The nearest float to pi / 2 has a cosine that is tiny but not 0, hence the tolerance in the
    // checks below.
    const float quarter = float(std::numbers::pi / 2);
    struct Case {
        float a, b, c;
        Vertex3D in;
        float x, y, z;
    };
    const Case cases[] = {
        {0, 0, quarter, at(1, 0, 0), 0, 0, -1},       // about y by c
        {0, quarter, 0, at(0, 1, 0), 0, 0, 1},        // about x by b: z' = sin b * y
        {quarter, 0, 0, at(1, 0, 0), 0, -1, 0},       // about z by -a
        {0, quarter, quarter, at(0, 0, 1), 1, 0, 0},  // c first, then b
    };
    // The last case fixes the order of the turns: c takes (0, 0, 1) to (1, 0, 0), and b, about x,
    // leaves that alone. With b first the result would be (0, -1, 0).
    for (const Case& c : cases) {
        Vertex3D v = c.in;
        // With the normal equal to the position, one expected vector serves for both.
        v.nx = v.x, v.ny = v.y, v.nz = v.z;
        Object3D object = makeObject({v}, {});
        // A distance of 10 keeps every projected point well in front of the viewer, as no z here
        // is below -1.
        render3d::rotateAndProject(object, c.a, c.b, c.c, 10, 600);
        const Vertex3D& out = object.vertices[0];
        EXPECT_NEAR(out.x, c.x, 1e-6) << c.a << " " << c.b << " " << c.c;
        EXPECT_NEAR(out.y, c.y, 1e-6);
        EXPECT_NEAR(out.z, c.z, 1e-6);
        EXPECT_NEAR(out.nx, c.x, 1e-6) << "the normal turns with the position";
        EXPECT_NEAR(out.ny, c.y, 1e-6);
        EXPECT_NEAR(out.nz, c.z, 1e-6);
    }
}

TEST(Transform, EffectTurnShowsOnScreenOneCallLater)
{
    const float quarter = float(std::numbers::pi / 2);
    // A quarter turn about y takes (0, 0, 0.5) to (0.5, 0, 0).
    Object3D object = makeObject({at(0, 0, 0.5f)}, {});
    // rotateAndProject projects the stored position first, then turns it and stores the result in
    // the same object. Each call therefore shows the turn of the call before, and calling it twice
    // for a frame would turn the mesh twice.
    render3d::rotateAndProject(object, 0, 0, quarter, 2, 600);
    EXPECT_EQ(object.vertices[0].screenX, 160 * 256) << "projected before the turn";
    EXPECT_NEAR(object.vertices[0].x, 0.5f, 1e-6);
    render3d::rotateAndProject(object, 0, 0, quarter, 2, 600);
    // The position is now (0.5, 0, 0) from the first call, so the divisor is 0 + 2.
    EXPECT_EQ(object.vertices[0].screenX, (160 + 150) * 256);  // 0.5 / 2 * 600
    EXPECT_NEAR(object.vertices[0].z, -0.5f, 1e-6) << "the turns accumulate";
}

TEST(Transform, SceneTransformTranslatesOnlyTheProjectionAndTestsFacesOnScreen)
{
    Object3D source = makeObject({at(0.1f, 0.2f, 0, 0, 0, -1), at(0.5f, 0, 1), at(0, 0, 2)}, {face(0, 1, 2)});
    // The work corners start at 9, far from any expected value, so a position that wasn't copied
    // from the source would show.
    Object3D work = makeObject({at(9, 9, 9), at(9, 9, 9), at(9, 9, 9)}, {face(0, 1, 2)});
    // The 5 moves the mesh away from the viewer for the projection, so the three corners are
    // divided by 0 + 5, 1 + 5 and 2 + 5.
    render3d::placeAndProject(source, work, 0, 0, 0, 0, 0, 5, 600);

    EXPECT_FLOAT_EQ(source.vertices[0].x, 0.1f) << "the source never changes";
    EXPECT_FLOAT_EQ(work.vertices[0].x, 0.1f);
    EXPECT_FLOAT_EQ(work.vertices[0].z, 0) << "the stored position stays untranslated";
    EXPECT_FLOAT_EQ(work.vertices[0].nz, -1);
    EXPECT_EQ(work.vertices[0].screenX, (12 + 160) * 256);  // 0.1 / 5 * 600
    EXPECT_EQ(work.vertices[0].screenY, 19 + 100);          // 0.2 / 5 * 600 * 0.8 = 19.2
    EXPECT_EQ(work.vertices[1].screenX, (50 + 160) * 256);  // 0.5 / 6 * 600
    EXPECT_EQ(work.vertices[2].screenX, 160 * 256);
    // The sum 0 + 1 + 2, where rotateAndProject stores the mean. Depths are compared within one
    // mesh, so neither the factor of three nor a shift common to all faces changes the order.
    EXPECT_FLOAT_EQ(work.faces[0].depth, 3) << "the sum of the turned z, without translation";
    // Screen space, 24.8 columns: (100 - 100)(172 - 210)*256 - (119 - 100)(160 - 210)*256
    EXPECT_FLOAT_EQ(work.faces[0].normalZ, 19.0f * 50 * 256);
}

TEST(Transform, VisibilityDependsOnWhichTransformTestsIt)
{
    // Corner 1 lies far away: without perspective it stands left of corner 0, projected it
    // lands right of it, so the face turns round.
    const std::vector<Vertex3D> corners{at(-1, 0, 0), at(-3, 0, 100), at(0, 1, 0)};
    int32_t order[1] = {-1};
    Object3D effect = makeObject(corners, {face(0, 1, 2)});
    // This transform tests the face on its x and y before projection: (1 - 0) * (-1 + 3) - 0 = 2,
    // so it counts as visible.
    render3d::rotateAndProject(effect, 0, 0, 0, 1, 600);
    EXPECT_FLOAT_EQ(effect.faces[0].normalZ, 2);
    EXPECT_EQ(render3d::collectVisibleFaces(effect, order), 1);

    Object3D source = makeObject(corners, {face(0, 1, 2)});
    Object3D work = makeObject(corners, {face(0, 1, 2)});
    // Here the test uses screen positions. Corner 0 lands at column 160 - 600 = -440 and corner 1,
    // divided by 101, at 160 - 18 = 142. With corner 2 at row 580 that gives 480 * (-440 - 142) *
    // 256, a negative value.
    render3d::placeAndProject(source, work, 0, 0, 0, 0, 0, 1, 600);
    EXPECT_LT(work.faces[0].normalZ, 0);
    EXPECT_EQ(render3d::collectVisibleFaces(work, order), 0);
}

TEST(Transform, VisibleFacesAreTheStrictlyPositiveOnesInIndexOrder)
{
    // The normalZ values are written by hand because there are no vertices to work them out from;
    // the selection needs nothing else of a face.
    Object3D object = makeObject({}, {face(0, 0, 0), face(0, 0, 0), face(0, 0, 0), face(0, 0, 0), face(0, 0, 0)});
    const float normalZ[] = {1, 0, -2, 0.5f, 1e-30f};
    for (int i = 0; i < 5; ++i) object.faces[i].normalZ = normalZ[i];
    int32_t order[5] = {-1, -1, -1, -1, -1};
    // The visible indices are packed at the front of the array and the result is their number. 0
    // counts as turned away, while 1e-30 is enough to be visible.
    ASSERT_EQ(render3d::collectVisibleFaces(object, order), 3);
    EXPECT_EQ(order[0], 0);
    EXPECT_EQ(order[1], 3);
    EXPECT_EQ(order[2], 4);
}

TEST(Transform, FacesSortFarthestFirstAndEqualDepthsByIndex)
{
    constexpr float kNan = std::numeric_limits<float>::quiet_NaN();
    constexpr float kInf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* name;
        std::vector<float> depth;     // of faces 0, 1, 2, ...
        std::vector<int32_t> order;   // faceOrder before the sort
        std::vector<int32_t> sorted;  // and after
    };
    // Comparing the raw bits of the floats would part 0 from -0, and treating subnormals as 0
    // would lose the order of the last case. A NaN goes behind even minus infinity, and several
    // NaNs keep their index order.
    const Case cases[] = {
        {"distinct", {2, 3, -1}, {0, 1, 2}, {1, 0, 2}},
        {"equal depths keep index order", {1, 1, 1, 1}, {0, 1, 2, 3}, {0, 1, 2, 3}},
        {"equal depths from any order", {5, 1, 5, 1, 5}, {4, 3, 2, 1, 0}, {0, 2, 4, 1, 3}},
        {"zero and minus zero are equal", {0.0f, -0.0f, 0.0f}, {1, 2, 0}, {0, 1, 2}},
        {"not a number is nearest", {kNan, -kInf, 2, kNan, kInf}, {0, 1, 2, 3, 4}, {4, 2, 1, 0, 3}},
        {"negatives", {-0.5f, -2, -0.25f, -2}, {0, 1, 2, 3}, {2, 0, 1, 3}},
        {"tiny and subnormal", {1e-45f, 0, -1e-45f, 1e-38f}, {0, 1, 2, 3}, {3, 0, 1, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Face3D> faces(c.depth.size());
        for (size_t i = 0; i < faces.size(); ++i) faces[i].depth = c.depth[i];
        Object3D object = makeObject({}, faces);
        std::vector<int32_t> order = c.order;
        // A marker behind the counted entries, to catch a sort that runs past its count.
        order.push_back(-7);
        render3d::sortFacesFarToNear(object, order.data(), int32_t(c.order.size()));
        EXPECT_EQ(order.back(), -7) << "entries past the count stay";
        order.pop_back();
        EXPECT_EQ(order, c.sorted);
    }
}

// Far more faces than the sort keeps keys for, with many equal depths: the same order as a
// smaller mesh gets, depth first, then index.
TEST(Transform, LargeMeshesSortIntoTheSameOrder)
{
    // Entries in index order and reversed, counts that split unevenly into the sort's runs.
    for (const int32_t count : {1000, 1003, 5001, 40000}) {
        // Both starting orders must give the same result, since ties are settled by face index and
        // not by the place an entry had before.
        for (const bool reversed : {false, true}) {
            SCOPED_TRACE(count);
            std::vector<Face3D> faces(size_t(count), face(0, 0, 0));
            // Every seventh face has no number as its depth. The others share fifty depths from
            // -9.1 to about 9.03, so both signs and long runs of ties occur. The product stays
            // below 2^31 for the largest count, 40000.
            for (int32_t i = 0; i < count; ++i)
                faces[size_t(i)].depth = i % 7 == 3 ? NAN : float((i * 7919) % 50) * 0.37f - 9.1f;
            Object3D object = makeObject({}, faces);
            auto order = std::vector<int32_t>(size_t(count));
            for (int32_t i = 0; i < count; ++i) order[size_t(i)] = reversed ? count - 1 - i : i;
            std::vector<int32_t> expected = order;
            // Sorts by NaN last, then larger depth, then index. A NaN is replaced by 0 in the
            // second place because comparing it directly would break the strict ordering std::sort
            // requires. The index makes all keys distinct, so exactly one order is right although
            // std::sort isn't stable.
            std::sort(expected.begin(), expected.end(), [&](int32_t p, int32_t q) {
                const float dp = object.faces[p].depth, dq = object.faces[q].depth;
                return std::tuple{std::isnan(dp), std::isnan(dp) ? 0.0f : -dp, p} <
                       std::tuple{std::isnan(dq), std::isnan(dq) ? 0.0f : -dq, q};
            });
            render3d::sortFacesFarToNear(object, order.data(), count);
            EXPECT_EQ(order, expected) << (reversed ? "reversed" : "in index order");
        }
    }
}

}  // namespace
