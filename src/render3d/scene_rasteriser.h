#pragma once
// The spline-flight rasterisers. Each visible face of the scene's work object takes one of three
// paths by how many corners lie outside the clip window (columns 2..318, rows 2..198): none, the
// integer triangle walk; one or two, a clip against the window and a floating-point polygon
// fill; all three, nothing. Textured from the scene texture by environment mapping; the
// painter's order of faceOrder alone decides what hides what.
#include <array>
#include <cstdint>

#include "display/vga.h"

namespace render3d {

// A corner of the clipping path: screen column and row, and texel coordinates in whole texels
// (not 8.8), all float32.
struct ClipVertex {
    float x = 0, y = 0, u = 0, v = 0;
};

// A triangle clipped against four edges has at most 7 corners.
struct ClipPolygon {
    std::array<ClipVertex, 10> corners{};
    int32_t count = 0;
};

enum class WindowEdge { Left, Right, Top, Bottom };

// Draws the faces of assets::workObject listed in the first `count` entries of faceOrder, in
// that order, into `target`.
void drawSceneFaces(const int32_t* faceOrder, int32_t count, display::ScreenBuffer& target);

// How many of the triangle's three corners lie outside the clip window (0..3).
int32_t countOutsideCorners(const ClipPolygon& triangle);

// The fixed-point path for face `face` of assets::workObject, whose corners lie inside the
// window; rows 3..199 and columns 1..318 at most.
void fillSceneTriangle(int32_t face, display::ScreenBuffer& target);

// Sutherland-Hodgman against the left, right, top and bottom window edges, in that order.
void clipToWindow(const ClipPolygon& input, ClipPolygon& output);

// Appends to `output` what the side from `current` to `next` leaves inside `edge`: 0, 1 or 2
// corners. Corners beyond the polygon's capacity are dropped.
void clipAgainstEdge(ClipPolygon& output, const ClipVertex& current, const ClipVertex& next, WindowEdge edge);

// Fills a convex polygon inside the window into `target` from the scene texture. Rows past
// the frame's last row are dropped.
void fillClippedPolygon(const ClipPolygon& polygon, display::ScreenBuffer& target);

// Writes trunc(xR) - trunc(xL) texels of the scene texture from `start` on, u and v (whole
// texels) stepping linearly from (uL, vL) over xR - xL columns.
void fillTextureSpan(float xL, float xR, float uL, float uR, float vL, float vR, uint8_t* start);

}  // namespace render3d
