#pragma once
// F12's pictures: the picture on screen, at the display's own size, as the next free
// vexaline-NNNN.png in the working folder. Earlier pictures, of this run or another, are kept.
#include <cstdint>

#include "pc/picture.h"

namespace host {

class Screenshots {
public:
    // `frame` is the picture's display frame; 0: the screen the program left at its end. What
    // became of it is said on standard error.
    void save(const pc::Picture& picture, int64_t frame);

private:
    int lastTried_ = 0;
};

}  // namespace host
