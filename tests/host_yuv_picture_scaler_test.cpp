// The video frame a display picture becomes: each source pixel keeps its colour at the middle
// of its enlarged square, the border around it has the overscan colour, black beyond, in wide,
// 4:3 and tall frames alike.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/capture/yuv_picture_scaler.h"
#include "host/common/frame_layout.h"
#include "pc/picture.h"

namespace {

TEST(YuvPictureScaler, PixelsKeepTheirColourInsideTheBorderWithBlackBeyond)
{
    // 8x4 pixels of distinct colours (more than a few grey levels apart in luma).
    pc::Picture picture;
    picture.width = 8;
    picture.height = 4;
    for (int i = 0; i < 32; ++i) {
        const uint8_t v = uint8_t(i * 8);
        picture.rgb.insert(picture.rgb.end(), {v, uint8_t(255 - v), uint8_t(v / 2)});
    }
    const uint8_t border[3] = {200, 40, 40};
    std::copy(border, border + 3, picture.border);
    const uint8_t borderY = host::toYuv(border).y;

    struct Size {
        int width, height;
    };
    for (const Size size : {Size{96, 72}, Size{192, 72}, Size{96, 160}}) {
        SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
        std::vector<uint8_t> y(size_t(size.width * size.height)), cb(y.size() / 4), cr(y.size() / 4);
        uint8_t* const planes[3] = {y.data(), cb.data(), cr.data()};
        const int linesizes[3] = {size.width, size.width / 2, size.width / 2};
        host::YuvPictureScaler scaler(size.width, size.height);
        scaler.scale(picture, planes, linesizes);

        const host::FrameLayout l = host::layoutFrame(size.width, size.height);
        const auto at = [&](int x, int yy) { return y[size_t(yy * size.width + x)]; };
        for (int sy = 0; sy < picture.height; ++sy)
            for (int sx = 0; sx < picture.width; ++sx) {
                const int x = l.x + (2 * sx + 1) * l.width / (2 * picture.width);
                const int yy = l.y + (2 * sy + 1) * l.height / (2 * picture.height);
                EXPECT_EQ(at(x, yy), host::toYuv(&picture.rgb[size_t(sy * 8 + sx) * 3]).y) << sx << "," << sy;
            }
        EXPECT_EQ(at(l.x - 1, l.y + l.height / 2), borderY) << "left of the picture";
        EXPECT_EQ(at(l.x + l.width / 2, l.y + l.height), borderY) << "below the picture";
        EXPECT_EQ(at(0, 0), host::kVideoBlack.y);
        EXPECT_EQ(at(size.width - 1, size.height - 1), host::kVideoBlack.y);
    }
}

}  // namespace
