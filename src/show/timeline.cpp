// The show's scenes in their order (scenes.h) and the glue between them: the mode switches
// before the first and the black-outs. The scenes pace and end themselves; only the logo is
// timed by the frame clock.
#include "display/vga.h"
#include "pc/bus.h"
#include "show.h"
#include "show/scenes.h"

namespace show {

void runTimeline()
{
    display::setVideoMode(0x13);
    display::setVideoMode(0x03);  // clears the start-up text
    for (const Scene& scene : scenes()) {
        if (scene.blackOutBefore) display::blankPalette();
        // The name is the trace's scene column while the scene plays.
        pc::announceScene(scene.id);
        scene.play(scene);
        pc::announceScene("");
    }
}

}  // namespace show
