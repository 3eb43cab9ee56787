#pragma once
// Show-wide state and the frame around the show. All of it is static storage, zero at load;
// the three counters and the border are shared with the frame clock's interrupt-time
// callbacks, each through single aligned loads and stores.
#include <cstdint>

#include "display/vga.h"
#include "music/midas.h"

namespace show {

extern volatile int32_t frameCounter;
extern volatile int32_t counterFrozen;
extern volatile int32_t framesLeft;
extern int32_t framePeriod;
extern music::Module musicModule;
extern int32_t musicResult;
extern volatile uint8_t borderState;
extern display::ScreenBuffer screenBuffer;
extern display::Palette fadeTargetPalette;

// The program's entry: start-up, the timeline, shut-down. Returns the exit status.
int showMain();
// Waits for the start of a vertical retrace, then copies the screen buffer to the display.
void presentFrame();
// The one way the program ends early: the music service is closed first when its timer
// runs, then the exit handlers run.
[[noreturn]] void endProgram(int status);

// Whether a key is waiting, asked of DOS without reading it (so it stays waiting).
bool keyWaiting();

// The frame clock's callbacks.
void retraceTick();
void musicSyncHandler(uint32_t value, uint32_t position, uint32_t row);

void runTimeline();

}  // namespace show
