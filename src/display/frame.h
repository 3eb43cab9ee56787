#pragma once
// What every scene shares with the frame clock: the frame being drawn, the count of displayed
// frames and the fixed-length scenes' countdown, the logo's fade target, and the two steps
// each frame ends with. Static storage, zero at load; the counters and the fade target are
// shared with interrupt-time callbacks, each through single aligned loads and stores.
#include <cstdint>

#include "display/vga.h"

namespace display {

extern volatile int32_t frameCounter;
extern volatile int32_t counterFrozen;
extern volatile int32_t framesLeft;
extern ScreenBuffer screenBuffer;
extern Palette fadeTargetPalette;

// Waits for the start of a vertical retrace, then copies the screen buffer to the display.
void presentFrame();

// Whether a key is waiting, asked of DOS without reading it (so it stays waiting).
bool keyWaiting();

// Back to the state at program load, for a fresh run of the show in the same process.
void resetFrameState();

}  // namespace display
