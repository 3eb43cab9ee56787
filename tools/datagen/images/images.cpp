/*
 * Runs the five image-data generators one after another, handing each the same output directory to
 * write into.
 */
#include "images.h"

#include "meshes.h"
#include "paths.h"
#include "pictures.h"
#include "relief.h"
#include "textures.h"

namespace datagen {

void writeImageData(const std::filesystem::path& outDir)
{
    writePictures(outDir);
    writeTextures(outDir);
    writeReliefs(outDir);
    writeMeshes(outDir);
    writePaths(outDir);
}

}  // namespace datagen
