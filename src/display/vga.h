#pragma once
// Mode 13h and the VGA DAC: mode sets, the retrace wait, whole-frame copies and the palette.
// There is no shadow copy of the colours: the DAC itself is the current palette.
#include <array>
#include <cstddef>
#include <cstdint>

#include "pc/memory.h"

namespace display {

// 256 entries of red, green, blue, each a 6-bit DAC value; entry i at bytes 3i..3i+2.
using Palette = std::array<uint8_t, 768>;
// Mode 13h's picture: palette indices, row-major, pixel (x, y) at byte y * kScreenWidth + x.
inline constexpr int32_t kScreenWidth = pc::kVgaFrameWidth, kScreenHeight = pc::kVgaFrameHeight;
inline constexpr size_t kScreenBytes = pc::kVgaFrameBytes;
using ScreenBuffer = std::array<uint8_t, kScreenBytes>;

void setVideoMode(uint8_t mode);
void waitRetrace();
void showScreenBuffer(const uint8_t* source);
void setDacEntry(uint8_t index, uint8_t red, uint8_t green, uint8_t blue);
void readDacEntry(uint8_t index, uint8_t& red, uint8_t& green, uint8_t& blue);
void writePalette(const Palette& palette);
void blankPalette();
void fadeInStep(const Palette& target);
void fadeOutStep();
// Sets the overscan colour through the attribute controller.
void setBorderColour(uint8_t colour);

}  // namespace display
