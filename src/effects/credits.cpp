#include "effects/credits.h"

#include <algorithm>
#include <cmath>

#include "assets/raw_picture.h"
#include "display/frame.h"
#include "effects/wave_table.h"

namespace effects {

LightTable lightTable{};
display::Palette bumpPalette{};
int32_t creditIndex = 0;
int32_t creditTimer = 0;
float lightPointA = 50, lightPointB = 50;

std::unique_ptr<uint8_t[]> bumpBase;
std::unique_ptr<uint8_t[]> bumpHeights;
std::unique_ptr<int16_t[]> slopeX;
std::unique_ptr<int16_t[]> slopeY;
std::array<std::unique_ptr<uint8_t[]>, 3> creditPictures;

namespace {
constexpr int32_t kWidth = display::kScreenWidth;
constexpr int32_t kPictureWidth = 280, kPictureHeight = 120, kPictureSize = kPictureWidth * kPictureHeight;
constexpr int32_t kPictureTop = 40, kPictureLeft = 20;
constexpr int32_t kSlopeCount = 63360;  // every height pixel but the first and last rows
constexpr int32_t kFramesPerCredit = 150;

}  // namespace

void buildLightTable()
{
    for (int32_t r = 0; r < 256; ++r)
        for (int32_t c = 0; c < 256; ++c) {
            const int32_t squares = (2 * r - 256) * (2 * r - 256) + (2 * c - 256) * (2 * c - 256);
            const int32_t value = static_cast<int32_t>(256 - std::sqrt(double(squares)));
            if (value >= 0 && value <= 255) lightTable[size_t(r)][size_t(c)] = uint8_t(value);
        }
    lightTable[128][128] = 255;  // 256 at the centre does not fit in a byte
}

void buildBumpPalette()
{
    for (int i = 0; i < 256; ++i) {
        bumpPalette[size_t(3 * i)] = 0;
        bumpPalette[size_t(3 * i + 1)] = uint8_t(i >> 2);
        bumpPalette[size_t(3 * i + 2)] = uint8_t(i >> 2);
    }
}

void buildBumpHeights()
{
    uint8_t* h = bumpHeights.get();
    std::copy(bumpBase.get(), bumpBase.get() + 64000, h);
    const uint8_t* picture = creditPictures[size_t(creditIndex)].get();
    for (int32_t y = 0; y < kPictureHeight; ++y)
        for (int32_t x = 0; x < kPictureWidth; ++x) {
            uint8_t& height = h[(kPictureTop + y) * kWidth + kPictureLeft + x];
            height = uint8_t(std::min(int32_t(height) + int32_t(picture[y * kPictureWidth + x]), 255));
        }
    // faithful: entry k holds the differences around height pixel k + 320, the pixel one row
    // below the screen pixel that reads it.
    for (int32_t k = 0; k < kSlopeCount; ++k) {
        slopeX[size_t(k)] = int16_t((int32_t(h[k + 319]) - int32_t(h[k + 321])) >> 1);
        slopeY[size_t(k)] = int16_t((int32_t(h[k]) - int32_t(h[k + 640])) >> 1);
    }
    creditIndex = (creditIndex + 1) % 3;
}

void moveLight()
{
    const double s = turnSine(), c = turnCosine();
    const double a = lightPointA, b = lightPointB;
    lightPointA = float(a * c + b * s);
    lightPointB = float(b * c - a * s);
}

void lightRelief(display::ScreenBuffer& target)
{
    const int32_t rowBase = static_cast<int32_t>(lightPointB + 27);
    const int32_t columnBase = static_cast<int32_t>(lightPointA - 33 + 1);
    const int16_t* sx = slopeX.get();
    const int16_t* sy = slopeY.get();
    // faithful: row 0, rows 198 and 199 and columns 0 and 319 are never lit; they keep the
    // set-up's black.
    for (int32_t y = 1; y < 198; ++y)
        for (int32_t x = 1; x < 319; ++x) {
            const int32_t k = y * kWidth + x;
            const int32_t i = rowBase + (y - 1) + sy[k];
            const int32_t j = columnBase + (x - 1) + sx[k];
            // Slopes that push the lookup off the cone give black, never a read outside it.
            target[size_t(k)] = (uint32_t(i) < 256 && uint32_t(j) < 256) ? lightTable[size_t(i)][size_t(j)] : 0;
        }
}

void runCredits()
{
    display::screenBuffer.fill(0);
    bumpBase = std::make_unique<uint8_t[]>(64000);
    bumpHeights = std::make_unique<uint8_t[]>(64000);
    slopeX = std::make_unique<int16_t[]>(64000);
    slopeY = std::make_unique<int16_t[]>(64000);
    for (auto& picture : creditPictures) picture = std::make_unique<uint8_t[]>(kPictureSize);
    assets::loadRawPicture("data\\bump.raw", bumpBase.get(), 64000);
    assets::loadRawPicture("data\\b_coding.raw", creditPictures[0].get(), kPictureSize);
    assets::loadRawPicture("data\\b_music.raw", creditPictures[1].get(), kPictureSize);
    assets::loadRawPicture("data\\b_art.raw", creditPictures[2].get(), kPictureSize);
    buildLightTable();
    buildBumpPalette();
    buildBumpHeights();
    display::writePalette(bumpPalette);
    display::framesLeft = 900;
    do {
        moveLight();
        creditTimer += 1;
        if (creditTimer == kFramesPerCredit) {
            buildBumpHeights();
            creditTimer = 0;
        }
        lightRelief(display::screenBuffer);
        display::presentFrame();
        display::framesLeft = display::framesLeft - 1;
    } while (display::framesLeft != 0);
    display::screenBuffer.fill(0);
    display::blankPalette();
    bumpBase.reset();
    bumpHeights.reset();
    slopeX.reset();
    slopeY.reset();
    for (auto& picture : creditPictures) picture.reset();
}

}  // namespace effects
