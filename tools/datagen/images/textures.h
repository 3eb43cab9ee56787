#pragma once
// 256x256 textures with their palettes: the tunnel wall and the four environment maps.
#include <filesystem>

#include "canvas.h"

namespace datagen {

// Environment maps are read as a disc of radius 120 texels around texel (127, 127).
inline constexpr double kDiscCentre = 127.0;
inline constexpr double kDiscRadius = 120.0;

IndexedPicture makeWormholeTexture();
IndexedPicture makeColourBlobMap();
IndexedPicture makeChromeMap();
IndexedPicture makeFlareMap();
IndexedPicture makeFractalMap();

void writeTextures(const std::filesystem::path& dir);

}  // namespace datagen
