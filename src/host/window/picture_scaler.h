#pragma once
// The display's picture enlarged, nearest neighbour, into 32-bit pixels of any layout, for a
// window whose pixels are drawn by the processor. Each picture row is converted once and every
// output row that repeats it is a copy, so a frame costs about one write per output pixel.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "pc/picture.h"

namespace host {

// Where red, green and blue sit in a 32-bit pixel; `fixedBits` are set in every pixel (an
// opaque alpha, say).
struct PixelLayout {
    int redShift = 16, greenShift = 8, blueShift = 0;
    uint32_t fixedBits = 0;
    uint32_t pack(const uint8_t* rgb) const
    {
        return fixedBits | uint32_t(rgb[0]) << redShift | uint32_t(rgb[1]) << greenShift |
               uint32_t(rgb[2]) << blueShift;
    }
};

class PictureScaler {
public:
    // Output pixel (x, y) of width x height shows picture pixel (x * w / width, y * h / height).
    // `pixels` is the output's top left pixel; its rows are `pitch` bytes apart.
    void scale(const pc::Picture& picture, const PixelLayout& layout, uint8_t* pixels, size_t pitch, int width,
               int height);

private:
    std::vector<uint32_t> row_;  // one picture row, packed
    std::vector<int> columns_;   // the picture column of each output column
    int columnsFor_ = -1, columnsTo_ = -1;
};

}  // namespace host
