#pragma once
// What the display shows at a scan-out, as 8-bit RGB: the mode 13h screen through the DAC,
// the 640x480 hi-colour page at the VBE display start, or the text screen drawn with the
// character generator's glyphs, and the overscan border.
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

// FNV-1a, 64 bits, over a byte string.
uint64_t fnv1a64(const uint8_t* data, size_t size);

}  // namespace pc
