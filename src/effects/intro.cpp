// Set-up and tear-down only: the picture is read and converted while the screen is still in
// text mode, then the mode is set, the picture copied to page 0 and that page shown.
#include "intro.h"

#include <cstddef>
#include <memory>

#include "assets/raw_picture.h"
#include "display/vesa.h"
#include "pc/bus.h"

namespace effects {

namespace {

constexpr size_t kPixels = 640 * 480;
constexpr size_t kRgbBytes = kPixels * 3;  // red, green, blue, rows from the top

// Both zeroed at allocation, so the part of a short file's picture that the file does not
// reach is black rather than whatever the heap held.
std::unique_ptr<uint8_t[]> introRgb;
std::unique_ptr<uint16_t[]> introHiColour;

}  // namespace

void showIntroPicture()
{
    introRgb = std::make_unique<uint8_t[]>(kRgbBytes);
    introHiColour = std::make_unique<uint16_t[]>(kPixels);
    assets::loadRawPicture(kIntroPictureFile, introRgb.get(), kRgbBytes);
    const uint8_t* rgb = introRgb.get();
    uint16_t* out = introHiColour.get();
    for (size_t p = 0; p < kPixels; ++p, rgb += 3) out[p] = toHiColour(rgb[0], rgb[1], rgb[2]);

    // faithful: the 5:6:5 layout is assumed; the mode's colour field positions are not read.
    display::setUpHiColourScreen();
    // Page and picture both have 1280-byte rows, so the picture is one contiguous block.
    // faithful: the mode set already shows page 0, so the copy lands on the visible page and
    // the flip then sets the display start to that same page.
    pc::copyToLinear(display::drawPage, introHiColour.get(), kPixels * sizeof(uint16_t));
    display::flipPage();
}

void releaseIntroPicture()
{
    introRgb.reset();
    introHiColour.reset();
}

void resetIntroState()
{
    introRgb.reset();
    introHiColour.reset();
}

}  // namespace effects
