#pragma once
// The 3D code works on the meshes the object reader builds, in its own terms.
#include "assets/object3d.h"

namespace render3d {

using assets::Face3D;
using assets::Object3D;
using assets::Vertex3D;

}  // namespace render3d
