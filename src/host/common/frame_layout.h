#pragma once
// Where the display's picture sits in an output of any size, as on a monitor: a 4:3 picture
// framed by the overscan colour, a fortieth of its height thick (at least 2 pixels), as large
// as fits and centred, with black beyond: bars at the sides of a wide output, above and below
// a tall one.
#include <array>

namespace host {

struct Rect {
    int x = 0, y = 0, width = 0, height = 0;
};

struct FrameLayout {
    int border = 0;
    int x = 0, y = 0, width = 0, height = 0;  // the picture

    Rect picture() const { return {x, y, width, height}; }
    // The picture with its border around it.
    Rect frame() const { return {x - border, y - border, width + 2 * border, height + 2 * border}; }
    // The border as four strips around the picture: top, bottom, left, right.
    std::array<Rect, 4> borderStrips() const;
    // The black beyond the frame in an output of outputWidth x outputHeight: above, below, left,
    // right. With the strips and the picture they cover every output pixel exactly once.
    std::array<Rect, 4> blackBars(int outputWidth, int outputHeight) const;
};

FrameLayout layoutFrame(int outputWidth, int outputHeight);

}  // namespace host
