// The spline-flight player: the Catmull-Rom sample, the frame border, how many frames a path
// gives, and the key that ends a flight.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "assets/scene_assets.h"
#include "display/vga.h"
#include "pc/machine.h"
#include "render3d/spline_flight.h"
#include "support/assets_fixtures.h"
#include "support/bound_machine.h"

namespace {

using testing_support::BoundMachine;

TEST(SplineCurve, PassesThroughItsPointsAndKeepsLinesStraight)
{
    // A sample at t blends the four points from trunc(t) to trunc(t) + 3, so each list holds at
    // least trunc(t) + 4 values. For t = 1.25 the points are 0, 0, 10, 10 and the fraction is
    // 0.25: 0.5 * (10 * 0.25 + 30 * 0.0625 - 20 * 0.015625) = 2.03125.
    struct Case {
        std::vector<float> points;
        float t;
        float value;
    };
    const Case cases[] = {
        {{0, 0, 0, 10, 10}, 1.5f, 5.0f},   {{0, 0, 0, 10, 10}, 1.25f, 2.03125f},
        {{0, 0, 10, 20, 30}, 1.5f, 15.0f}, {{3, -1, 7, 2, 8}, 1.0f, 7.0f},  // the segment starts at point trunc(t) + 1
        {{3, -1, 7, 2, 8}, 0.0f, -1.0f},   {{0, 0, 10, 20, 30, 45}, 2.0f, 20.0f},
    };
    for (const Case& c : cases) EXPECT_FLOAT_EQ(render3d::evalCatmullRom(c.points.data(), c.t), c.value) << "t " << c.t;
}

TEST(SplineFlight, FrameBorderBlacksOutTheMargin)
{
    render3d::flightScreenBuffer.fill(3);
    render3d::drawFrameBorder(1, 2, 318, 199);
    int32_t black = 0;
    for (uint8_t p : render3d::flightScreenBuffer) black += p == 0;
    // The horizontal lines cover columns 1 to 317 of rows 2 and 199, the vertical ones rows 2 to
    // 198 of columns 1 and 318. Each line stops before its far end, so nothing reaches (199, 318).
    EXPECT_EQ(black, 2 * 317 + 2 * 197 - 1) << "row 2 and column 1 share one pixel";
    EXPECT_EQ(render3d::flightScreenBuffer[2 * 320 + 1], 0);
    EXPECT_EQ(render3d::flightScreenBuffer[2 * 320 + 318], 0);
    EXPECT_EQ(render3d::flightScreenBuffer[199 * 320 + 317], 0);
    EXPECT_EQ(render3d::flightScreenBuffer[199 * 320 + 318], 3) << "the lower right corner stays";
    EXPECT_EQ(render3d::flightScreenBuffer[3 * 320 + 2], 3);
    // The buffer is shared by the whole program, so it is handed on cleared.
    render3d::flightScreenBuffer.fill(0);
}

// A small triangle facing the viewer, flown along a straight path 5 units ahead.
struct Flight : ::testing::Test {
    BoundMachine b;

    void SetUp() override
    {
        display::setVideoMode(0x13);
        // Both objects need arrays of the same size: the flight turns and projects the source mesh
        // into the work mesh, as placeAndProject does, and draws from the latter.
        for (auto* object : {&assets::sourceObject, &assets::workObject}) {
            *object = std::make_unique<assets::Object3D>();
            (*object)->vertexCount = 3;
            (*object)->faceCount = 1;
            (*object)->vertices = std::make_unique<assets::Vertex3D[]>(3);
            (*object)->faces = std::make_unique<assets::Face3D[]>(1);
            // Rows grow downwards, so the first corner is the top one. The face below lists the
            // corners as 0, 2, 1, which makes its screen normalZ positive; in the order 0, 1, 2 it
            // would be negative and the face would be dropped as turned away.
            const float corners[3][2] = {{0, -0.5f}, {0.5f, 0.5f}, {-0.5f, 0.5f}};
            for (size_t i = 0; i < 3; ++i) {
                (*object)->vertices[i].x = corners[i][0];
                (*object)->vertices[i].y = corners[i][1];
                (*object)->vertices[i].nz = -1;
            }
            (*object)->faces[0] = assets::Face3D{0, 2, 1, 0, 0, 0, 0};
        }
        // One slot for each face, the most that can be visible at once.
        assets::faceOrder = std::make_unique<int32_t[]>(1);
        assets::sceneTexture.texels.fill(6);
    }
    void TearDown() override { assets::freeSceneAssets(); }

