// The spline-flight player. Frames are not tied to the display: each is drawn, copied without
// a retrace wait and cleared, and the path advances a fixed 0.02 per frame.
#include "render3d/spline_flight.h"

#include <algorithm>

#include "assets/scene_assets.h"
#include "display/frame.h"
#include "pc/bus.h"
#include "render3d/scene_rasteriser.h"
#include "render3d/transform.h"

namespace render3d {

display::ScreenBuffer flightScreenBuffer{};
float pathTime = 0;

namespace {

constexpr float kProjectionScale = 600;
constexpr double kPathStep = 0.02;

// The path parameter's end, and its step, as the player and the frame count both take them.
float pathEnd(int32_t pointCount) { return float(std::min(pointCount, assets::kMaxSplinePoints) - 3); }
float nextPathTime(float t) { return float(double(t) + kPathStep); }

}  // namespace

int32_t flightFrames(int32_t pointCount)
{
    int32_t frames = 0;
    for (float t = 1.0f; t < pathEnd(pointCount); t = nextPathTime(t)) ++frames;
    return frames;
}

float evalCatmullRom(const float* channel, float t)
{
    const int32_t i = int32_t(t);
    const float u = float(double(t) - i);
    const double p0 = channel[i], p1 = channel[i + 1], p2 = channel[i + 2], p3 = channel[i + 3];
    const float m1 = float((p2 - p0) * 0.5);
    const float m2 = float((p3 - p1) * 0.5);
    const float a = float(double(m2) - 2 * p2 + m1 + 2 * p1);
    const float b = float((double(m2) - 3.0 * a - m1) * 0.5);
    const double du = u;
    return float(a * du * du * du + b * du * du + m1 * du + p1);
}

// faithful: both loops stop one short, so the corner (x1, y1) keeps whatever the faces drew
// there; with (1, 2, 318, 199) that is the one pixel of the margin a face can still reach.
void drawFrameBorder(int32_t x0, int32_t y0, int32_t x1, int32_t y1)
{
    for (int32_t x = x0; x < x1; ++x) {
        flightScreenBuffer[size_t(y0 * display::kScreenWidth + x)] = 0;
        flightScreenBuffer[size_t(y1 * display::kScreenWidth + x)] = 0;
    }
    for (int32_t y = y0; y < y1; ++y) {
        flightScreenBuffer[size_t(y * display::kScreenWidth + x0)] = 0;
        flightScreenBuffer[size_t(y * display::kScreenWidth + x1)] = 0;
    }
}

namespace {

// The path's place at `t`, seen from the camera.
void drawFlightFrame(const assets::SplinePath& path, float t, Object3D& work, int32_t* faceOrder)
{
    const float x = evalCatmullRom(path.positionX, t);
    const float y = evalCatmullRom(path.positionY, t);
    const float z = evalCatmullRom(path.positionZ, t);
    const float a = evalCatmullRom(path.angleA, t);
    const float b = evalCatmullRom(path.angleB, t);
    const float c = evalCatmullRom(path.angleC, t);
    placeAndProject(*assets::sourceObject, work, a, b, c, x, y, z, kProjectionScale);
    const int32_t visible = collectVisibleFaces(work, faceOrder);
    sortFacesFarToNear(work, faceOrder, visible);
    drawSceneFaces(faceOrder, visible, flightScreenBuffer);
    drawFrameBorder(1, 2, 318, 199);
}

}  // namespace

void playSplineFlight()
{
    const assets::SplinePath& path = assets::splinePath;
    const float end = pathEnd(path.pointCount);
    Object3D& work = *assets::workObject;
    int32_t* const faceOrder = assets::faceOrder.get();

    pathTime = 1.0f;
    while (pathTime < end) {
        // Each frame is made afresh from the path: one left undrawn changes none after it.
        if (pc::comingPictureSeen()) drawFlightFrame(path, pathTime, work, faceOrder);
        display::showScreenBuffer(flightScreenBuffer.data());
        flightScreenBuffer.fill(0);
        // faithful: the key is tested only after a frame is shown, so a key that is already
        // waiting still lets one frame through.
        if (display::keyWaiting()) return;
        pathTime = nextPathTime(pathTime);
    }
}

void resetFlightState()
{
    flightScreenBuffer = {};
    pathTime = 0;
}

}  // namespace render3d
