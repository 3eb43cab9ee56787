// Single frames of the effects, from small fixtures, against values worked out here from the
// waves, tables and offsets that make each picture.
#include <gtest/gtest.h>

#include <cmath>

#include "effects/blobs.h"
#include "effects/credits.h"
#include "effects/logo.h"
#include "effects/plasma.h"
#include "effects/wormhole.h"

namespace {

// A cosine track value: cos(i * 6.2831854 * f) * 8192 + offset, truncated.
int32_t wave(double frequency, int32_t offset, int32_t i)
{
    // With an offset of 8192 the result runs from 0 to 16384, and it repeats every 1 / frequency
    // steps, 50 for 0.02.
    return int32_t(std::cos(i * 6.2831854 * frequency) * 8192 + offset);
}

// A picture in which every pixel tells where it came from.
uint8_t marker(int32_t index) { return uint8_t(index * 7 + index / 320 * 3); }

TEST(LogoFrame, FirstFrameIsTheUndisturbedLogoFiveLeftInsideColourZeroBands)
{
    for (int32_t i = 0; i < 64000; ++i) effects::logoPicture[size_t(i)] = marker(i);
    // A flat map has no slope, so what remains is the fixed shift of five columns: screen (0, 10)
    // reads picture index 3205.
    effects::displacementMap.fill(0);
    display::ScreenBuffer screen{};
    effects::refractLogo(screen);
    for (int32_t y = 0; y < 200; ++y)
        for (int32_t x = 0; x < 320; ++x) {
            const bool inside = y >= 10 && y < 190 && x < 312;
            ASSERT_EQ(screen[size_t(y * 320 + x)], inside ? marker(y * 320 + x + 5) : 0) << x << "," << y;
        }
}

TEST(LogoFrame, MapFollowsTheFourWavesAndDisplacesBySlope)
{
    effects::buildLogoWaves();
    effects::logoPhase = {0, 0, 0, 0};
    effects::advanceLogoPhases();
    ASSERT_EQ(effects::logoPhase, (std::array<int32_t, 4>{1, 1, 199, 399}));
    effects::rebuildDisplacementMap();
    // Recomputes one map entry from two waves along the rows and two along the columns, read
    // backwards from 200 and 320 with the phases asserted above added. Four values up to 16384,
    // summed and shifted right by 8, give 0 to 256.
    const auto map = [](int32_t r, int32_t c) {
        return (wave(0.02, 8192, 200 - r + 1) + wave(0.006666666666666666, 8192, 200 - r + 199) +
                wave(0.01, 8192, 320 - c + 1) + wave(0.005, 8192, 320 - c + 399)) >>
               8;
    };
    for (int32_t r : {0, 1, 57, 100, 198, 199})
        for (int32_t c : {0, 3, 4, 160, 318, 319})
            ASSERT_EQ(effects::displacementMap[size_t(r * 320 + c)], map(r, c)) << r << "," << c;

    for (int32_t i = 0; i < 64000; ++i) effects::logoPicture[size_t(i)] = marker(i);
    display::ScreenBuffer screen{};
    effects::refractLogo(screen);
    for (int32_t y : {10, 11, 97, 188, 189})
        for (int32_t x : {0, 1, 150, 310, 311}) {
            // A drop of 2 to the row below reads the picture two rows further down. The row waves
            // change by at most about (1029 + 343) / 256 a row, so dy stays within 6 and the
            // ten-row bands keep the reads inside the picture.
            const int32_t dy = map(y, x) - map(y + 1, x), dx = map(y, x) - map(y, x + 1);
            ASSERT_EQ(screen[size_t(y * 320 + x)], marker((y + dy) * 320 + x + 5 + dx)) << x << "," << y;
        }
}

TEST(LogoFrame, PhasesWrapIntoTheirRanges)
{
    effects::logoPhase = {0, 0, 0, 0};
    // The bounds start outside the ranges so the first frame replaces them. The longest range, 400
    // values, fits three times into the frames.
    std::array<int32_t, 4> low{1000, 1000, 1000, 1000}, high{-1, -1, -1, -1};
    for (int frame = 0; frame < 1200; ++frame) {
        effects::advanceLogoPhases();
        for (size_t k = 0; k < 4; ++k) {
            low[k] = std::min(low[k], effects::logoPhase[k]);
            high[k] = std::max(high[k], effects::logoPhase[k]);
        }
    }
    EXPECT_EQ(low, (std::array<int32_t, 4>{1, 1, 0, 0}));
    EXPECT_EQ(high, (std::array<int32_t, 4>{100, 300, 199, 399}));
}

TEST(PlasmaFrame, FirstFrameFromItsPhasesAndColourShiftZero)
{
    effects::buildPlasmaWaves();
    effects::plasmaPhase = {0, 0, 0, 0};
    effects::advancePlasmaPhases();
    ASSERT_EQ(effects::plasmaPhase, (std::array<int32_t, 4>{1, 498, 2, 599}));
    display::ScreenBuffer screen{};
    effects::drawPlasma(screen, 0);
    for (int32_t y = 0; y < 200; ++y)
        for (int32_t x = 0; x < 320; ++x) {
            // The last offset is 8160, so the sum reaches at most 65504 and v >> 8 at most 255.
            const int32_t v = wave(0.006666666666666666, 8192, 200 - y + 1) + wave(0.004, 8192, 200 - y + 498) +
                              wave(0.005, 8192, 320 - x + 2) + wave(0.003333333333333333, 8160, 320 - x + 599);
            // Clearing bit 0 and adding 1 gives odd colours from 1 to 255: a sum of 130 or 131
            // gives 131, and 256 wraps to 1.
            ASSERT_EQ(screen[size_t(y * 320 + x)], (((v >> 8) + y) & 254) + 1) << x << "," << y;
        }
}

TEST(PlasmaFrame, PhasesTakeTheirValuesAndShiftMovesEveryColour)
{
    effects::plasmaPhase = {0, 0, 0, 0};
    // Marks the values each phase takes, so the check below catches both a value missed and one
    // that should not occur. The longest cycle, 600 values, fits five times into the frames.
    std::array<std::array<bool, 1000>, 4> seen{};
    for (int frame = 0; frame < 3000; ++frame) {
        effects::advancePlasmaPhases();
        for (size_t k = 0; k < 4; ++k) seen[k][size_t(effects::plasmaPhase[k])] = true;
    }
    const auto expected = [](size_t k, int p) {
        switch (k) {
        case 0: return p >= 1 && p <= 300;
        case 1: return p % 2 == 0 && p <= 498;
        case 2: return p % 2 == 0 && p >= 2 && p <= 400;
        default: return p <= 599;
        }
    };
    for (size_t k = 0; k < 4; ++k)
        for (int p = 0; p < 1000; ++p) ASSERT_EQ(seen[k][size_t(p)], expected(k, p)) << "track " << k << " phase " << p;

    effects::buildPlasmaWaves();
    display::ScreenBuffer a{}, b{};
    // The phases stay put between the two calls, so the shift is the sole difference. A sum of 100
    // gives 111 for both shifts; a sum of 101 gives 111 and then 113.
    effects::drawPlasma(a, 10);
    effects::drawPlasma(b, 11);
    for (size_t i = 0; i < a.size(); ++i) {
        ASSERT_EQ(a[i] & 1, 1) << "odd colours only";
        // A shift of one moves a pixel to the next odd colour or leaves it, never further.
        ASSERT_TRUE(b[i] == a[i] || b[i] == uint8_t(a[i] + 2)) << i;
    }
}

// Gives each test fresh buffers behind the effects' global pointers, with the light table built.
// make_unique zeroes the arrays, so slopes and pictures are 0 until a test fills them, and some
// tests rely on that.
struct CreditsFrame : ::testing::Test {
    void SetUp() override
    {
        effects::bumpBase = std::make_unique<uint8_t[]>(64000);
        effects::bumpHeights = std::make_unique<uint8_t[]>(64000);
        effects::slopeX = std::make_unique<int16_t[]>(64000);
        effects::slopeY = std::make_unique<int16_t[]>(64000);
        for (auto& p : effects::creditPictures) p = std::make_unique<uint8_t[]>(280 * 120);
        effects::buildLightTable();
    }
    void TearDown() override
    {
        effects::bumpBase.reset();
        effects::bumpHeights.reset();
        effects::slopeX.reset();
        effects::slopeY.reset();
        for (auto& p : effects::creditPictures) p.reset();
    }
};

TEST_F(CreditsFrame, HeightsSaturateInsideTheCreditRectangleAndTheIndexCycles)
{
    std::fill_n(effects::bumpBase.get(), 64000, uint8_t(100));
    std::fill_n(effects::creditPictures[1].get(), 280 * 120, uint8_t(200));
    std::fill_n(effects::creditPictures[2].get(), 280 * 120, uint8_t(5));
    effects::creditIndex = 1;
    effects::buildBumpHeights();
    EXPECT_EQ(effects::creditIndex, 2);
    const uint8_t* h = effects::bumpHeights.get();
    struct Case {
        int x, y, height;
    };
    // The credit covers columns 20 to 299 and rows 40 to 159, its 280 by 120 pixels; the last four
    // points lie one step outside.
    const Case cases[] = {{20, 40, 255},  {299, 159, 255}, {160, 100, 255}, {19, 40, 100},
                          {300, 40, 100}, {20, 39, 100},   {20, 160, 100}};
    for (const Case& c : cases) EXPECT_EQ(h[c.y * 320 + c.x], c.height) << c.x << "," << c.y;
    // Heights are built from the base again, not from the last result, so the centre falls from
    // 255 to 105.
    effects::buildBumpHeights();
    EXPECT_EQ(effects::bumpHeights[100 * 320 + 160], 105);
    EXPECT_EQ(effects::creditIndex, 0);
}

TEST_F(CreditsFrame, SlopesAreHalvedCentredDifferencesOneRowBelowTheirIndex)
{
    // Heights rise by 3 per column and by 5 per row (modulo 256, so the edges step down hard).
    for (int32_t i = 0; i < 64000; ++i) effects::bumpBase[size_t(i)] = uint8_t(i % 320 * 3 + i / 320 * 5);
    effects::creditIndex = 0;  // an all-zero picture
    effects::buildBumpHeights();
    const auto h = [](int32_t i) { return int32_t(effects::bumpBase[size_t(i)]); };
    // Entry k holds the slopes at pixel k + 320, so k + 640 must exist: 63359 is the last such k.
    // At k = 0 the left neighbour is the end of the row above, giving (189 - 8) >> 1 = 90.
    for (int32_t k : {0, 1, 318, 319, 320, 12345, 40000, 63359}) {
        EXPECT_EQ(effects::slopeX[size_t(k)], (h(k + 319) - h(k + 321)) >> 1) << k;
        EXPECT_EQ(effects::slopeY[size_t(k)], (h(k) - h(k + 640)) >> 1) << k;
    }
    EXPECT_EQ(effects::slopeX[12345], -3);
    EXPECT_EQ(effects::slopeY[12345], -5) << "rounds toward minus infinity";
}

TEST_F(CreditsFrame, FirstFrameOnFlatGroundPutsTheSpotAt114By50)
{
    effects::lightPointA = 50;
    effects::lightPointB = 50;
    effects::moveLight();
    // The results match a turn by 0.05 radians about the origin: 49.94 - 2.50 and 49.94 + 2.50.
    EXPECT_NEAR(effects::lightPointA, 47.44, 0.01);
    EXPECT_NEAR(effects::lightPointB, 52.44, 0.01);
    display::ScreenBuffer screen{};
    effects::lightRelief(screen);  // all slopes 0: row base 79, column base 15
    for (int32_t y = 0; y < 200; ++y)
        for (int32_t x = 0; x < 320; ++x) {
            // Row and column in the 256 by 256 light table. At (114, 50) both are 128, the middle,
            // where the table holds 255.
            const int32_t i = 79 + y - 1, j = 15 + x - 1;
            const bool written = y >= 1 && y <= 197 && x >= 1 && x <= 318;
            const int expected =
                written && i >= 0 && i < 256 && j >= 0 && j < 256 ? effects::lightTable[size_t(i)][size_t(j)] : 0;
            ASSERT_EQ(screen[size_t(y * 320 + x)], expected) << x << "," << y;
        }
    EXPECT_EQ(screen[50 * 320 + 114], 255);
}

TEST_F(CreditsFrame, SlopesPushingOffTheConeGiveBlack)
{
    effects::lightPointA = 50;  // column base 18 before the move... kept as it is: no move here
    effects::lightPointB = 50;  // row base 77
    // Pixel (1, 1) reads row 77 + slopeY and column 18 + slopeX.
    struct Case {
        int16_t sy, sx;
        bool lit;
    };
    // Each pair brackets one edge of the table: 77 - 77 is row 0 and 77 - 78 is off it, 77 + 178
    // is row 255 and 77 + 179 is off; columns do the same from 18.
    const Case cases[] = {{-77, 0, true}, {-78, 0, false}, {178, 0, true}, {179, 0, false},
                          {0, -18, true}, {0, -19, false}, {0, 237, true}, {0, 238, false}};
    for (const Case& c : cases) {
        effects::slopeY[321] = c.sy;
        effects::slopeX[321] = c.sx;
        display::ScreenBuffer screen{};
        // A mark left from before, so black proves the pixel was written rather than skipped.
        screen[321] = 99;
        effects::lightRelief(screen);
        const int i = 77 + c.sy, j = 18 + c.sx;
        EXPECT_EQ(screen[321], c.lit ? effects::lightTable[size_t(i)][size_t(j)] : 0) << c.sy << "," << c.sx;
    }
}

// Sixteen pixels a step against one at a time: the same bytes for slopes of any size and light
// positions on and off the cone.
TEST_F(CreditsFrame, BothFormsOfTheLightGiveTheSameBytes)
{
    uint32_t seed = 7;
    const auto random = [&seed] {
        // Unsigned arithmetic wraps, and the fixed seed repeats the same run. Shifting by 8 leaves
        // 24 bits, so the result is not negative.
        seed = seed * 1664525u + 1013904223u;
        return int32_t(seed >> 8);
    };
    const bool processorHasThem = effects::wideLight;
    for (int trial = 0; trial < 12; ++trial) {
        const int32_t spread = trial < 4 ? 128 : trial < 8 ? 400 : 32768;
        for (int32_t k = 0; k < 64000; ++k) {
            effects::slopeX[size_t(k)] = int16_t(random() % spread);
            effects::slopeY[size_t(k)] = int16_t(random() % spread);
        }
        effects::lightPointA = float(random() % 600 - 300);
        effects::lightPointB = float(random() % 600 - 300);
        display::ScreenBuffer screens[2]{};
        for (int wide = 0; wide < 2; ++wide) {
            effects::wideLight = wide && processorHasThem;
            // The same fill in both makes a pixel that just one form writes show up.
            screens[wide].fill(uint8_t(7));
            effects::lightRelief(screens[wide]);
        }
        // Restored before the ASSERT, which returns from the test on failure.
        effects::wideLight = processorHasThem;
        ASSERT_EQ(screens[0], screens[1]) << "trial " << trial;
    }
}

TEST(WormholeFrame, WindowStartsAtRow200Column155AndStaysInsideTheTables)
{
    effects::windowPointX = 100;
    effects::windowPointY = 0;
    effects::moveTunnelWindow();
    EXPECT_EQ(effects::windowOffset, 200 * 640 + 155);
    int minRow = 1000, maxRow = -1, minColumn = 1000, maxColumn = -1;
    for (int frame = 0; frame < 200; ++frame) {
        effects::moveTunnelWindow();
        minRow = std::min(minRow, effects::windowOffset / 640);
        maxRow = std::max(maxRow, effects::windowOffset / 640);
        minColumn = std::min(minColumn, effects::windowOffset % 640);
        maxColumn = std::max(maxColumn, effects::windowOffset % 640);
    }
    // The window's corner moves 100 either way around row 100 and column 160. At the extremes its
    // 200 rows end at 399 and its 320 columns at 579, short of the 640 in a table row.
    EXPECT_EQ(minRow, 0);
    EXPECT_EQ(maxRow, 200);
    EXPECT_EQ(minColumn, 60);
    EXPECT_EQ(maxColumn, 260);
}

TEST(WormholeFrame, TunnelPassReadsTheWindowScrolledThreeRowsDeeper)
{
    for (size_t i = 0; i < effects::tunnelTexelTable.size(); ++i) effects::tunnelTexelTable[i] = uint16_t(i * 40503u);
    for (size_t i = 0; i < 65536; ++i) effects::tunnelTexture.texels[i] = uint8_t(i ^ (i >> 8) * 5);
    effects::textureScroll = 65536 - 768 + 5;  // the sum wraps at 65536
    effects::windowOffset = 37 * 640 + 211;
    display::ScreenBuffer screen{};
    effects::scrollTunnel();
    effects::drawTunnel(screen);
    // The scroll itself runs on past 65536; it is the sum with the table entry that is cut to 16
    // bits. The step is 768, three rows of 256.
    EXPECT_EQ(effects::textureScroll, 65536 + 5);
    for (int32_t y = 0; y < 200; ++y)
        for (int32_t x = 0; x < 320; ++x) {
            const uint32_t t = effects::tunnelTexelTable[size_t(37 * 640 + 211 + y * 640 + x)];
            ASSERT_EQ(screen[size_t(y * 320 + x)], effects::tunnelTexture.texels[(t + 5) & 0xFFFF]) << x << "," << y;
        }
}

TEST(BlobsDepthBias, GrowsBy60000AndResetsWithAClearBufferOnlyPastTheLimit)
{
    struct Case {
        int32_t before, after;
        bool cleared;
    };
    // The sum is compared with 2000000000: 1999940000 + 60000 equals it and stays, one more resets
    // the bias to 0. Both sums fit in int32_t.
    const Case cases[] = {
        {0, 60000, false},
        {1999940000, 2000000000, false},  // at the limit, not above it
        {1999940001, 0, true},
    };
    for (const Case& c : cases) {
        // Clearing leaves 0, so -5 shows whether the buffer was touched.
        effects::zBuffer.fill(-5);
        effects::depthBias = c.before;
        effects::advanceDepthBias();
        EXPECT_EQ(effects::depthBias, c.after) << c.before;
        EXPECT_EQ(effects::zBuffer[12345], c.cleared ? 0 : -5) << c.before;
    }
    effects::depthBias = 0;
    for (int frame = 0; frame < 1000; ++frame) effects::advanceDepthBias();
    EXPECT_EQ(effects::depthBias, 60000000);
}

}  // namespace
