#pragma once
// The credits: a relief (a base height map with one of three credit pictures added) lit by a
// circling spot light, each pixel's brightness read from a light cone at a position pushed by
// the relief's local slope.
#include <array>
#include <cstdint>
#include <memory>

#include "display/vga.h"

namespace effects {

inline constexpr const char* kReliefFile = "data\\bump.raw";
inline constexpr const char* kCreditFiles[] = {"data\\b_coding.raw", "data\\b_music.raw", "data\\b_art.raw"};
inline constexpr int32_t kCreditsFrames = 900;

using LightTable = std::array<std::array<uint8_t, 256>, 256>;  // [vertical][horizontal]

extern LightTable lightTable;
extern display::Palette bumpPalette;
extern int32_t creditIndex;  // 0..2, the picture buildBumpHeights adds next
extern int32_t creditTimer;
extern float lightPointA, lightPointB;

// The scene's working buffers, alive from its set-up to its tear-down.
// One entry per screen pixel each; of the slopes, all but the last two rows' are used.
extern std::unique_ptr<uint8_t[]> bumpBase;     // heights
extern std::unique_ptr<uint8_t[]> bumpHeights;  // heights
extern std::unique_ptr<int16_t[]> slopeX;
extern std::unique_ptr<int16_t[]> slopeY;
extern std::array<std::unique_ptr<uint8_t[]>, 3> creditPictures;  // 280x120 heights each

void buildLightTable();
void buildBumpPalette();
// bumpHeights = bumpBase plus the current credit picture, and its slopes; then the next picture.
void buildBumpHeights();
void moveLight();
// Rows 1..197, columns 1..318 of `target`, lit from the light's current position.
void lightRelief(display::ScreenBuffer& target);
// Whether lightRelief takes sixteen pixels a step (same bytes): on where the processor can.
// Tests turn it off to compare.
extern bool wideLight;

// Makes the working buffers (zeroed).
void makeCreditBuffers();
// Makes the working buffers, reads the relief and the credit pictures, and builds the light
// table, the palette and the first picture's heights.
void setUpCredits();
// The scene: kCreditsFrames frames, each shown at a retrace.
void runCredits();

// Back to the state at program load, for a fresh run of the show in the same process.
void resetCreditsState();

}  // namespace effects
