// Where the picture, its border and the black sit in windows and videos of any size.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "host/common/frame_layout.h"

namespace {

struct LayoutCase {
    int width, height;
    int border;
    host::Rect picture;
};

// Worked by hand: border a fortieth of the largest 4:3 height (at least 2), then the largest
// 4:3 picture inside it.
constexpr LayoutCase kCases[] = {
    {1440, 1080, 27, {36, 27, 1368, 1026}},   // the video's default size
    {640, 480, 12, {16, 12, 608, 456}},       // 4:3 still leaves a little black at the sides
    {1920, 1080, 27, {276, 27, 1368, 1026}},  // wide: black bars left and right
    {1080, 1920, 20, {20, 570, 1040, 780}},   // tall: black bars above and below
    {20, 480, 2, {2, 234, 16, 12}},           // the border follows the picture, not the output
    {1000, 300, 7, {309, 7, 381, 286}},
    {40, 30, 2, {3, 2, 34, 26}},  // the border never thins below 2 pixels
    {80, 79, 2, {2, 11, 76, 57}},
    {3, 3, 1, {1, 1, 1, 1}},  // a few pixels still hold a pixel of picture
};

TEST(FrameLayout, BorderAndPictureForOutputsOfEveryShape)
{
    for (const LayoutCase& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
        const host::FrameLayout l = host::layoutFrame(c.width, c.height);
        EXPECT_EQ(l.border, c.border);
        EXPECT_EQ(l.x, c.picture.x);
        EXPECT_EQ(l.y, c.picture.y);
        EXPECT_EQ(l.width, c.picture.width);
        EXPECT_EQ(l.height, c.picture.height);
    }
}

// The window fills the picture, the four border strips and the four black bars: together they
// must cover every pixel of the output once, the strips exactly `border` thick.
TEST(FrameLayout, PictureStripsAndBarsCoverTheOutputOnce)
{
    for (int w : {1, 3, 20, 41, 320, 640, 799, 1440, 1920})
        for (int h : {1, 4, 20, 37, 200, 480, 1080, 1201}) {
            SCOPED_TRACE(testing::Message() << w << "x" << h);
            const host::FrameLayout l = host::layoutFrame(w, h);
            std::vector<int> covered(size_t(w) * size_t(h));
            const auto paint = [&](const host::Rect& r) {
                ASSERT_GE(r.width, 0);
                ASSERT_GE(r.height, 0);
                for (int y = r.y; y < r.y + r.height; ++y)
                    for (int x = r.x; x < r.x + r.width; ++x) {
                        ASSERT_TRUE(x >= 0 && x < w && y >= 0 && y < h) << x << "," << y;
                        ++covered[size_t(y) * size_t(w) + size_t(x)];
                    }
            };
            paint(l.picture());
            for (const host::Rect& r : l.borderStrips()) paint(r);
            for (const host::Rect& r : l.blackBars(w, h)) paint(r);
            for (size_t i = 0; i < covered.size(); ++i)
                ASSERT_EQ(covered[i], 1) << "pixel " << i % size_t(w) << "," << i / size_t(w);

            const auto strips = l.borderStrips();
            EXPECT_EQ(strips[0].height, l.border);
            EXPECT_EQ(strips[1].height, l.border);
            EXPECT_EQ(strips[2].width, l.border);
            EXPECT_EQ(strips[3].width, l.border);
            // As large as fits: one more pixel of 4:3 picture would push the frame outside.
            const host::Rect f = l.frame();
            EXPECT_TRUE(f.width + 2 > w || f.height + 2 > h);
            EXPECT_LE(std::abs(l.width * 3 - l.height * 4), 4);
            EXPECT_LE(std::abs((w - f.x - f.width) - f.x), 1);  // centred
            EXPECT_LE(std::abs((h - f.y - f.height) - f.y), 1);
        }
}

}  // namespace
