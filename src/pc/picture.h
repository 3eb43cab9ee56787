#pragma once
// What the display shows at a scan-out, as 8-bit RGB: the mode 13h screen through the DAC,
// the 640x480 hi-colour page at the VBE display start, or the text screen drawn with the
// character generator's glyphs, and the overscan border.
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "memory.h"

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

// A mode 13h scan-out as the machine holds it, a third of its picture's size. capturePicture
// in two halves, for a host whose show must not wait for the picture: the frame is copied
// where the show runs, and its picture made later, on another thread.
struct GraphicsFrame {
    std::array<uint8_t, kVgaFrameBytes> pixels{};
    WidenedPalette palette{};
    uint8_t borderIndex = 0;
    bool screenEnabled = true;
};

// False, leaving `frame` as it was, unless the machine shows mode 13h.
bool takeGraphicsFrame(const Machine& machine, GraphicsFrame& frame);
// The picture capturePicture gives for the machine `frame` was taken from.
void makePicture(const GraphicsFrame& frame, Picture& picture);

}  // namespace pc
