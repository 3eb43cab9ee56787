#include "effects/credits.h"

#include <algorithm>
#include <cmath>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "assets/raw_picture.h"
#include "display/frame.h"
#include "effects/wave_table.h"
#include "pc/bus.h"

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
            const int32_t value = int32_t(256 - std::sqrt(double(squares)));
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
    std::copy(bumpBase.get(), bumpBase.get() + display::kScreenBytes, h);
    const uint8_t* picture = creditPictures[size_t(creditIndex)].get();
    for (int32_t y = 0; y < kPictureHeight; ++y)
        for (int32_t x = 0; x < kPictureWidth; ++x) {
            uint8_t& height = h[(kPictureTop + y) * kWidth + kPictureLeft + x];
            height = uint8_t(std::min(int32_t(height) + int32_t(picture[y * kPictureWidth + x]), 255));
        }
    // faithful: entry k holds the differences around height pixel k + kWidth, the pixel one row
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

namespace {

// Rows 1..197 from column `x` on to column 318, pixel by pixel; `lit` is where row 1 begins.
void lightPlain(uint8_t* lit, const int16_t* sx, const int16_t* sy, int32_t rowBase, int32_t columnBase, int32_t x)
{
    for (int32_t y = 1; y < 198; ++y)
        for (int32_t c = x; c < 319; ++c) {
            const int32_t k = y * kWidth + c;
            const int32_t i = rowBase + (y - 1) + sy[k];
            const int32_t j = columnBase + (c - 1) + sx[k];
            // Slopes that push the lookup off the cone give black, never a read outside it.
            lit[k - kWidth] = (uint32_t(i | j) < 256) ? lightTable[size_t(i)][size_t(j)] : 0;
        }
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__)) && !defined(__EMSCRIPTEN__)
#define VEXALINE_WIDE_LIGHT 1

// Sixteen pixels a step: the cone positions and whether they fall on it in 16-bit lanes, the
// slope added with saturation, so that a position beyond 16 bits stays off the cone as it is;
// the cone read one pixel at a time, black blended in after.
// Columns 1..304 go this way, 305..318 the plain way.
__attribute__((target("avx2"))) void lightWide(uint8_t* lit, const int16_t* sx, const int16_t* sy, int32_t rowBase,
                                               int32_t columnBase)
{
    const uint8_t* cone = lightTable[0].data();
    const __m256i step = _mm256_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    const __m256i offCone = _mm256_set1_epi16(int16_t(0xFF00));
    for (int32_t y = 1; y < 198; ++y) {
        const __m256i row = _mm256_set1_epi16(int16_t(rowBase + (y - 1)));
        for (int32_t x = 1; x < 305; x += 16) {
            const int32_t k = y * kWidth + x;
            const __m256i column = _mm256_add_epi16(_mm256_set1_epi16(int16_t(columnBase + (x - 1))), step);
            const __m256i i = _mm256_adds_epi16(row, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(sy + k)));
            const __m256i j = _mm256_adds_epi16(column, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(sx + k)));
            const __m256i off =
                _mm256_cmpeq_epi16(_mm256_and_si256(_mm256_or_si256(i, j), offCone), _mm256_setzero_si256());
            const __m256i at = _mm256_or_si256(_mm256_slli_epi16(i, 8), _mm256_and_si256(j, _mm256_set1_epi16(0xFF)));
            alignas(32) uint16_t index[16];
            _mm256_store_si256(reinterpret_cast<__m256i*>(index), at);
            alignas(16) uint8_t value[16];
            for (int32_t n = 0; n < 16; ++n) value[n] = cone[index[n]];
            // `off` holds all ones where the position is on the cone.
            const __m128i on = _mm_packs_epi16(_mm256_castsi256_si128(off), _mm256_extracti128_si256(off, 1));
            const __m128i shown = _mm_and_si128(_mm_load_si128(reinterpret_cast<const __m128i*>(value)), on);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(lit + k - kWidth), shown);
        }
    }
    lightPlain(lit, sx, sy, rowBase, columnBase, 305);
}

#endif

}  // namespace

bool wideLight =
#if VEXALINE_WIDE_LIGHT
    __builtin_cpu_supports("avx2");
#else
    false;
#endif

void lightRelief(display::ScreenBuffer& target)
{
    const int32_t rowBase = int32_t(lightPointB + 27);
    const int32_t columnBase = int32_t(lightPointA - 33 + 1);
    // faithful: row 0, rows 198 and 199 and columns 0 and 319 are never lit; they keep the
    // set-up's black.
    uint8_t* lit = target.data() + kWidth;
#if VEXALINE_WIDE_LIGHT
    // The light never strays this far; beyond it the 16-bit lanes could not hold the positions.
    const bool near = rowBase > -8000 && rowBase < 8000 && columnBase > -8000 && columnBase < 8000;
    if (wideLight && near) return lightWide(lit, slopeX.get(), slopeY.get(), rowBase, columnBase);
#endif
    lightPlain(lit, slopeX.get(), slopeY.get(), rowBase, columnBase, 1);
}

void makeCreditBuffers()
{
    bumpBase = std::make_unique<uint8_t[]>(display::kScreenBytes);
    bumpHeights = std::make_unique<uint8_t[]>(display::kScreenBytes);
    slopeX = std::make_unique<int16_t[]>(display::kScreenBytes);
    slopeY = std::make_unique<int16_t[]>(display::kScreenBytes);
    for (auto& picture : creditPictures) picture = std::make_unique<uint8_t[]>(kPictureSize);
}

void setUpCredits()
{
    makeCreditBuffers();
    assets::loadRawPicture(kReliefFile, bumpBase.get(), display::kScreenBytes);
    for (size_t i = 0; i < creditPictures.size(); ++i)
        assets::loadRawPicture(kCreditFiles[i], creditPictures[i].get(), kPictureSize);
    buildLightTable();
    buildBumpPalette();
    buildBumpHeights();
}

void runCredits()
{
    display::screenBuffer.fill(0);
    setUpCredits();
    display::writePalette(bumpPalette);
    display::framesLeft = kCreditsFrames;
    do {
        moveLight();
        creditTimer += 1;
        if (creditTimer == kFramesPerCredit) {
            buildBumpHeights();
            creditTimer = 0;
        }
        if (pc::comingPictureSeen()) lightRelief(display::screenBuffer);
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

void resetCreditsState()
{
    lightTable = {};
    bumpPalette = {};
    creditIndex = 0;
    creditTimer = 0;
    lightPointA = lightPointB = 50;
    bumpBase.reset();
    bumpHeights.reset();
    slopeX.reset();
    slopeY.reset();
    for (auto& picture : creditPictures) picture.reset();
}

}  // namespace effects
