/*
 * Holds the shared frame state, shows the finished screen buffer, polls DOS for a key and zeroes
 * that state for a new run.
 */
#include "display/frame.h"

#include "pc/bus.h"

namespace display {

volatile int32_t frameCounter = 0;
volatile int32_t counterFrozen = 0;
volatile int32_t framesLeft = 0;
ScreenBuffer screenBuffer{};
Palette fadeTargetPalette{};

void presentFrame()
{
    waitRetrace();
    showScreenBuffer(screenBuffer.data());
}

bool keyWaiting()
{
    pc::Regs r;
    r.eax = 0x0B00;  // DOS: character available? The key stays unread.
    pc::int86(0x21, r);
    // AL is 0 when no key waits, FFh otherwise.
    return r.al() != 0;
}

void resetFrameState()
{
    frameCounter = 0;
    counterFrozen = 0;
    framesLeft = 0;
    screenBuffer = {};
    fadeTargetPalette = {};
}

}  // namespace display
