// The mesh transforms: one rotation matrix per call, eighteen multiplications per vertex for
// position and normal, one division for the projection.
#include "render3d/transform.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "render3d/trigonometry.h"

namespace render3d {

namespace {

// Rows of the matrix: x' = m[0]x + m[1]y + m[2]z, and so on. A rotation about y by c, then
// about x by b, then about z by -a.
struct Matrix {
    float m[9];
};

Matrix buildMatrix(float a, float b, float c)
{
    const float sa = float(sine(double(a))), ca = float(cosine(double(a)));
    const float sb = float(sine(double(b))), cb = float(cosine(double(b)));
    const float sc = float(sine(double(c))), cc = float(cosine(double(c)));
    const double dsa = sa, dca = ca, dsb = sb, dcb = cb, dsc = sc, dcc = cc;
    return Matrix{{
        float(dsa * dsb * dsc + dca * dcc),
        float(dsa * dcb),
        float(dca * dsc - dsa * dsb * dcc),
        float(dca * dsb * dsc - dsa * dcc),
        float(dca * dcb),
        float(-dca * dsb * dcc - dsa * dsc),
        float(-dcb * dsc),
        float(dsb),
        float(dcb * dcc),
    }};
}

void turn(const Matrix& matrix, float x, float y, float z, float& outX, float& outY, float& outZ)
{
    const float* m = matrix.m;
    const double dx = x, dy = y, dz = z;
    outX = float(m[0] * dx + m[1] * dy + m[2] * dz);
    outY = float(m[3] * dx + m[4] * dy + m[5] * dz);
    outZ = float(m[6] * dx + m[7] * dy + m[8] * dz);
}

// Where the face sort keeps its keys: room for far larger meshes than the show's; a larger
// one sorts by comparison, into the same order.
constexpr int32_t kSortCapacity = 16384;
uint64_t sortKeys[kSortCapacity];
uint64_t sortScratch[kSortCapacity];

// A face's place in the painter's order as an unsigned number: the smaller, the farther. Equal
// depths (0 and -0 among them) get equal keys; a depth that is not a number comes after every
// other, the nearest.
uint32_t nearnessKey(float depth)
{
    if (std::isnan(depth)) return UINT32_MAX;
    if (depth == 0) depth = 0;
    uint32_t bits;
    std::memcpy(&bits, &depth, sizeof bits);
    // The float's order as an unsigned order: negatives have every bit flipped, positives the
    // sign bit only. Then all flipped once more, the largest depth first.
    const uint32_t ascending = (bits & 0x80000000u) ? ~bits : bits | 0x80000000u;
    return ~ascending;
}

}  // namespace

void rotateAndProject(Object3D& object, float a, float b, float c, float viewDistance, float projectionScale)
{
    const Matrix matrix = buildMatrix(a, b, c);
    const double scale = projectionScale;
    for (int32_t i = 0; i < object.vertexCount; ++i) {
        Vertex3D& vertex = object.vertices[i];
        // faithful: the screen position is taken before this call's turn, so a turn shows on
        // screen one call later.
        const float w = float(double(vertex.z) + viewDistance);
        const double inverseW = 1.0 / double(w);
        vertex.screenX = mul32(add32(nearest(vertex.x * inverseW * scale), 160), 256);
        vertex.screenY = add32(nearest(vertex.y * inverseW * scale * 0.8), 100);
        turn(matrix, vertex.x, vertex.y, vertex.z, vertex.x, vertex.y, vertex.z);
        turn(matrix, vertex.nx, vertex.ny, vertex.nz, vertex.nx, vertex.ny, vertex.nz);
    }
    for (int32_t i = 0; i < object.faceCount; ++i) {
        Face3D& face = object.faces[i];
        const Vertex3D& p0 = object.vertices[face.vertex0];
        const Vertex3D& p1 = object.vertices[face.vertex1];
        const Vertex3D& p2 = object.vertices[face.vertex2];
        face.normalZ =
            float((double(p2.y) - p1.y) * (double(p0.x) - p1.x) - (double(p0.y) - p1.y) * (double(p2.x) - p1.x));
        face.depth = float((double(p0.z) + p1.z + p2.z) * (1.0 / 3.0));
    }
}

void placeAndProject(const Object3D& source, Object3D& work, float a, float b, float c, float tx, float ty, float tz,
                     float projectionScale)
{
    const Matrix matrix = buildMatrix(a, b, c);
    const double scale = projectionScale;
    for (int32_t i = 0; i < source.vertexCount; ++i) {
        const Vertex3D& from = source.vertices[i];
        Vertex3D& to = work.vertices[i];
        turn(matrix, from.x, from.y, from.z, to.x, to.y, to.z);
        const float w = float(double(tz) + to.z);
        to.screenX = mul32(add32(nearest((double(tx) + to.x) / w * scale), 160), 256);
        to.screenY = add32(nearest((double(ty) + to.y) / w * scale * 0.8), 100);
        turn(matrix, from.nx, from.ny, from.nz, to.nx, to.ny, to.nz);
    }
    for (int32_t i = 0; i < source.faceCount; ++i) {
        const Face3D& face = source.faces[i];
        const Vertex3D& p0 = work.vertices[face.vertex0];
        const Vertex3D& p1 = work.vertices[face.vertex1];
        const Vertex3D& p2 = work.vertices[face.vertex2];
        const double sx0 = p0.screenX, sx1 = p1.screenX, sx2 = p2.screenX;
        const double sy0 = p0.screenY, sy1 = p1.screenY, sy2 = p2.screenY;
        Face3D& out = work.faces[i];
        out.normalZ = float((sy2 - sy1) * (sx0 - sx1) - (sy0 - sy1) * (sx2 - sx1));
        // faithful: the sort key is the sum of the turned z, without the translation.
        out.depth = float(double(p0.z) + p1.z + p2.z);
    }
}

int32_t collectVisibleFaces(const Object3D& object, int32_t* faceOrder)
{
    int32_t count = 0;
    for (int32_t i = 0; i < object.faceCount; ++i)
        if (object.faces[i].normalZ > 0) faceOrder[count++] = i;
    return count;
}

void sortFacesFarToNear(const Object3D& object, int32_t* faceOrder, int32_t count)
{
    if (count <= 1) return;
    if (count > kSortCapacity) {
        std::sort(faceOrder, faceOrder + count, [&object](int32_t p, int32_t q) {
            const uint32_t kp = nearnessKey(object.faces[p].depth), kq = nearnessKey(object.faces[q].depth);
            return kp != kq ? kp < kq : p < q;
        });
        return;
    }
    // One key per entry, its face index below the depth: sorted ascending, farthest first and
    // equal depths by index.
    bool byIndex = true;
    for (int32_t i = 0; i < count; ++i) {
        const int32_t face = faceOrder[i];
        sortKeys[i] = uint64_t(nearnessKey(object.faces[face].depth)) << 32 | uint32_t(face);
        if (i > 0 && face < faceOrder[i - 1]) byIndex = false;
    }
    // Least significant byte first, each pass stable; entries already in index order need only
    // the depth's four bytes, and a byte that every key shares needs no pass.
    const int32_t firstByte = byIndex ? 4 : 0;
    uint32_t histogram[8][256] = {};
    for (int32_t i = 0; i < count; ++i)
        for (int32_t b = firstByte; b < 8; ++b) ++histogram[b][(sortKeys[i] >> (8 * b)) & 0xFF];
    uint64_t* from = sortKeys;
    uint64_t* to = sortScratch;
    for (int32_t b = firstByte; b < 8; ++b) {
        uint32_t* bucket = histogram[b];
        if (bucket[(from[0] >> (8 * b)) & 0xFF] == uint32_t(count)) continue;
        uint32_t start = 0;
        for (int32_t d = 0; d < 256; ++d) {
            const uint32_t n = bucket[d];
            bucket[d] = start;
            start += n;
        }
        for (int32_t i = 0; i < count; ++i) to[bucket[(from[i] >> (8 * b)) & 0xFF]++] = from[i];
        std::swap(from, to);
    }
    for (int32_t i = 0; i < count; ++i) faceOrder[i] = int32_t(uint32_t(from[i]));
}

}  // namespace render3d
