#include "frame_layout.h"

#include <algorithm>

namespace host {

FrameLayout layoutFrame(int w, int h)
{
    FrameLayout l;
    // A fortieth of the height of the largest 4:3 area, so that a tall output is framed in the
    // same proportion as a wide one; an output of a few pixels keeps a pixel for the picture.
    const int fit = std::min(h, w * 3 / 4);
    l.border = std::min(std::max(2, fit / 40), std::max(0, (std::min(w, h) - 1) / 2));
    l.width = std::max(1, w - 2 * l.border);
    l.height = std::max(1, h - 2 * l.border);
    if (l.width * 3 > l.height * 4)
        l.width = std::max(1, l.height * 4 / 3);
    else
        l.height = std::max(1, l.width * 3 / 4);
    l.x = (w - l.width) / 2;
    l.y = (h - l.height) / 2;
    return l;
}

std::array<Rect, 4> FrameLayout::borderStrips() const
{
    const Rect f = frame();
    return {{
        {f.x, f.y, f.width, border},
        {f.x, y + height, f.width, border},
        {f.x, y, border, height},
        {x + width, y, border, height},
    }};
}

std::array<Rect, 4> FrameLayout::blackBars(int w, int h) const
{
    const Rect f = frame();
    return {{
        {0, 0, w, f.y},
        {0, f.y + f.height, w, h - f.y - f.height},
        {0, f.y, f.x, f.height},
        {f.x + f.width, f.y, w - f.x - f.width, f.height},
    }};
}

}  // namespace host
