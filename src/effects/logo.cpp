#include "effects/logo.h"

#include "assets/raw_picture.h"
#include "display/frame.h"

namespace effects {

std::array<uint8_t, 64000> logoPicture{};
WaveTable logoWaves{};
std::array<uint8_t, 64000> displacementMap{};
std::array<int32_t, 4> logoPhase{};

namespace {
constexpr int32_t kWidth = display::kScreenWidth;
constexpr int32_t kShownFrames = 500;
}  // namespace

void buildLogoWaves()
{
    buildWaveTrack(logoWaves, 0, 0.02, 8192);
    buildWaveTrack(logoWaves, 1, 0.01, 8192);
    buildWaveTrack(logoWaves, 2, 0.006666666666666666, 8192);
    buildWaveTrack(logoWaves, 3, 0.005, 8192);
}

void refractLogo(display::ScreenBuffer& target)
{
    const uint8_t* map = displacementMap.data();
    // faithful: the picture is read five columns to the right, so the logo sits five pixels left;
    // rows 0..9 and 190..199 and columns 312..319 are never written and keep colour 0.
    for (int32_t y = 10; y < 190; ++y) {
        const uint8_t* m = map + y * kWidth;
        uint8_t* out = target.data() + y * kWidth;
        const auto pixel = [&](int32_t x) -> uint32_t {
            const int32_t dy = int32_t(m[x]) - int32_t(m[x + kWidth]);
            const int32_t dx = int32_t(m[x]) - int32_t(m[x + 1]);
            // Neighbouring map values differ by at most 6, so the read stays inside the picture.
            return logoPicture[size_t((y + dy) * kWidth + (x + 5 + dx))];
        };
        for (int32_t x = 0; x < 312; x += 4)
            storeFourPixels(out + x, pixel(x), pixel(x + 1), pixel(x + 2), pixel(x + 3));
    }
}

void advanceLogoPhases()
{
    int32_t* p = logoPhase.data();
    p[0] += 1;
    if (p[0] > 100) p[0] -= 100;
    p[1] += 1;
    if (p[1] > 300) p[1] -= 300;
    p[2] -= 1;
    if (p[2] < 0) p[2] += 200;
    p[3] -= 1;
    if (p[3] < 0) p[3] += 400;
}

void rebuildDisplacementMap()
{
    const int32_t* p = logoPhase.data();
    // The two column waves are the same on every row: summed once a frame.
    int32_t columnTerms[kWidth];
    for (int32_t c = 0; c < kWidth; ++c)
        columnTerms[c] = int32_t(logoWaves[size_t(320 - c + p[1])][1]) + logoWaves[size_t(320 - c + p[3])][3];
    uint8_t* out = displacementMap.data();
    for (int32_t r = 0; r < 200; ++r, out += kWidth) {
        const uint16_t rowTerms = uint16_t(logoWaves[size_t(200 - r + p[0])][0] + logoWaves[size_t(200 - r + p[2])][2]);
        for (int32_t c = 0; c < kWidth; ++c) out[c] = uint8_t(uint32_t(rowTerms + columnTerms[c]) >> 8);
    }
}

void runLogo()
{
    display::setVideoMode(0x13);
    assets::loadRawPicture("data\\vexaline.raw", logoPicture.data(), logoPicture.size());
    assets::loadTextPalette("data\\vexaline.pal", display::fadeTargetPalette);
    buildLogoWaves();
    display::blankPalette();
    display::counterFrozen = 0;
    do {
        refractLogo(display::screenBuffer);
        advanceLogoPhases();
        rebuildDisplacementMap();
        display::presentFrame();
    } while (display::frameCounter < kShownFrames);
}

}  // namespace effects
