#pragma once
// The show's full pictures: the hi-colour title, the logo and the dragon.
#include <cstdint>
#include <filesystem>
#include <vector>

#include "canvas.h"

namespace datagen {

std::vector<std::uint8_t> makeTitlePicture();  // 640x480, three bytes a pixel
IndexedPicture makeLogo();                    // 320x200
IndexedPicture makeDragon();                  // 320x450

void writePictures(const std::filesystem::path& dir);

}  // namespace datagen
