#pragma once
// The triangle mesh in memory, as the object reader builds it and the 3D code turns and draws it. Coordinates: x right, y down the screen, z away from the viewer;
// every position, normal and face value is a 32-bit float.
#include <cstdint>
#include <memory>

namespace assets {

struct Vertex3D {
    float x = 0, y = 0, z = 0;
    float nx = 0, ny = 0, nz = 0;  // unit normal, each component within -1..1
    int32_t screenX = 0;           // 24.8 fixed point: column * 256
    int32_t screenY = 0;           // whole row
};

struct Face3D {
    int32_t vertex0 = 0, vertex1 = 0, vertex2 = 0;
    float normalX = 0, normalY = 0;  // computed at load; no renderer reads them
    float normalZ = 0;               // the face is drawn when > 0
    float depth = 0;                 // sort key: the larger, the farther
};

// The creator owns the record; the loader allocates the two arrays, released with the record.
struct Object3D {
    int32_t vertexCount = 0;
    int32_t faceCount = 0;
    std::unique_ptr<Vertex3D[]> vertices;
    std::unique_ptr<Face3D[]> faces;
};

}  // namespace assets
