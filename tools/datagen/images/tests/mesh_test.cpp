// The five objects, read the way the show reads them: syntax, counts, unit normals, closed
// and consistently wound surfaces, visibility under both transforms, what a real .x parser
// makes of them, and the blob's fit on the screen of the renderers that do not clip.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>

#include "show_reader.h"
#include "support/needs.h"

namespace {

using showview::ObjectFile;
using showview::ObjVertex;

const char* const kMeshes[] = {"blob.x", "blob2.x", "spikboll.x", "orri.x", "boll.x"};

ObjectFile load(const char* name) { return showview::readObject(showview::dataDir() / name); }

std::array<double, 3> faceNormal(const std::vector<ObjVertex>& v, const showview::ObjFace& f)
{
    const auto& a = v[f.v0];
    const auto& b = v[f.v1];
    const auto& c = v[f.v2];
    const double ux = b.x - a.x, uy = b.y - a.y, uz = b.z - a.z;
    const double wx = c.x - a.x, wy = c.y - a.y, wz = c.z - a.z;
    return {uy * wz - uz * wy, uz * wx - ux * wz, ux * wy - uy * wx};
}

std::array<double, 3> cornerNormalSum(const std::vector<ObjVertex>& v, const showview::ObjFace& f)
{
    std::array<double, 3> n{};
    for (int i : {f.v0, f.v1, f.v2}) {
        n[0] += v[i].nx;
        n[1] += v[i].ny;
        n[2] += v[i].nz;
    }
    return n;
}

double dot(const std::array<double, 3>& a, const std::array<double, 3>& b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

TEST(MeshFiles, ReadAsTheShowReadsThem)
{
    for (const char* name : kMeshes) {
        SCOPED_TRACE(name);
        const ObjectFile obj = load(name);
        EXPECT_EQ(obj.problem, "");
        EXPECT_EQ(obj.headerLines.front(), "xof 0303txt 0032");
        EXPECT_NE(obj.normalsHeading.find("MeshNormals"), std::string::npos) << obj.normalsHeading;
        EXPECT_GE(obj.faces.size(), 300u);
        EXPECT_LE(obj.faces.size(), 3000u);
        for (const auto& f : obj.faces) {
            ASSERT_EQ(f.corners, 3);
            const int n = int(obj.vertices.size());
            ASSERT_TRUE(f.v0 >= 0 && f.v0 < n && f.v1 >= 0 && f.v1 < n && f.v2 >= 0 && f.v2 < n);
            ASSERT_TRUE(f.v0 != f.v1 && f.v1 != f.v2 && f.v0 != f.v2);
        }
        for (const auto& v : obj.vertices) {
            const double len = std::sqrt(double(v.nx) * v.nx + double(v.ny) * v.ny + double(v.nz) * v.nz);
            ASSERT_NEAR(len, 1.0, 1e-5);
        }
    }
}

// Closed, with every edge shared by two faces that run it in opposite directions, and every
// face's corner order turning out of the surface its normals describe.
TEST(MeshFiles, AreClosedAndWoundOutward)
{
    for (const char* name : kMeshes) {
        SCOPED_TRACE(name);
        const ObjectFile obj = load(name);
        ASSERT_EQ(obj.problem, "");
        std::map<std::pair<int, int>, int> edges;
        for (const auto& f : obj.faces) {
            ++edges[{f.v0, f.v1}];
            ++edges[{f.v1, f.v2}];
            ++edges[{f.v2, f.v0}];
            EXPECT_GT(dot(faceNormal(obj.vertices, f), cornerNormalSum(obj.vertices, f)), 0.0);
        }
        for (const auto& [edge, count] : edges) {
            ASSERT_EQ(count, 1);
            ASSERT_EQ(edges.count({edge.second, edge.first}), 1u);
        }
    }
}

struct Turn {
    float a, b, c;
};
const Turn kTurns[] = {
    {0.0f, 0.0f, 0.0f}, {0.7f, -0.4f, 1.9f}, {2.5f, 1.2f, -0.8f}, {-1.7f, 2.9f, 0.3f}, {3.1f, -2.2f, 2.6f}};

// A face is drawn when normalZ > 0; that must be the face whose normals look at the viewer
// (negative z), both for the effect transform (no perspective) and the flights' (after it).
TEST(MeshFiles, FacesTowardTheViewerHavePositiveNormalZUnderBothTransforms)
{
    for (const char* name : kMeshes) {
        SCOPED_TRACE(name);
        const ObjectFile obj = load(name);
        ASSERT_EQ(obj.problem, "");
        for (const Turn& t : kTurns) {
            std::vector<ObjVertex> turned = obj.vertices;
            showview::rotateAndProject(turned, t.a, t.b, t.c, 2.5f);
            const auto placed = showview::placeAndProject(obj.vertices, t.a, t.b, t.c, 0.3f, -0.2f, 3.0f);
            int checked = 0;
            for (const auto& f : obj.faces) {
                // The outward normal of the corner order, which AreClosedAndWoundOutward ties to
                // the surface's normals.
                auto n = faceNormal(turned, f);
                const double len = std::sqrt(dot(n, n));
                if (std::fabs(n[2] / len) > 0.3) {
                    EXPECT_EQ(showview::effectNormalZ(turned, f) > 0.0f, n[2] < 0.0);
                    ++checked;
                }
                // Seen from the eye at the origin, in the flights' view space.
                n = faceNormal(placed.work, f);
                const auto& p = placed.work[f.v0];
                const std::array<double, 3> toEye = {-(p.x + 0.3), -(p.y - 0.2), -(p.z + 3.0)};
                const double facing = dot(n, toEye) / std::sqrt(dot(n, n) * dot(toEye, toEye));
                if (std::fabs(facing) > 0.3) {
                    EXPECT_EQ(showview::sceneNormalZ(placed, f) > 0.0f, facing > 0.0);
                }
            }
            EXPECT_GT(checked, int(obj.faces.size()) / 3);
        }
    }
}

std::string run(const std::string& command)
{
    std::string out;
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    if (!pipe) return out;
    char buf[512];
    while (std::fgets(buf, sizeof buf, pipe.get()) != nullptr) out += buf;
    return out;
}

long countAfter(const std::string& text, const std::string& label)
{
    const size_t at = text.find(label);
    if (at == std::string::npos) return -1;
    return std::strtol(text.c_str() + at + label.size(), nullptr, 10);
}

TEST(MeshFiles, LoadInAssimpWithTheSameCounts)
{
    VEXALINE_NEEDS(!run("command -v assimp").empty(), "assimp (Debian assimp-utils) is not installed");
    for (const char* name : kMeshes) {
        SCOPED_TRACE(name);
        const ObjectFile obj = load(name);
        const std::string info = run("assimp info '" + (showview::dataDir() / name).string() + "' 2>&1");
        EXPECT_EQ(countAfter(info, "Meshes:"), 1) << info;
        EXPECT_EQ(countAfter(info, "Vertices:"), long(obj.vertices.size()));
        EXPECT_EQ(countAfter(info, "Faces:"), long(obj.faces.size()));
        EXPECT_NE(info.find("triangles"), std::string::npos);
    }
}

// The wormhole (view distance 2.5) and the twin blobs (2.0) draw blob.x without clipping, and
// their turns accumulate without end, so every orientation has to fit. The twin blobs' depth
// buffer also needs 40000 x (largest z - smallest z) below 60000.
TEST(Blob, ProjectsInsideTheScreenAndKeepsItsDepthSpreadInEveryOrientation)
{
    const ObjectFile obj = load("blob.x");
    ASSERT_EQ(obj.problem, "");
    double largest = 0.0;
    for (const auto& v : obj.vertices)
        largest = std::max(largest, std::sqrt(double(v.x) * v.x + double(v.y) * v.y + double(v.z) * v.z));
    // In every orientation a vertex at radius r reaches row 100 + 480 r / sqrt(4 - r^2) at most.
    EXPECT_LT(100.0 + 480.0 * largest / std::sqrt(4.0 - largest * largest), 199.4);

    constexpr int kSteps = 18;
    for (float viewDistance : {2.0f, 2.5f}) {
        SCOPED_TRACE(viewDistance);
        int worstLeft = 319, worstRight = 0, worstTop = 199, worstBottom = 0;
        double worstSpread = 0.0;
        for (int i = 0; i < kSteps; ++i)
            for (int j = 0; j < kSteps; ++j)
                for (int k = 0; k < kSteps; ++k) {
                    const float two = 6.2831853f / kSteps;
                    std::vector<ObjVertex> turned = obj.vertices;
                    showview::rotateAndProject(turned, i * two, j * two * 0.5f, k * two, viewDistance);
                    const auto screen = showview::rotateAndProject(turned, 0.0f, 0.0f, 0.0f, viewDistance);
                    float lo = 1e9f, hi = -1e9f;
                    for (size_t v = 0; v < turned.size(); ++v) {
                        worstLeft = std::min(worstLeft, screen[v].screenX >> 8);
                        worstRight = std::max(worstRight, screen[v].screenX >> 8);
                        worstTop = std::min(worstTop, screen[v].screenY);
                        worstBottom = std::max(worstBottom, screen[v].screenY);
                        lo = std::min(lo, turned[v].z);
                        hi = std::max(hi, turned[v].z);
                    }
                    worstSpread = std::max(worstSpread, 40000.0 * (double(hi) - lo));
                }
        EXPECT_GE(worstLeft, 0);
        EXPECT_LE(worstRight, 319);
        EXPECT_GE(worstTop, 0);
        EXPECT_LE(worstBottom, 199);
        EXPECT_LT(worstSpread, 60000.0);
    }
}

// The show's own sequences: 1100 wormhole frames and 1000 frames of each twin blob, with the
// turns accumulating in float32 as they do on screen.
TEST(Blob, StaysOnScreenThroughTheScenesThatTumbleIt)
{
    const ObjectFile obj = load("blob.x");
    ASSERT_EQ(obj.problem, "");
    struct Tumble {
        float a, b, c, viewDistance;
        int frames;
    };
    for (const Tumble& t : {Tumble{0.01f, 0.01f, 0.02f, 2.5f, 1100}, Tumble{0.01f, 0.01f, 0.02f, 2.0f, 1000},
                            Tumble{-0.01f, 0.03f, 0.015f, 2.0f, 1000}}) {
        std::vector<ObjVertex> v = obj.vertices;
        for (int frame = 0; frame < t.frames; ++frame) {
            const auto screen = showview::rotateAndProject(v, t.a, t.b, t.c, t.viewDistance);
            for (const auto& s : screen) {
                ASSERT_TRUE(s.screenX >= 0 && (s.screenX >> 8) <= 319 && s.screenY >= 0 && s.screenY <= 199) << frame;
            }
        }
        for (const auto& n : v) ASSERT_NEAR(std::sqrt(n.nx * n.nx + n.ny * n.ny + n.nz * n.nz), 1.0, 1e-3);
    }
}

}  // namespace
