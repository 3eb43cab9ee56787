#pragma once
// The show's full pictures: the hi-colour title, the logo and the dragon; and the icon.
#include <cstdint>
#include <filesystem>
#include <vector>

#include "canvas.h"

namespace datagen {

std::vector<uint8_t> makeTitlePicture();  // 640x480, three bytes a pixel
IndexedPicture makeLogo();                // 320x200
IndexedPicture makeDragon();              // 320x450

// The programs' icon, drawn from the logo's ground and lettering: kIconSize square, RGBA.
inline constexpr int kIconSize = 256;
std::vector<uint8_t> makeIcon();

void writePictures(const std::filesystem::path& dir);

}  // namespace datagen
