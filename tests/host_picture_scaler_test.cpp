// The window's enlargement of the picture: every output pixel is its nearest picture pixel, in
// the window's pixel layout, and nothing outside the output rectangle is touched.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "host/window/picture_scaler.h"

namespace {

// A picture whose every pixel has a colour of its own.
pc::Picture numbered(int width, int height)
{
    pc::Picture p;
    p.width = width;
    p.height = height;
    p.rgb.resize(size_t(width) * size_t(height) * 3);
    for (int i = 0; i < width * height; ++i) {
        p.rgb[size_t(i) * 3] = uint8_t(i);
        p.rgb[size_t(i) * 3 + 1] = uint8_t(i * 7 + 1);
        p.rgb[size_t(i) * 3 + 2] = uint8_t(255 - i);
    }
    return p;
}

TEST(PictureScaler, EveryOutputPixelIsItsNearestPicturePixelAndThePaddingIsLeftAlone)
{
    struct Case {
        int pictureWidth, pictureHeight, width, height;
    };
    // Whole multiples, uneven enlargements (rows and columns repeated 1 or 2 times), the
    // picture at its own size (the GPU's texture), and a reduction.
    const Case cases[] = {{4, 3, 8, 6}, {4, 3, 9, 7}, {5, 2, 13, 5}, {320, 200, 973, 730}, {6, 4, 6, 4}, {6, 4, 4, 3}};
    // Two layouts: the usual XRGB, and one with blue on top and a fixed alpha.
    const host::PixelLayout layouts[] = {{}, {0, 8, 16, 0xFF000000u}};
    for (const Case& c : cases)
        for (const host::PixelLayout& layout : layouts) {
            SCOPED_TRACE(testing::Message() << c.pictureWidth << "x" << c.pictureHeight << " to " << c.width << "x"
                                            << c.height << ", red at bit " << layout.redShift);
            const pc::Picture p = numbered(c.pictureWidth, c.pictureHeight);
            const int stride = c.width + 3;  // pixels per output row, padding included
            constexpr uint32_t kPadding = 0x12345678u;
            std::vector<uint32_t> out(size_t(stride) * size_t(c.height + 1), kPadding);
            host::PictureScaler scaler;
            // Twice: the second run reuses what the first one worked out.
            for (int run = 0; run < 2; ++run)
                scaler.scale(p, layout, reinterpret_cast<uint8_t*>(out.data()), size_t(stride) * 4, c.width, c.height);
            int wrong = 0;
            for (int y = 0; y <= c.height; ++y)
                for (int x = 0; x < stride; ++x) {
                    uint32_t expected = kPadding;
                    if (x < c.width && y < c.height) {
                        const int sx = x * c.pictureWidth / c.width, sy = y * c.pictureHeight / c.height;
                        expected = layout.pack(&p.rgb[(size_t(sy) * size_t(c.pictureWidth) + size_t(sx)) * 3]);
                    }
                    if (out[size_t(y) * size_t(stride) + size_t(x)] != expected && ++wrong <= 3)
                        ADD_FAILURE() << "pixel " << x << "," << y;
                }
            EXPECT_EQ(wrong, 0);
        }
}

}  // namespace
