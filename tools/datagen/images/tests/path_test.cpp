// The four flights, played frame by frame as the player samples them, with the object each
// one carries: every vertex stays in front of the viewer, the flight lasts 8 to 15 seconds,
// the object passes close enough to cross the screen's edge, and the angles turn smoothly.
#include <gtest/gtest.h>

#include <algorithm>

#include "images/flights.h"
#include "show_reader.h"

namespace {

using datagen::Flight;
using datagen::kFlights;

TEST(FlightPaths, ReadAsTheShowReadsThem)
{
    for (const Flight& f : kFlights) {
        SCOPED_TRACE(f.path);
        const auto path = showview::readPath(showview::dataDir() / f.path);
        EXPECT_EQ(path.problem, "");
        // Five points are the fewest for which fly() plays a frame: its t starts at 1 and must
        // stay below pointCount - 3.
        EXPECT_GE(path.pointCount, 5);
        EXPECT_LE(path.pointCount, 200);
        for (const auto& channel : path.channels) EXPECT_EQ(channel.size(), size_t(path.pointCount));
    }
}

struct FlightStats {
    int frames = 0;
    float nearestW = 1e30f;
    int framesWithClippedFaces = 0;
    int framesOnScreen = 0;
    float fastestTurn = 0.0f;
    float sharpestTurnChange = 0.0f;
};

// The border lies 2 pixels inside the 320 x 200 screen. screenX carries 8 fraction bits, so 256 is
// column 1 and counts as outside.
bool outside(const showview::Projected& s)
{
    const float x = float(s.screenX >> 8);
    const float y = float(s.screenY);
    return x < 2.0f || x > 318.0f || y < 2.0f || y > 198.0f;
}

// Samples the six channels once a frame, three for position and three for angles, and places the
// unchanged source mesh anew each time, so no rotation error builds up.
FlightStats fly(const showview::PathFile& path, const showview::ObjectFile& obj)
{
    FlightStats stats;
    std::array<float, 3> lastAngles{};
    std::array<float, 3> lastTurn{};
    // evalCatmullRom reads points int(t) to int(t) + 3, so with 10 points t has to stay below 7.
    // The step is added in double and rounded back to float, which can shift the frame count at
    // the limit by one.
    for (float t = 1.0f; t < float(path.pointCount - 3); t = float(t + 0.02)) {
        std::array<float, 6> v{};
        for (int c = 0; c < 6; ++c) v[c] = showview::evalCatmullRom(path.channels[c], t);
        const auto placed = showview::placeAndProject(obj.vertices, v[3], v[4], v[5], v[0], v[1], v[2]);
        stats.nearestW = std::min(stats.nearestW, placed.nearestW);
        bool clipped = false;
        bool onScreen = false;
        for (const auto& f : obj.faces) {
            if (showview::sceneNormalZ(placed, f) <= 0.0f) continue;
            // One or two corners out means the face straddles the border; with all three out it
            // does not count as visible.
            const int out = outside(placed.screen[f.v0]) + outside(placed.screen[f.v1]) + outside(placed.screen[f.v2]);
            clipped = clipped || out == 1 || out == 2;
            onScreen = onScreen || out < 3;
        }
        stats.framesWithClippedFaces += clipped;
        stats.framesOnScreen += onScreen;
        for (int c = 0; c < 3; ++c) {
            const float turn = v[3 + c] - lastAngles[c];
            // Frame 0 has no earlier angles, so its turn is measured from zero and ignored; a
            // change of turn needs two real turns and starts at frame 2.
            if (stats.frames > 0) stats.fastestTurn = std::max(stats.fastestTurn, std::fabs(turn));
            if (stats.frames > 1)
                stats.sharpestTurnChange = std::max(stats.sharpestTurnChange, std::fabs(turn - lastTurn[c]));
            lastTurn[c] = turn;
            lastAngles[c] = v[3 + c];
        }
        ++stats.frames;
    }
    return stats;
}

TEST(FlightPaths, KeepTheObjectInFrontOfTheViewerForEightToFifteenSecondsWithClosePasses)
{
    for (const Flight& f : kFlights) {
        SCOPED_TRACE(f.path);
        const auto path = showview::readPath(showview::dataDir() / f.path);
        const auto obj = showview::readObject(showview::dataDir() / f.object);
        ASSERT_EQ(path.problem, "");
        ASSERT_EQ(obj.problem, "");
        const FlightStats s = fly(path, obj);
        // Fifty steps per point: 16 points give (16 - 4) * 50 + 1 = 601 frames, about 8.6 seconds
        // at 70 a second.
        EXPECT_NEAR(s.frames, (path.pointCount - 4) * 50 + 1, 1);
        EXPECT_GE(s.frames / 70.0, 8.0);
        EXPECT_LE(s.frames / 70.0, 15.0);
        EXPECT_GE(s.nearestW, 0.3f) << "a vertex comes too close to the viewer";
        EXPECT_GT(s.framesWithClippedFaces, 35) << "no close pass";
        EXPECT_LT(s.framesWithClippedFaces, s.frames * 3 / 4);
        EXPECT_GT(s.framesOnScreen, s.frames * 95 / 100);
        // About 70 frames a second: at most 2.1 rad/s, changing by little from frame to frame.
        EXPECT_LT(s.fastestTurn, 0.03f);
        EXPECT_LT(s.sharpestTurnChange, 0.002f);
    }
}

}  // namespace
