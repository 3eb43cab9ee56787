// The spline-flight rasterisers. Most faces take the fixed-point walk, which has no per-pixel
// division or conversion; only faces that cross the window's edge pay for the float fill.
#include "render3d/scene_rasteriser.h"

#include <algorithm>
#include <cmath>

#include "assets/scene_assets.h"
#include "render3d/effect_renderer.h"
#include "render3d/transform.h"

namespace render3d {

namespace {

constexpr float kWindowMin = 2.0f;
constexpr float kWindowMaxX = 318.0f;
constexpr float kWindowMaxY = 198.0f;

// Environment mapping of the scene rasterisers: 120 texels around texel 127.
constexpr double kEnvRadiusTexels = 120.0;
constexpr double kEnvCentreTexels = 127.0;

// The clipping path's corner of a work-object vertex.
ClipVertex clipCorner(const Vertex3D& vertex)
{
    return ClipVertex{float(vertex.screenX >> 8), float(vertex.screenY),
                      float(vertex.nx * kEnvRadiusTexels + kEnvCentreTexels),
                      float(vertex.ny * kEnvRadiusTexels + kEnvCentreTexels)};
}

// The fixed-point path's corner: x in 24.8, u and v in 8.8.
WalkCorner walkCorner(const Vertex3D& vertex)
{
    return WalkCorner{vertex.screenY, vertex.screenX,
                      mul32(add32(nearest(vertex.nx * kEnvRadiusTexels), int32_t(kEnvCentreTexels)), 256),
                      mul32(add32(nearest(vertex.ny * kEnvRadiusTexels), int32_t(kEnvCentreTexels)), 256), 0};
}

bool inside(const ClipVertex& p, WindowEdge edge)
{
    switch (edge) {
    case WindowEdge::Left: return p.x >= kWindowMin;
    case WindowEdge::Right: return p.x <= kWindowMaxX;
    case WindowEdge::Top: return p.y >= kWindowMin;
    case WindowEdge::Bottom: return p.y <= kWindowMaxY;
    }
    return false;
}

void append(ClipPolygon& polygon, const ClipVertex& corner)
{
    if (polygon.count < int32_t(polygon.corners.size())) polygon.corners[size_t(polygon.count++)] = corner;
}

void clipPass(const ClipPolygon& from, ClipPolygon& to, WindowEdge edge)
{
    to.count = 0;
    for (int32_t i = 0; i < from.count; ++i)
        clipAgainstEdge(to, from.corners[size_t(i)], from.corners[size_t((i + 1) % from.count)], edge);
}

// One side of the polygon fill: its current values, their per-row steps and the rows left.
struct FillEdge {
    float x = 0, u = 0, v = 0;
    float dx = 0, du = 0, dv = 0;
    int32_t count = 0;