    void setPath(int32_t points)
    {
        // The count alone sets the length of the flight. All 200 samples are filled whatever the
        // count, and x drifts by just 0.01 a point, which keeps the triangle over the middle of
        // the screen.
        assets::splinePath.pointCount = points;
        for (int32_t i = 0; i < 200; ++i) {
            assets::splinePath.positionX[i] = float(i) * 0.01f;
            assets::splinePath.positionY[i] = 0;
            assets::splinePath.positionZ[i] = 5;
            assets::splinePath.angleA[i] = assets::splinePath.angleB[i] = assets::splinePath.angleC[i] = 0;
        }
    }
    // Every copied frame is seen once, so each copy after the first waits for the scan-out of
    // the one before it: a flight of n frames lets n - 1 frames go by.
    int64_t framesGoneBy(void (*run)())
    {
        // Starts the count at a frame boundary, so that it doesn't depend on how much of a frame
        // the setup had used up.
        display::waitRetrace();
        const int64_t before = b.machine.framesScannedOut();
        run();
        return b.machine.framesScannedOut() - before;
    }
    uint8_t shown(int32_t row, int32_t column)
    {
        // Reads the display memory itself, not flightScreenBuffer, so it sees what was really
        // copied out.
        return *b.machine.memory().at(pc::kVgaWindow + uint32_t(row * 320 + column), 1);
    }
};

TEST_F(Flight, APathGivesFiftyFramesPerSegmentFromPointTwo)
{
    struct Case {
        int32_t points;
        int64_t frames;
    };
    // Time runs from 1 to points - 3 in steps of 0.02, 50 to a segment. Five points give one
    // segment, ten give six, and each flight shows one frame more than its steps: 51 and 301.
    for (const Case c : {Case{5, 51}, Case{10, 301}}) {
        setPath(c.points);
        EXPECT_EQ(framesGoneBy(render3d::playSplineFlight), c.frames - 1) << c.points << " points";
    }
}

TEST_F(Flight, AWaitingKeyStillLetsOneFrameBeShownAndStaysUnread)
{
    setPath(10);
    b.machine.keyboard().press(pc::keys::kSpace);
    EXPECT_EQ(framesGoneBy(render3d::playSplineFlight), 0);
    // The key ends the flight before the time takes its first step, so it still has its starting
    // value.
    EXPECT_FLOAT_EQ(render3d::pathTime, 1.0f);
    // The key is noticed but not taken, so whoever called the flight can still read it.
    EXPECT_FALSE(b.machine.keyboard().empty());

    EXPECT_EQ(shown(100, 160), 6) << "the triangle at the centre, point 2 of the path";
    EXPECT_EQ(shown(2, 100), 0);
    for (uint8_t p : render3d::flightScreenBuffer) ASSERT_EQ(p, 0) << "the frame is left cleared";
}

TEST_F(Flight, TooShortAPathDrawsNothing)
{
    // Four points put the end at time 4 - 3 = 1, which is also the start, so there is no frame to
    // draw.
    setPath(4);
    *b.machine.memory().at(pc::kVgaWindow + 100 * 320 + 160, 1) = 42;
    render3d::playSplineFlight();
    EXPECT_EQ(shown(100, 160), 42) << "the display keeps the previous picture";
    EXPECT_FLOAT_EQ(render3d::pathTime, 1.0f);
}

// The four flights of the show with the generated meshes, textures and paths: every frame that
// reaches the display keeps the black margin that hides the clipped faces' edge pixels, all but
// one corner pixel.
struct FlightAssets {
    const char* object;
    const char* texture;
    const char* path;
};

struct GeneratedFlights : ::testing::TestWithParam<FlightAssets> {};

TEST_P(GeneratedFlights, EveryShownFrameKeepsItsBlackMargin)
{
    const FlightAssets& scene = GetParam();
    const std::filesystem::path dataDir = testing_support::generatedDataDir();
    // Missing data fails the test, so a build without the data target can't pass unnoticed.
    ASSERT_FALSE(dataDir.empty()) << "no generated data/ folder; build the data target or set VEXALINE_DATA_DIR";
    {
        BoundMachine b{testing_support::generatedDataConfig()};
        display::setVideoMode(0x13);
        // The frame callback below holds references to these, so they must outlive the flight. The
        // sums are checked once at the end, not frame by frame.
        int64_t frames = 0, framesDrawn = 0, marginPixels = 0;
        b.host.onFrame = [&](pc::Machine& m, int64_t, pc::Time) {
            const uint8_t* shown = m.memory().at(pc::kVgaWindow, pc::kVgaFrameBytes);
            ++frames;
            const auto set = [shown](int32_t row, int32_t column) { return shown[row * 320 + column] != 0; };
            // Row 199 but its column 318, which the border leaves as the faces drew it.
            for (int32_t column = 0; column < 320; ++column)
                marginPixels += set(0, column) + set(1, column) + set(2, column) + (column != 318 && set(199, column));
            // Rows 0 to 2 and row 199 are counted in full above; starting at row 3 avoids counting
            // the side pixels of those rows twice.
            for (int32_t row = 3; row < 199; ++row)
                marginPixels += set(row, 0) + set(row, 1) + set(row, 318) + set(row, 319);
            const bool drawn = std::any_of(shown, shown + 64000, [](uint8_t p) { return p != 0; });
            framesDrawn += drawn;
        };
        assets::loadSceneAssets(scene.object, scene.texture, scene.path);
        render3d::playSplineFlight();
        // The player returns before its last copied frame has been scanned out. This wait lets the
        // callback see that frame too.
        display::waitRetrace();
        // Taken while the path is still loaded, before freeSceneAssets.
        const int32_t points = assets::splinePath.pointCount;
        assets::freeSceneAssets();
        EXPECT_EQ(marginPixels, 0);
        // A lower bound, one below the exact count: five points give 51 frames and ask for 50
        // here.
        EXPECT_GE(frames, (points - 4) * 50) << "every frame of the path was shown";
        EXPECT_GT(framesDrawn, frames * 9 / 10) << "the object is in view for most of the flight";
    }
}

INSTANTIATE_TEST_SUITE_P(TheShowsFour, GeneratedFlights,
                         ::testing::Values(FlightAssets{"data\\blob2.x", "data\\envmap", "data\\spline3.spl"},
                                           FlightAssets{"data\\spikboll.x", "data\\flare", "data\\spline4.spl"},
                                           FlightAssets{"data\\orri.x", "data\\colblob", "data\\spline1.spl"},
                                           FlightAssets{"data\\boll.x", "data\\fractal", "data\\spline2.spl"}),
                         [](const ::testing::TestParamInfo<FlightAssets>& info) {
                             // The test framework allows no backslash or dot in these names, so
                             // "data\\blob2.x" becomes "blob2". The fixed offset needs every
                             // object path to start with the same five-character folder.
                             std::string name = info.param.object + 5;  // past "data\"
                             return name.substr(0, name.find('.'));
                         });

}  // namespace
