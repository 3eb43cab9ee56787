// The effect-object renderers: per pixel one depth comparison, a few integer additions, a mask,
// a shift and a texture read.
#include "render3d/effect_renderer.h"

#include "render3d/transform.h"

namespace render3d {

namespace {

constexpr double kEnvRadiusFixed = 30720.0;  // 120 texels in 8.8
constexpr int32_t kEnvCentreFixed = 32512;   // texel 127 in 8.8
constexpr double kTunnelDepthScale = 900000.0;
constexpr double kBlobDepthScale = 40000.0;

}  // namespace

WalkCorner detail::vertexCorners[detail::kCornerRoom];

int32_t effectTexelCoordinate(float normalComponent)
{
    return add32(nearest(normalComponent * kEnvRadiusFixed), kEnvCentreFixed);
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
                          effectTexelCoordinate(vertex.nz), nearest(vertex.z * kTunnelDepthScale)};
    };
    SpanBatch batch;
    const auto span = [&](const TriangleSpan& s) {
        // Only the cells of this row that lie inside the table are compared against.
        const int64_t rowBase = int64_t(windowOffset) + int64_t(s.row) * kTunnelTableWidth;
        int64_t first = s.first, last = int64_t(s.first) + s.count - 1;
        first = std::max(first, -rowBase);
        last = std::min(last, kTunnelTableSize - 1 - rowBase);
        if (first > last) return;
        const int32_t skipped = int32_t(first - s.first);
        batch.add(TriangleSpan{s.row, int32_t(first), int32_t(last - first + 1), add32(s.u, mul32(skipped, s.du)), s.du,
                               add32(s.v, mul32(skipped, s.dv)), s.dv, add32(s.z, mul32(skipped, s.dz)), s.dz});
    };
    forEachFace(object, faceOrder, count, corner, [&](const WalkCorner& c0, const WalkCorner& c1, const WalkCorner& c2) {
        batch.count = 0;
        walkTriangle(c0, c1, c2, span);
        depthTestedSpans(batch, target, tunnelDepthTable, windowOffset, tunnelTexture);
    });
}

void drawObjectZBuffered(const Object3D& object, int32_t* faceOrder, display::ScreenBuffer& target,
                         const Texels& blobTexture, DepthBuffer& zBuffer, int32_t depthBias)
{
    const int32_t count = collectVisibleFaces(object, faceOrder);

    const auto corner = [&object, depthBias](int32_t index) {
        const Vertex3D& vertex = object.vertices[index];
        return WalkCorner{vertex.screenY, vertex.screenX, effectTexelCoordinate(vertex.nx),
                          effectTexelCoordinate(vertex.ny), sub32(nearest(vertex.z * kBlobDepthScale), depthBias)};
    };
    SpanBatch batch;
    const auto span = [&batch](const TriangleSpan& s) { batch.add(s); };
    forEachFace(object, faceOrder, count, corner, [&](const WalkCorner& c0, const WalkCorner& c1, const WalkCorner& c2) {
        batch.count = 0;
        walkTriangle(c0, c1, c2, span);
        zBufferedSpans(batch, target, zBuffer.data(), blobTexture);
    });
}

}  // namespace render3d
