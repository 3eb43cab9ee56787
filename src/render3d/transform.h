#pragma once
// The two mesh transforms, face visibility and the painter's order.
//
// Coordinates: x right, y down the screen, z away from the viewer. The screen centre is column
// 160, row 100; rows are scaled by 0.8 against columns. Conversions to integer take the nearest
// integer, ties to even (the processor's default rounding), and sums and products are evaluated
// in double precision, then stored as float32 where a field is float32.
#include <cstdint>

#include "render3d/int32_math.h"
#include "render3d/object3d.h"

namespace render3d {

// The effect transform. Projects the positions as they stand (w = z + viewDistance), then turns
// positions and normals in place by the matrix of (a, b, c), and refreshes each face's normalZ
// (object space, no perspective) and depth (mean z). The turn accumulates from call to call.
void rotateAndProject(Object3D& object, float a, float b, float c, float viewDistance, float projectionScale);

// The scene transform. Turns `source` (never changed) by the matrix of (a, b, c) into `work`, a
// second copy of the same mesh, projects it moved by (tx, ty, tz), and sets each face's normalZ
// (screen space, after perspective) and depth (sum of the turned z, untranslated).
void placeAndProject(const Object3D& source, Object3D& work, float a, float b, float c, float tx, float ty, float tz,
                     float projectionScale);

// Writes the indices of the faces with normalZ > 0, ascending, into faceOrder (faceCount
// entries) and returns their number.
int32_t collectVisibleFaces(const Object3D& object, int32_t* faceOrder);

// Orders the first `count` entries of faceOrder by depth, largest (farthest) first; equal
// depths by face index, the lower first; a depth that is not a number counts as the nearest.
// The same order from every compiler and library, in time linear in `count`.
void sortFacesFarToNear(const Object3D& object, int32_t* faceOrder, int32_t count);

}  // namespace render3d
