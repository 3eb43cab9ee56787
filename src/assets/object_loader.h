#pragma once
// The mesh reader. Object files are laid out as one mesh of the text .x format, but only by
// position: nine header lines, the vertices, the faces, then whatever follows the first
// capital N is taken as the normals section. A broken file prints its one line on standard
// output and ends the program with status 1.
#include "assets/object3d.h"

namespace assets {

// Fills `object` (its counts, and new vertex and face arrays) from `fileName`, with the
// load-time face values computed from the corners.
void loadObject(Object3D& object, const char* fileName);

}  // namespace assets
