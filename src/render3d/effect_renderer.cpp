// The effect-object renderers: per pixel one depth comparison, a few integer additions, a mask,
// a shift and a texture read.
#include "render3d/effect_renderer.h"

#include "render3d/transform.h"

namespace render3d {

namespace {

constexpr double envScale = 30720.0;  // 120 texels in 8.8
constexpr int32_t envCentre = 32512;  // texel 127 in 8.8
constexpr double tunnelDepthScale = 900000.0;
constexpr double blobDepthScale = 40000.0;

}  // namespace

int32_t effectTexelCoordinate(float normalComponent)
{
    return add32(nearest(normalComponent * envScale), envCentre);
}

void drawObjectDepthTested(const Object3D& object, int32_t* faceOrder, display::ScreenBuffer& target,
                           const Texels& tunnelTexture, const int32_t* tunnelDepthTable,
                           int32_t windowOffset)
{
    const int32_t count = collectVisibleFaces(object, faceOrder);
    sortFacesFarToNear(object, faceOrder, count);

    const auto corner = [&object](int32_t index) {
        const Vertex3D& vertex = object.vertices[index];
        return WalkCorner{vertex.screenY, vertex.screenX, effectTexelCoordinate(vertex.nx),
                          effectTexelCoordinate(vertex.nz), nearest(vertex.z * tunnelDepthScale)};
    };
    const auto span = [&](const TriangleSpan& s) {
        // Only the cells of this row that lie inside the table are compared against.
        const int64_t rowBase = int64_t(windowOffset) + int64_t(s.row) * tunnelTableWidth;
        int64_t first = s.first, last = int64_t(s.first) + s.count - 1;
        first = std::max(first, -rowBase);
        last = std::min(last, tunnelTableSize - 1 - rowBase);
        if (first > last) return;
        const int64_t skipped = first - s.first;
        int32_t u = static_cast<int32_t>(s.u + skipped * s.du);
        int32_t v = static_cast<int32_t>(s.v + skipped * s.dv);
        int32_t z = static_cast<int32_t>(s.z + skipped * s.dz);
        const int32_t* wall = tunnelDepthTable + (rowBase + first);
        uint8_t* out = target.data() + (int64_t(s.row) * frameWidth + first);
        for (int64_t n = last - first + 1; n > 0; --n) {
            if (z < *wall) *out = texel(tunnelTexture, u, v);
            ++wall;
            ++out;
            u = add32(u, s.du);
            v = add32(v, s.dv);
            z = add32(z, s.dz);
        }
    };
    for (int32_t i = 0; i < count; ++i) {
        const Face3D& face = object.faces[faceOrder[i]];
        walkTriangle(corner(face.vertex0), corner(face.vertex1), corner(face.vertex2), span);
    }
}

void drawObjectZBuffered(const Object3D& object, int32_t* faceOrder, display::ScreenBuffer& target,
                         const Texels& blobTexture, DepthBuffer& zBuffer, int32_t depthBias)
{
    const int32_t count = collectVisibleFaces(object, faceOrder);

    const auto corner = [&object, depthBias](int32_t index) {
        const Vertex3D& vertex = object.vertices[index];
        return WalkCorner{vertex.screenY, vertex.screenX, effectTexelCoordinate(vertex.nx),
                          effectTexelCoordinate(vertex.ny),
                          add32(nearest(vertex.z * blobDepthScale), -depthBias)};
    };
    const auto span = [&](const TriangleSpan& s) {
        const int32_t offset = s.row * frameWidth + s.first;
        uint8_t* out = target.data() + offset;
        int32_t* depth = zBuffer.data() + offset;
        int32_t u = s.u, v = s.v, z = s.z;
        for (int32_t n = s.count; n > 0; --n) {
            if (z < *depth) {
                *depth = z;
                *out = texel(blobTexture, u, v);
            }
            ++depth;
            ++out;
            u = add32(u, s.du);
            v = add32(v, s.dv);
            z = add32(z, s.dz);
        }
    };
    for (int32_t i = 0; i < count; ++i) {
        const Face3D& face = object.faces[faceOrder[i]];
        walkTriangle(corner(face.vertex0), corner(face.vertex1), corner(face.vertex2), span);
    }
}

}  // namespace render3d
