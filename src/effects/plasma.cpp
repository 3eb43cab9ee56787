#include "effects/plasma.h"

#include "display/frame.h"
#include "pc/bus.h"

namespace effects {

WaveTable plasmaWaves{};
display::Palette plasmaPalette{};
std::array<int32_t, 4> plasmaPhase{};
int32_t colourShift = 0;

namespace {
constexpr int32_t kWidth = display::kScreenWidth, kHeight = display::kScreenHeight;
}  // namespace

void buildPlasmaWaves()
{
    buildWaveTrack(plasmaWaves, 0, 0.006666666666666666, 8192);
    buildWaveTrack(plasmaWaves, 1, 0.004, 8192);
    buildWaveTrack(plasmaWaves, 2, 0.005, 8192);
    // The lower offset keeps the sum of all four below 65536.
    buildWaveTrack(plasmaWaves, 3, 0.003333333333333333, 8160);
}

void buildPlasmaPalette()
{
    const auto set = [](int entry, int red, int green, int blue) {
        plasmaPalette[size_t(3 * entry)] = uint8_t(red);
        plasmaPalette[size_t(3 * entry + 1)] = uint8_t(green);
        plasmaPalette[size_t(3 * entry + 2)] = uint8_t(blue);
    };
    // Four ramps that join without a step, so colour indices can wrap modulo 256.
    for (int m = 0; m < 64; ++m) {
        set(m, m, 63 - m, m);
        set(64 + m, 63 - m, m, 63);
        set(128 + m, 0, 63 - m, 63);
        set(192 + m, 0, m, 63 - m);
    }
    set(0, 0, 0, 0);
}

void advancePlasmaPhases()
{
    int32_t* p = plasmaPhase.data();
    p[0] += 1;
    if (p[0] > 300) p[0] -= 300;
    p[1] -= 2;
    if (p[1] < 0) p[1] += 500;
    p[2] += 2;
    if (p[2] > 400) p[2] -= 400;
    p[3] -= 1;
    if (p[3] < 0) p[3] += 600;
}

void drawPlasma(display::ScreenBuffer& target, int32_t shift)
{
    const int32_t* p = plasmaPhase.data();
    // The two column waves are the same on every row: summed once a frame.
    int32_t columnTerms[kWidth];
    for (int32_t x = 0; x < kWidth; ++x)
        columnTerms[x] = int32_t(plasmaWaves[size_t(kWidth - x + p[2])][2]) + plasmaWaves[size_t(kWidth - x + p[3])][3];
    uint8_t* out = target.data();
    for (int32_t y = 0; y < kHeight; ++y, out += kWidth) {
        const int16_t rowTerms =
            int16_t(plasmaWaves[size_t(kHeight - y + p[0])][0] + plasmaWaves[size_t(kHeight - y + p[1])][1]);
        const int32_t base = shift + y;
        for (int32_t x = 0; x < kWidth; ++x)
            out[x] = uint8_t((((rowTerms + columnTerms[x]) >> 8) + base) & 254) + 1;  // odd colours only
    }
}

void runPlasma()
{
    buildPlasmaWaves();
    buildPlasmaPalette();
    display::writePalette(plasmaPalette);
    display::framesLeft = kPlasmaFrames;
    do {
        advancePlasmaPhases();
        const int32_t shift = colourShift;
        colourShift += 1;
        if (pc::comingPictureSeen()) drawPlasma(display::screenBuffer, shift);
        display::presentFrame();
        display::framesLeft = display::framesLeft - 1;
    } while (display::framesLeft != 0);
    // faithful: the DAC keeps the plasma's colours; the next scene loads its own over the last frame.
    display::screenBuffer.fill(0);
}

void resetPlasmaState()
{
    plasmaWaves = {};
    plasmaPalette = {};
    plasmaPhase = {};
    colourShift = 0;
}

}  // namespace effects
