#pragma once
// What the display shows at a scan-out, as 8-bit RGB: the mode 13h screen through the DAC,
// the 640x480 hi-colour page at the VBE display start, or the text screen drawn with the
// character generator's glyphs, and the overscan border.
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace pc {

class Machine;

struct Picture {
    uint16_t mode = 0;  // 0x03, 0x13, 0x111
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;  // width * height * 3, row-major, border excluded
    uint8_t borderIndex = 0;
    uint8_t border[3] = {0, 0, 0};
};

void capturePicture(const Machine& machine, Picture& picture);

// The DAC's 256 colours widened to 8 bits, each followed by a spare 0: one 4-byte copy a
// pixel, the next pixel overwriting the spare byte, rather than three.
using WidenedPalette = std::array<std::array<uint8_t, 4>, 256>;
void widenPalette(const Machine& machine, WidenedPalette& palette);

// The RGB of a mode 13h frame (320x200 palette indices) as capturePicture gives it; the
// picture's mode, size and border are the caller's.
void graphicsToRgb(const uint8_t* pixels, const WidenedPalette& palette, std::vector<uint8_t>& rgb);

// Every pixel in the border's colour, as a display with its screen off shows.
void fillWithBorder(Picture& picture);

// FNV-1a, 64 bits, over a byte string.
uint64_t fnv1a64(const uint8_t* data, size_t size);

}  // namespace pc
