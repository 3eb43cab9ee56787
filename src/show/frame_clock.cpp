// The frame clock: counts displayed frames, turns a waiting key into the end of the logo, and
// runs the logo's fades at one step per displayed frame, whatever the drawing speed.
#include "show.h"

namespace show {

namespace {
constexpr int32_t kFadeInFirst = 4, kFadeInLast = 69;
constexpr int32_t kFadeOutFirst = 431, kFadeOutLast = 499;
constexpr int32_t kKeySkip = 1000000;  // outside both fade windows
constexpr uint32_t kBorderSync = 66;
}  // namespace

void retraceTick()
{
    using display::frameCounter;
    if (display::counterFrozen == 0) frameCounter = frameCounter + 1;
    if (display::keyWaiting()) frameCounter = kKeySkip;
    const int32_t n = frameCounter;
    if (n >= kFadeInFirst && n <= kFadeInLast)
        display::fadeInStep(display::fadeTargetPalette);
    else if (n >= kFadeOutFirst && n <= kFadeOutLast)
        display::fadeOutStep();
}

void musicSyncHandler(uint32_t value, uint32_t /*position*/, uint32_t /*row*/)
{
    if (value != kBorderSync) return;
    borderState = borderState ^ 1;
    display::setBorderColour(borderState);
}

}  // namespace show
