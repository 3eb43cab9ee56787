// Meshes and flights whose numbers no renderer can hold: at the eye plane, behind it, scaled
// far beyond the screen, with normals far from unit length or not numbers at all. Each is
// turned, projected and drawn by every renderer for a few frames; nothing may be written
// outside the frame, and in the sanitizer build no arithmetic may be undefined.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "assets/scene_assets.h"
#include "render3d/effect_renderer.h"
#include "render3d/scene_rasteriser.h"
#include "render3d/transform.h"
#include "support/guarded_frame.h"

namespace {

using render3d::Object3D;
using testing_support::GuardedFrame;

constexpr float kNan = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// A closed octahedron, every face turned outwards, with its vertices moved and scaled and all
// normals set to `normal` on each axis.
std::unique_ptr<Object3D> octahedron(float scale, float scaleZ, float shiftZ, float normal)
{
    const float corners[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    const int32_t faces[8][3] = {{0, 2, 4}, {2, 1, 4}, {1, 3, 4}, {3, 0, 4},
                                 {2, 0, 5}, {1, 2, 5}, {3, 1, 5}, {0, 3, 5}};
    auto object = std::make_unique<Object3D>();
    object->vertexCount = 6;
    object->faceCount = 8;
    object->vertices = std::make_unique<render3d::Vertex3D[]>(6);
    object->faces = std::make_unique<render3d::Face3D[]>(8);
    for (size_t i = 0; i < 6; ++i) {
        render3d::Vertex3D& v = object->vertices[i];
        v.x = corners[i][0] * scale;
        v.y = corners[i][1] * scale;
        v.z = corners[i][2] * scaleZ + shiftZ;
        v.nx = v.ny = v.nz = normal;
    }
    for (size_t i = 0; i < 8; ++i)
        object->faces[i] = render3d::Face3D{faces[i][0], faces[i][1], faces[i][2], 0, 0, 0, 0};
    return object;
}

struct Extreme {
    const char* name;
    float scale, scaleZ, shiftZ, normal;
};

const Extreme kExtremes[] = {
    {"near the eye plane", 0.3f, 0.01f, -2.49f, 0.5f},
    {"a corner just before the eye plane", 0.3f, 0.5f, -2.0f + 0.00001f, 0.5f},
    {"a corner on the eye plane", 0.3f, 0.5f, -2.0f, 0.5f},
    {"behind the eye", 0.3f, 0.5f, -4.0f, 0.5f},
    {"a hundred thousand times the screen", 1e5f, 1e5f, 0, 0.5f},
    {"the float's end", 3e38f, 3e38f, 0, 0.5f},
    {"normals of a hundred thousand", 0.3f, 0.3f, 0, 100000.0f},
    {"normals at the float's end", 0.3f, 0.3f, 0, 3e38f},
    {"infinite normals", 0.3f, 0.3f, 0, -kInf},
    {"normals that are not numbers", 0.3f, 0.3f, 0, kNan},
    {"positions that are not numbers", kNan, kNan, kNan, 0.5f},
};

TEST(ExtremeNumbers, TheEffectRenderersDrawOnlyInsideTheFrame)
{
    std::vector<int32_t> wall(render3d::kTunnelTableSize, INT32_MAX);
    render3d::Texels texels;
    for (size_t i = 0; i < texels.size(); ++i) texels[i] = uint8_t(1 + i % 250);
    for (const Extreme& e : kExtremes) {
        SCOPED_TRACE(e.name);
        // The wormhole's and the blobs' eye distances: 2.5 and 2.0.
        const auto object = octahedron(e.scale, e.scaleZ, e.shiftZ - 0.5f, e.normal);
        const auto blob = octahedron(e.scale, e.scaleZ, e.shiftZ, e.normal);
        int32_t order[8];
        GuardedFrame tunnel, blobs;
        render3d::DepthBuffer zBuffer{};
        for (int frame = 0; frame < 3; ++frame) {
            render3d::rotateAndProject(*object, 0.01f, 0.01f, 0.02f, 2.5f, 600);
            render3d::drawObjectDepthTested(*object, order, tunnel.frame, texels, wall.data(), 100 * 640 + 160);
            render3d::rotateAndProject(*blob, 0.01f, 0.01f, 0.02f, 2.0f, 600);
            render3d::drawObjectZBuffered(*blob, order, blobs.frame, texels, zBuffer, frame * 60000);
        }
        EXPECT_TRUE(tunnel.marginsIntact());
        EXPECT_TRUE(blobs.marginsIntact());
    }
}

TEST(ExtremeNumbers, TheSceneRasterisersDrawOnlyInsideTheFrame)
{
    for (size_t i = 0; i < assets::sceneTexture.texels.size(); ++i)
        assets::sceneTexture.texels[i] = uint8_t(1 + i % 250);
    for (const Extreme& e : kExtremes) {
        SCOPED_TRACE(e.name);
        const auto source = octahedron(e.scale, e.scaleZ, e.shiftZ, e.normal);
        assets::workObject = octahedron(1, 1, 0, 0);
        // A path that comes close to the eye plane, then passes it.
        for (const float tz : {5.0f, 1.0f, 0.5f, 0.1f, 0.05f, 0.01f, 0.0f, -0.5f}) {
            SCOPED_TRACE(tz);
            GuardedFrame g;
            int32_t order[8];
            render3d::placeAndProject(*source, *assets::workObject, 0.3f, 0.2f, 0.1f, 0.01f, -0.02f, tz, 600);
            const int32_t visible = render3d::collectVisibleFaces(*assets::workObject, order);
            render3d::sortFacesFarToNear(*assets::workObject, order, visible);
            render3d::drawSceneFaces(order, visible, g.frame);
            EXPECT_TRUE(g.marginsIntact());
        }
        assets::workObject.reset();
    }
}

// The conversions the renderers rely on, at and beyond the ends of int32.
TEST(ExtremeNumbers, ConversionsAndStepsAreDefinedEverywhere)
{
    struct Near {
        double value;
        int32_t expected;
    };
    for (const Near c : {Near{2.5, 2}, Near{3.5, 4}, Near{-2.5, -2}, Near{2147483647.0, INT32_MAX},
                         Near{-2147483648.0, INT32_MIN}, Near{2147483647.5, INT32_MIN}, Near{1e300, INT32_MIN},
                         Near{-1e300, INT32_MIN}, Near{double(kNan), INT32_MIN}, Near{double(kInf), INT32_MIN}})
        EXPECT_EQ(render3d::nearest(c.value), c.expected) << c.value;
    struct Trunc {
        float value;
        int32_t expected;
    };
    for (const Trunc c : {Trunc{2.9f, 2}, Trunc{-2.9f, -2}, Trunc{-2147483648.0f, INT32_MIN}, Trunc{3e38f, INT32_MIN},
                          Trunc{kNan, INT32_MIN}, Trunc{2147483648.0f, INT32_MIN}})
        EXPECT_EQ(render3d::truncated(c.value), c.expected) << c.value;
    struct Step {
        int32_t to, from;
        int64_t count;
        int32_t expected;
    };
    const Step steps[] = {
        {100, 0, 0, 100},
        {100, 0, 1, 100},
        {100, 0, 3, 33},
        {-100, 0, 3, -33},
        {7, -7, 1024, 0},
        {INT32_MAX, INT32_MIN, 2, INT32_MAX},
        {INT32_MIN, INT32_MAX, 1, 1},
        {INT32_MIN, INT32_MAX, 1000, -4294967},
        {INT32_MAX, INT32_MIN, 1025, 4190211},
        {INT32_MAX, INT32_MIN, int64_t(1) << 32, 0},
        {5, 0, -1, -5},
        {INT32_MIN, 0, -1, INT32_MIN},
    };
    for (const Step& c : steps)
        EXPECT_EQ(render3d::stepOf(c.to, c.from, c.count), c.expected)
            << c.to << " - " << c.from << " over " << c.count;
    // Small counts and very large ones, against plain integer division,
    // at the ends of the range of differences.
    std::vector<int64_t> counts;
    for (int64_t count = 0; count <= 1100; ++count) counts.push_back(count);
    for (const int64_t count : {int64_t(1) << 20, int64_t(3) << 20, int64_t(1) << 31, (int64_t(1) << 32) + 1})
        counts.push_back(count);
    // The largest whole multiples of a count, and one either side, are where a product by a
    // reciprocal would come out a unit short.
    for (const int64_t count : counts) {
        const int64_t multiple = count == 0 ? 0 : int64_t(UINT32_MAX) / count * count;
        for (const int64_t difference : {int64_t(0), int64_t(1), int64_t(-1), int64_t(count), -int64_t(count),
                                         int64_t(count) * 777 + 5, int64_t(UINT32_MAX), -int64_t(UINT32_MAX), multiple,
                                         -multiple, multiple - 1, 1 - multiple, multiple - count, count - multiple}) {
            const int32_t from = int32_t(difference < 0 ? INT32_MAX : INT32_MIN);
            const int32_t to = int32_t(int64_t(from) + difference);
            if (int64_t(to) - from != difference) continue;
            const int64_t exact = count == 0 ? difference : difference / count;
            ASSERT_EQ(render3d::stepOf(to, from, count), int32_t(uint32_t(uint64_t(exact))))
                << difference << " over " << count;
        }
    }
}

}  // namespace

namespace {

// A mesh with more vertices than the renderers keep corners for draws what the same faces of
// a small mesh draw.
TEST(ExtremeNumbers, MeshesOfEverySizeDrawAlike)
{
    std::vector<int32_t> wall(render3d::kTunnelTableSize, INT32_MAX);
    render3d::Texels texels;
    for (size_t i = 0; i < texels.size(); ++i) texels[i] = uint8_t(1 + i % 250);
    assets::sceneTexture.texels = texels;
    struct Pictures {
        display::ScreenBuffer tunnel{}, blobs{}, flight{};
    };
    Pictures pictures[2];
    for (const int32_t padding : {0, 40000}) {
        Pictures& p = pictures[padding != 0];
        // The octahedron, its vertices moved behind `padding` unused ones.
        const auto small = octahedron(0.4f, 0.4f, 0, 0.3f);
        const auto make = [&] {
            auto object = std::make_unique<Object3D>();
            object->vertexCount = small->vertexCount + padding;
            object->faceCount = small->faceCount;
            object->vertices = std::make_unique<render3d::Vertex3D[]>(size_t(object->vertexCount));
            object->faces = std::make_unique<render3d::Face3D[]>(size_t(object->faceCount));
            for (int32_t i = 0; i < small->vertexCount; ++i)
                object->vertices[size_t(padding + i)] = small->vertices[size_t(i)];
            for (int32_t i = 0; i < small->faceCount; ++i) {
                render3d::Face3D f = small->faces[size_t(i)];
                f.vertex0 += padding, f.vertex1 += padding, f.vertex2 += padding;
                object->faces[size_t(i)] = f;
            }
            return object;
        };
        const auto object = make(), blob = make(), source = make();
        assets::workObject = make();
        int32_t order[8];
        render3d::DepthBuffer zBuffer{};
        render3d::rotateAndProject(*object, 0.3f, 0.2f, 0.1f, 2.5f, 600);
        render3d::drawObjectDepthTested(*object, order, p.tunnel, texels, wall.data(), 100 * 640 + 160);
        render3d::rotateAndProject(*blob, 0.3f, 0.2f, 0.1f, 2.0f, 600);
        render3d::drawObjectZBuffered(*blob, order, p.blobs, texels, zBuffer, 60000);
        // Close enough that some faces reach beyond the window and are clipped.
        render3d::placeAndProject(*source, *assets::workObject, 0.3f, 0.2f, 0.1f, 0.3f, 0, 1.2f, 600);
        const int32_t visible = render3d::collectVisibleFaces(*assets::workObject, order);
        render3d::sortFacesFarToNear(*assets::workObject, order, visible);
        render3d::drawSceneFaces(order, visible, p.flight);
        assets::workObject.reset();
    }
    EXPECT_EQ(pictures[0].tunnel, pictures[1].tunnel);
    EXPECT_EQ(pictures[0].blobs, pictures[1].blobs);
    EXPECT_EQ(pictures[0].flight, pictures[1].flight);
    EXPECT_GT(std::count(pictures[0].flight.begin(), pictures[0].flight.end(), 0), 0);
    EXPECT_LT(std::count(pictures[0].flight.begin(), pictures[0].flight.end(), 0), 64000 - 5000);
}

}  // namespace
