#pragma once
#include <filesystem>

namespace datagen {
// Pictures, palettes, meshes and flight paths.
void writeImageData(const std::filesystem::path& outDir);
}  // namespace datagen
