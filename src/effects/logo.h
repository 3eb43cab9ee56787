#pragma once
// The logo, refracted through a moving displacement map built from four cosine waves. The frame
// clock fades it in and out and ends it at kLogoFrames; the scene itself never touches the DAC.
#include <array>
#include <cstdint>

#include "display/vga.h"
#include "effects/wave_table.h"

namespace effects {

inline constexpr const char* kLogoPictureFile = "data\\vexaline.raw";
inline constexpr const char* kLogoPaletteFile = "data\\vexaline.pal";
// The frame clock's count at which the scene ends.
inline constexpr int32_t kLogoFrames = 500;

extern display::ScreenBuffer logoPicture;
extern WaveTable logoWaves;
extern display::ScreenBuffer displacementMap;
extern std::array<int32_t, 4> logoPhase;

void buildLogoWaves();
// Rows 10..189, columns 0..311 of `target` from the logo, displaced by the map's local slope.
void refractLogo(display::ScreenBuffer& target);
void advanceLogoPhases();
void rebuildDisplacementMap();

// The scene: set-up, then frames until the frame clock reaches kLogoFrames.
void runLogo();

// Back to the state at program load, for a fresh run of the show in the same process.
void resetLogoState();

}  // namespace effects
