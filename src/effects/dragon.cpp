#include "effects/dragon.h"

#include "assets/raw_picture.h"
#include "display/frame.h"

namespace effects {

std::unique_ptr<uint8_t[]> dragonPicture;
display::Palette dragonPalette{};

void runDragon()
{
    display::framesLeft = kDragonHeldFrames;
    dragonPicture = std::make_unique<uint8_t[]>(kDragonPictureSize);
    assets::loadRawPicture(kDragonPictureFile, dragonPicture.get(), kDragonPictureSize);
    assets::loadTextPalette(kDragonPaletteFile, dragonPalette);
    display::setVideoMode(0x13);  // clears the last blob frame and restores the BIOS colours
    display::waitRetrace();
    display::writePalette(dragonPalette);
    // Both the first and the last view are shown: 101 copies straight from the picture.
    // faithful: rows 0..29 and 330..449 are read from the file but never shown.
    for (int32_t top = kDragonFirstTop; top >= kDragonLastTop; --top) {
        display::showScreenBuffer(dragonPicture.get() + top * display::kScreenWidth);
        display::waitRetrace();
    }
    do {
        display::waitRetrace();
        display::framesLeft = display::framesLeft - 1;
    } while (display::framesLeft != 0);
    dragonPicture.reset();
}

void resetDragonState()
{
    dragonPicture.reset();
    dragonPalette = {};
}

}  // namespace effects
