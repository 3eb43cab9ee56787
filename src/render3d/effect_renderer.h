#pragma once
// The two effect-object renderers built on the triangle walk: the wormhole's object,
// depth-tested against the tunnel wall, and the twin blobs, drawn through a biased z-buffer.
// Both colour the object by environment mapping from its transformed normals.
#include <array>
#include <cstdint>

#include "display/vga.h"
#include "render3d/int32_math.h"
#include "render3d/object3d.h"
#include "render3d/span_fill.h"

namespace render3d {

using Texels = std::array<uint8_t, 65536>;  // 256x256, texel (u, v) at v * 256 + u
using DepthBuffer = std::array<int32_t, std::tuple_size_v<display::ScreenBuffer>>;  // a depth a pixel

// Texture read from 8.8 coordinates: row = integer part of v, column = integer part of u. The
// index is kept inside the 65536 texels for any coordinates; for unit normals (7..247) the
// mask changes nothing.
inline uint8_t texel(const Texels& texture, int32_t u, int32_t v)
{
    return texture[uint32_t((v & 0xFF00) + (u >> 8)) & 0xFFFFu];
}

namespace detail {

// Room for the corners of a mesh's vertices, computed once a frame rather than once for each
// face that meets at a vertex; a larger mesh takes its corners face by face.
constexpr int32_t kCornerRoom = 1 << 14;
extern WalkCorner vertexCorners[kCornerRoom];

}  // namespace detail

// Calls drawFace(corner0, corner1, corner2) for the faces faceOrder[0..count) in that order,
// with cornerOf(vertex index) as each vertex's corner.
template <class CornerOf, class DrawFace>
void forEachFace(const Object3D& object, const int32_t* faceOrder, int32_t count, CornerOf&& cornerOf,
                 DrawFace&& drawFace)
{
    if (object.vertexCount <= detail::kCornerRoom) {
        WalkCorner* corners = detail::vertexCorners;
        for (int32_t v = 0; v < object.vertexCount; ++v) corners[v] = cornerOf(v);
        for (int32_t i = 0; i < count; ++i) {
            const Face3D& face = object.faces[faceOrder[i]];
            drawFace(corners[face.vertex0], corners[face.vertex1], corners[face.vertex2]);
        }
        return;
    }
    for (int32_t i = 0; i < count; ++i) {
        const Face3D& face = object.faces[faceOrder[i]];
        drawFace(cornerOf(face.vertex0), cornerOf(face.vertex1), cornerOf(face.vertex2));
    }
}

// Environment mapping of the effect renderers: a normal component n gives the 8.8 texel
// coordinate nearest(n * 30720) + 32512 (radius 120 texels around texel 127).
int32_t effectTexelCoordinate(float normalComponent);

// Draws `object`'s visible faces far to near over what `target` holds, textured from
// `tunnelTexture` (u from nx, v from nz). A pixel is written only where the object's depth,
// nearest(z * 900000), is below the wall depth tunnelDepthTable[windowOffset + row * 640 +
// column]; the table (kTunnelTableSize entries) is only read, and never outside itself.
// `faceOrder` must hold faceCount entries.
void drawObjectDepthTested(const Object3D& object, int32_t* faceOrder, display::ScreenBuffer& target,
                           const Texels& tunnelTexture, const int32_t* tunnelDepthTable, int32_t windowOffset);

// Draws `object`'s visible faces in face index order into `target`, textured from
// `blobTexture` (u from nx, v from ny), through `zBuffer`: a pixel whose depth
// nearest(z * 40000) - depthBias is below the buffer's entry is written, and so is its depth.
// `faceOrder` must hold faceCount entries.
void drawObjectZBuffered(const Object3D& object, int32_t* faceOrder, display::ScreenBuffer& target,
                         const Texels& blobTexture, DepthBuffer& zBuffer, int32_t depthBias);

}  // namespace render3d
