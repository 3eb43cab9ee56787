// The effect-object renderers: per pixel one depth comparison, a few integer additions, a mask,
// a shift and a texture read.
#include "render3d/effect_renderer.h"

#include "render3d/transform.h"

namespace render3d {

namespace {

constexpr double kEnvRadiusFixed = 30720.0;  // 120 texels in 8.8
constexpr int32_t kEnvCentreFixed = 32512;   // texel 127 in 8.8
// Holds z up to about 2386 within int32; beyond that nearest() returns INT32_MIN, which compares
// as the closest depth.
constexpr double kTunnelDepthScale = 900000.0;
constexpr double kBlobDepthScale = 40000.0;

}  // namespace

// Shared scratch, overwritten by each draw of a mesh that fits, so two draws must not overlap.
WalkCorner detail::vertexCorners[detail::kCornerRoom];

// A component of 0.5 gives 15360 + 32512 = 47872, which is texel 187 exactly; -1 gives 1792, texel
// 7.
int32_t effectTexelCoordinate(float normalComponent)
{
    return add32(nearest(normalComponent * kEnvRadiusFixed), kEnvCentreFixed);
}

void drawObjectDepthTested(const Object3D& object, int32_t* faceOrder, display::ScreenBuffer& target,
                           const Texels& tunnelTexture, const int32_t* tunnelDepthTable, int32_t windowOffset)
{
    const int32_t count = collectVisibleFaces(object, faceOrder);
    // The wall table never receives the object's own depths, so it cannot settle overlaps between
    // its faces; painting the nearer ones last does.
    sortFacesFarToNear(object, faceOrder, count);

    const auto corner = [&object](int32_t index) {
        const Vertex3D& vertex = object.vertices[index];
        return WalkCorner{vertex.screenY, vertex.screenX, effectTexelCoordinate(vertex.nx),
                          effectTexelCoordinate(vertex.nz), nearest(vertex.z * kTunnelDepthScale)};
    };
    forEachFace(object, faceOrder, count, corner,
                [&](const WalkCorner& c0, const WalkCorner& c1, const WalkCorner& c2) {
                    depthTestedTriangle(c0, c1, c2, target, tunnelDepthTable, windowOffset, tunnelTexture);
                });
}

void drawObjectZBuffered(const Object3D& object, int32_t* faceOrder, display::ScreenBuffer& target,
                         const Texels& blobTexture, DepthBuffer& zBuffer, int32_t depthBias)
{
    // No sort is needed: each written pixel stores its depth, so nearer faces win in any order.
    const int32_t count = collectVisibleFaces(object, faceOrder);

    const auto corner = [&object, depthBias](int32_t index) {
        const Vertex3D& vertex = object.vertices[index];
        // A larger bias brings the object forward: z 0.5 gives 20000, and a bias of 1500 makes it
        // 18500, which passes against a stored 19000.
        return WalkCorner{vertex.screenY, vertex.screenX, effectTexelCoordinate(vertex.nx),
                          effectTexelCoordinate(vertex.ny), sub32(nearest(vertex.z * kBlobDepthScale), depthBias)};
    };
    forEachFace(object, faceOrder, count, corner,
                [&](const WalkCorner& c0, const WalkCorner& c1, const WalkCorner& c2) {
                    zBufferedTriangle(c0, c1, c2, target, zBuffer.data(), blobTexture);
                });
}

}  // namespace render3d
