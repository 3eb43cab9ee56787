#pragma once
// The plasma: four moving cosine waves summed per pixel, plus a colour shift that grows by one
// per row and per frame, through a palette that closes on itself.
#include <array>
#include <cstdint>

#include "display/vga.h"
#include "effects/wave_table.h"

namespace effects {

inline constexpr int32_t kPlasmaFrames = 500;

extern WaveTable plasmaWaves;
extern display::Palette plasmaPalette;
extern std::array<int32_t, 4> plasmaPhase;
extern int32_t colourShift;

void buildPlasmaWaves();
void buildPlasmaPalette();
// Moves the four phases one frame on, each wrapped into its range.
void advancePlasmaPhases();
// Draws one frame into `target` with colour shift `shift`.
void drawPlasma(display::ScreenBuffer& target, int32_t shift);

// The scene: kPlasmaFrames frames, each shown at a retrace.
void runPlasma();

// Back to the state at program load, for a fresh run of the show in the same process.
void resetPlasmaState();

}  // namespace effects
