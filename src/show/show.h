#pragma once
// The show's own state and the frame around it: start-up, the frame clock's callbacks, the
// timeline. All of it is static storage, zero at load; the border is shared with the music's
// sync callback through single aligned loads and stores. The state the scenes share with the
// frame clock is the display's (display/frame.h).
#include <cstdint>

#include "display/frame.h"
#include "music/midas.h"

namespace show {

// The music that plays through every scene.
inline constexpr const char* kMusicFile = "data\\veriviva.xm";

extern int32_t framePeriod;
extern music::Module musicModule;
extern int32_t musicResult;
extern volatile uint8_t borderState;

// Everything the show keeps in static storage, and the music service, back to their state at
// program load: a process that runs the show again starts it afresh, as DOS loading it would.
// The machine of the run before must be done with (its exit handlers run).
void resetProgramState();
// The program's entry: start-up, the timeline, shut-down. Returns the exit status.
int showMain();
// The frame clock's callbacks.
void retraceTick();
void musicSyncHandler(uint32_t value, uint32_t position, uint32_t row);

void runTimeline();

}  // namespace show
