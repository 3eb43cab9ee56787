#pragma once
// The spline-flight player: samples the six channels of the scene's flight path with a uniform
// Catmull-Rom spline, places the object there, draws it and shows the frame, as fast as the
// machine allows, until the path ends or a key is waiting.
#include <cstdint>

#include "display/vga.h"

namespace render3d {

// The player's own screen buffer, left cleared after every frame.
extern display::ScreenBuffer flightScreenBuffer;
// The path parameter of the running flight: point trunc(t) + 1 plus the fraction of t.
extern float pathTime;

// The value at t >= 0 of a channel of at least trunc(t) + 4 points: on the segment from point
// trunc(t) + 1 to point trunc(t) + 2.
float evalCatmullRom(const float* channel, float t);

// Zeroes the outline of the rectangle (x0, y0)-(x1, y1) in flightScreenBuffer: rows y0 and y1 over
// columns x0..x1-1, columns x0 and x1 over rows y0..y1-1.
void drawFrameBorder(int32_t x0, int32_t y0, int32_t x1, int32_t y1);

// Flies the scene's assets (assets::loadSceneAssets) from pathTime 1.0 in steps of 0.02 while
// pathTime < pointCount - 3. A key waiting after a shown frame ends the flight; it stays unread.
void playSplineFlight();
// The frames a flight along a path of `pointCount` points shows when no key ends it.
int32_t flightFrames(int32_t pointCount);

// Back to the state at program load, for a fresh run of the show in the same process.
void resetFlightState();

}  // namespace render3d
