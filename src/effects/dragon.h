#pragma once
// The dragon: a picture taller than the screen, climbed one row per display frame from the view
// at row 130 to the view at row 30, then held.
#include <cstdint>
#include <memory>

#include "display/vga.h"

namespace effects {

inline constexpr const char* kDragonPictureFile = "data\\dragon.raw";
inline constexpr const char* kDragonPaletteFile = "data\\dragon.pal";
constexpr int32_t kDragonPictureSize = display::kScreenWidth * 450;
constexpr int32_t kDragonFirstTop = 130, kDragonLastTop = 30;
constexpr int32_t kDragonHeldFrames = 60;
// The mode set's empty screen, then one frame per view, then the held ones.
constexpr int32_t kDragonFrames = 1 + (kDragonFirstTop - kDragonLastTop + 1) + kDragonHeldFrames;

extern std::unique_ptr<uint8_t[]> dragonPicture;  // alive during the scene only
extern display::Palette dragonPalette;

// The scene: 101 views and kDragonHeldFrames held frames, one retrace wait each.
void runDragon();

// Back to the state at program load, for a fresh run of the show in the same process.
void resetDragonState();

}  // namespace effects
