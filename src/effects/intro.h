#pragma once
// The show's first scene: a still 640x480 picture in 65536 colours, put up in VESA mode 111h
// and left there while the wormhole's tables are computed. No frame loop of its own.
#include <cstdint>

namespace effects {

inline constexpr const char* kIntroPictureFile = "data\\intropic.raw";

// An 8-bit red, green, blue pixel as 5:6:5; the low bits are dropped, no rounding, no dither.
constexpr uint16_t toHiColour(uint8_t red, uint8_t green, uint8_t blue)
{
    return uint16_t((red >> 3) << 11 | (green >> 2) << 5 | blue >> 3);
}

// Loads kIntroPictureFile, converts it, sets up the hi-colour screen and shows the picture on
// page 0 from the next retrace on. A missing picture or a VESA failure ends the program.
void showIntroPicture();
// Frees the two picture buffers; the picture stays on screen until the next mode set.
void releaseIntroPicture();

// Back to the state at program load, for a fresh run of the show in the same process.
void resetIntroState();

}  // namespace effects
