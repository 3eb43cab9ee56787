#include "effects/logo.h"

#include "assets/raw_picture.h"
#include "display/frame.h"
#include "pc/bus.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace effects {

display::ScreenBuffer logoPicture{};
WaveTable logoWaves{};
display::ScreenBuffer displacementMap{};
std::array<int32_t, 4> logoPhase{};

namespace {
constexpr int32_t kWidth = display::kScreenWidth, kHeight = display::kScreenHeight;
}  // namespace

void buildLogoWaves()
{
    buildWaveTrack(logoWaves, 0, 0.02, 8192);
    buildWaveTrack(logoWaves, 1, 0.01, 8192);
    buildWaveTrack(logoWaves, 2, 0.006666666666666666, 8192);
    buildWaveTrack(logoWaves, 3, 0.005, 8192);
}

namespace {

// Columns `from`..311 of row y, pixel by pixel.
void refractPlain(const uint8_t* m, const uint8_t* picture, uint8_t* out, int32_t from)
{
    for (int32_t x = from; x < 312; ++x) {
        const int32_t dy = int32_t(m[x]) - int32_t(m[x + kWidth]);
        const int32_t dx = int32_t(m[x]) - int32_t(m[x + 1]);
        // Neighbouring map values differ by at most 6, so the read stays inside the picture.
        out[x] = picture[dy * kWidth + x + dx];
    }
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__)) && !defined(__EMSCRIPTEN__)
#define VEXALINE_WIDE_REFRACT 1

// Sixteen pixels a step: the offsets dy * kWidth + dx in 16-bit lanes (neighbours that differ by at
// most 6 give at most 6 * 321), the picture read one pixel at a time. Columns 0..303 go this way.
__attribute__((target("avx2"))) void refractWide(const uint8_t* m, const uint8_t* picture, uint8_t* out)
{
    const __m256i width = _mm256_set1_epi16(kWidth);
    for (int32_t x = 0; x < 304; x += 16) {
        const __m256i here = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(m + x)));
        const __m256i below = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(m + x + kWidth)));
        const __m256i right = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(m + x + 1)));
        const __m256i offset =
            _mm256_add_epi16(_mm256_mullo_epi16(_mm256_sub_epi16(here, below), width), _mm256_sub_epi16(here, right));
        alignas(32) int16_t at[16];
        _mm256_store_si256(reinterpret_cast<__m256i*>(at), offset);
        const uint8_t* p = picture + x;
        for (int32_t n = 0; n < 16; ++n) out[x + n] = p[n + at[n]];
    }
    refractPlain(m, picture, out, 304);
}

#endif

}  // namespace

void refractLogo(display::ScreenBuffer& target)
{
    const uint8_t* map = displacementMap.data();
    // faithful: the picture is read five columns to the right, so the logo sits five pixels left;
    // rows 0..9 and 190..199 and columns 312..319 are never written and keep colour 0.
    for (int32_t y = 10; y < 190; ++y) {
        const uint8_t* m = map + y * kWidth;
        uint8_t* out = target.data() + y * kWidth;
        const uint8_t* picture = logoPicture.data() + y * kWidth + 5;
#if VEXALINE_WIDE_REFRACT
        static const bool kWide = __builtin_cpu_supports("avx2");
        if (kWide) {
            refractWide(m, picture, out);
            continue;
        }
#endif
        refractPlain(m, picture, out, 0);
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
        columnTerms[c] = int32_t(logoWaves[size_t(kWidth - c + p[1])][1]) + logoWaves[size_t(kWidth - c + p[3])][3];
    uint8_t* out = displacementMap.data();
    for (int32_t r = 0; r < kHeight; ++r, out += kWidth) {
        const uint16_t rowTerms =
            uint16_t(logoWaves[size_t(kHeight - r + p[0])][0] + logoWaves[size_t(kHeight - r + p[2])][2]);
        for (int32_t c = 0; c < kWidth; ++c) out[c] = uint8_t(uint32_t(rowTerms + columnTerms[c]) >> 8);
    }
}

void runLogo()
{
    display::setVideoMode(0x13);
    assets::loadRawPicture(kLogoPictureFile, logoPicture.data(), logoPicture.size());
    assets::loadTextPalette(kLogoPaletteFile, display::fadeTargetPalette);
    buildLogoWaves();
    display::blankPalette();
    display::counterFrozen = 0;
    do {
        if (pc::comingPictureSeen()) refractLogo(display::screenBuffer);
        advanceLogoPhases();
        rebuildDisplacementMap();
        display::presentFrame();
    } while (display::frameCounter < kLogoFrames);
}

void resetLogoState()
{
    logoPicture = {};
    logoWaves = {};
    displacementMap = {};
    logoPhase = {};
}

}  // namespace effects