    // Starts at corner `from` towards corner `to`, over trunc(dy + 1) rows.
    void aim(const ClipVertex& from, const ClipVertex& to)
    {
        x = from.x;
        u = from.u;
        v = from.v;
        count = int32_t(double(to.y) - double(from.y) + 1.0);
        if (count != 0) {
            const float rows = float(count);
            dx = (to.x - from.x) / rows;
            du = (to.u - from.u) / rows;
            dv = (to.v - from.v) / rows;
        }
    }
    void advance()
    {
        x += dx;
        u += du;
        v += dv;
    }
};

// One row of the polygon fill, from one column left of the left edge to the right edge.
void fillRow(const FillEdge& left, const FillEdge& right, int32_t row, display::ScreenBuffer& frame)
{
    if (row < 0 || row >= display::kScreenHeight) return;  // the count of a side can reach one row below
    const float xL = left.x - 1;
    const int64_t start = nearest(double(row) * display::kScreenWidth + xL);
    const int64_t pixels = int64_t(truncated(right.x)) - truncated(xL);
    if (start < 0 || start + std::max<int64_t>(pixels, 0) > int64_t(frame.size())) return;
    fillTextureSpan(xL, right.x, left.u, right.u, left.v, right.v, frame.data() + start);
}

bool vertexOutside[detail::kCornerRoom];

// faithful: the span's v runs between the edges' whole texel rows (v AND FF00h at both ends),
// while u keeps the edges' fractions.
void fillWalkTriangle(const WalkCorner& c0, const WalkCorner& c1, const WalkCorner& c2, display::ScreenBuffer& frame)
{
    texturedTriangle(c0, c1, c2, frame, assets::sceneTexture.texels);
}

}  // namespace

int32_t countOutsideCorners(const ClipPolygon& triangle)
{
    int32_t outside = 0;
    for (int32_t i = 0; i < 3; ++i) {
        const ClipVertex& p = triangle.corners[size_t(i)];
        if (p.x < kWindowMin || p.x > kWindowMaxX || p.y < kWindowMin || p.y > kWindowMaxY) ++outside;
    }
    return outside;
}

void drawSceneFaces(const int32_t* faceOrder, int32_t count, display::ScreenBuffer& target)
{
    const Object3D& object = *assets::workObject;
    // A corner's side of the window and its walk values belong to its vertex: taken once a
    // frame for a mesh that fits the room, else face by face.
    const bool perVertex = object.vertexCount <= detail::kCornerRoom;
    if (perVertex)
        for (int32_t v = 0; v < object.vertexCount; ++v) {
            const ClipVertex p = clipCorner(object.vertices[v]);
            vertexOutside[v] = p.x < kWindowMin || p.x > kWindowMaxX || p.y < kWindowMin || p.y > kWindowMaxY;
            detail::vertexCorners[v] = walkCorner(object.vertices[v]);
        }
    ClipPolygon triangle, clipped;
    for (int32_t i = 0; i < count; ++i) {
        const int32_t f = faceOrder[i];
        const Face3D& face = object.faces[f];
        int32_t outside = 0;
        if (perVertex) {
            outside = vertexOutside[face.vertex0] + vertexOutside[face.vertex1] + vertexOutside[face.vertex2];
        } else {
            triangle.corners[0] = clipCorner(object.vertices[face.vertex0]);
            triangle.corners[1] = clipCorner(object.vertices[face.vertex1]);
            triangle.corners[2] = clipCorner(object.vertices[face.vertex2]);
            triangle.count = 3;
            outside = countOutsideCorners(triangle);
        }
        if (outside == 0) {
            if (perVertex)
                fillWalkTriangle(detail::vertexCorners[face.vertex0], detail::vertexCorners[face.vertex1],
                                 detail::vertexCorners[face.vertex2], target);
            else
                fillSceneTriangle(f, target);
        } else if (outside < 3) {
            triangle.corners[0] = clipCorner(object.vertices[face.vertex0]);
            triangle.corners[1] = clipCorner(object.vertices[face.vertex1]);
            triangle.corners[2] = clipCorner(object.vertices[face.vertex2]);
            triangle.count = 3;
            clipToWindow(triangle, clipped);
            fillClippedPolygon(clipped, target);
        }
        // faithful: a face with all three corners outside is skipped, even one that covers the
        // whole window.
    }
}

void fillSceneTriangle(int32_t face, display::ScreenBuffer& target)
{
    const Object3D& object = *assets::workObject;
    const Face3D& f = object.faces[face];
    fillWalkTriangle(walkCorner(object.vertices[f.vertex0]), walkCorner(object.vertices[f.vertex1]),
                     walkCorner(object.vertices[f.vertex2]), target);
}

void clipToWindow(const ClipPolygon& input, ClipPolygon& output)
{
    ClipPolygon scratch;
    clipPass(input, scratch, WindowEdge::Left);
    clipPass(scratch, output, WindowEdge::Right);
    clipPass(output, scratch, WindowEdge::Top);
    clipPass(scratch, output, WindowEdge::Bottom);
}

void clipAgainstEdge(ClipPolygon& output, const ClipVertex& current, const ClipVertex& next, WindowEdge edge)
{
    const bool vertical = edge == WindowEdge::Left || edge == WindowEdge::Right;
    const float limit = edge == WindowEdge::Left || edge == WindowEdge::Top ? kWindowMin
                        : edge == WindowEdge::Right                         ? kWindowMaxX
                                                                            : kWindowMaxY;
    const float pc = vertical ? current.x : current.y, qc = vertical ? next.x : next.y;
    const float t = (limit - pc) / (qc - pc);

    ClipVertex crossing;
    const float po = vertical ? current.y : current.x, qo = vertical ? next.y : next.x;
    const float io = po + (qo - po) * t;
    crossing.x = vertical ? limit : io;
    crossing.y = vertical ? io : limit;
    crossing.u = current.u + (next.u - current.u) * t;
    crossing.v = current.v + (next.v - current.v) * t;

    const bool currentInside = inside(current, edge), nextInside = inside(next, edge);
    if (currentInside && nextInside) {
        append(output, next);
    } else if (currentInside) {
        append(output, crossing);
    } else if (nextInside) {
        append(output, crossing);
        append(output, next);
    }
}

void fillClippedPolygon(const ClipPolygon& polygon, display::ScreenBuffer& target)
{
    const int32_t count = polygon.count;
    if (count <= 0) return;
    const auto& p = polygon.corners;
    int32_t top = 0;
    for (int32_t i = 1; i < count; ++i)
        if (p[size_t(i)].y < p[size_t(top)].y) top = i;

    int32_t a = top + 1 >= count ? 0 : top + 1;
    int32_t b = top - 1 < 0 ? count - 1 : top - 1;
    FillEdge edgeA, edgeB;
    edgeA.aim(p[size_t(top)], p[size_t(a)]);
    edgeB.aim(p[size_t(top)], p[size_t(b)]);

    int32_t row = truncated(p[size_t(top)].y);
    // faithful: each side counts trunc(dy + 1) rows, so a polygon made of several sides runs
    // past its lowest corner; what would land below the frame is dropped.
    for (int32_t remaining = count - 1; remaining > 0; --remaining) {
        while (edgeA.count != 0 && edgeB.count != 0) {
            if (row >= display::kScreenHeight) return;  // nothing below here can be drawn
            if (edgeA.x < edgeB.x)
                fillRow(edgeA, edgeB, row, target);
            else
                fillRow(edgeB, edgeA, row, target);
            row += 1;
            edgeA.count -= 1;
            edgeB.count -= 1;
            edgeA.advance();
            edgeB.advance();
        }
        if (edgeA.count == 0) {
            const int32_t next = a + 1 >= count ? 0 : a + 1;
            edgeA.aim(p[size_t(a)], p[size_t(next)]);
            a = next;
        } else {
            const int32_t next = b - 1 < 0 ? count - 1 : b - 1;
            edgeB.aim(p[size_t(b)], p[size_t(next)]);
            b = next;
        }
    }
}

void fillTextureSpan(float xL, float xR, float uL, float uR, float vL, float vR, uint8_t* start)
{
    const Texels& texture = assets::sceneTexture.texels;
    float u = uL, v = vL, du = 0, dv = 0;
    const float w = xR - xL;
    if (w != 0) {
        du = (uR - uL) / w;
        dv = (vR - vL) / w;
    }
    uint8_t* out = start;
    for (int32_t i = truncated(xL), end = truncated(xR); i < end; ++i) {
        *out++ = texture[(uint32_t(truncated(v)) * 256u + uint32_t(truncated(u))) & 0xFFFFu];
        u += du;
        v += dv;
    }
}

}  // namespace render3d
