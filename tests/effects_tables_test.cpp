// The tables the effects build once at set-up: the cosine tracks, the light cone, the palettes
// and the tunnel's polar lookup tables.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "display/frame.h"
#include "effects/credits.h"
#include "effects/logo.h"
#include "effects/plasma.h"
#include "effects/wormhole.h"
#include "pc/machine.h"
#include "support/bound_machine.h"

namespace {

TEST(WaveTracks, TopAtIndexZeroOnlyAndTheLogoTrackEdges)
{
    effects::buildLogoWaves();
    effects::buildPlasmaWaves();
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(effects::logoWaves[0][size_t(k)], 16384) << k;
        int32_t top = 0;
        for (size_t i = 1; i < 1000; ++i) top = std::max<int32_t>(top, effects::logoWaves[i][size_t(k)]);
        EXPECT_EQ(top, 16383) << "the later peaks truncate, track " << k;
    }
    EXPECT_EQ(effects::logoWaves[25][0], 0);
    EXPECT_EQ(effects::logoWaves[50][0], 16383);
    // The plasma's last track sits 32 lower, so the four never sum past 65535.
    int32_t low = 1 << 20, high = -(1 << 20);
    for (const auto& record : effects::plasmaWaves) {
        low = std::min<int32_t>(low, record[3]);
        high = std::max<int32_t>(high, record[3]);
    }
    EXPECT_EQ(low, -31);
    EXPECT_EQ(high, 16352);
}

TEST(LightTable, ConeOfRadius128BrightestAtTheCentre)
{
    effects::buildLightTable();
    const auto& t = effects::lightTable;
    struct Case {
        int row, column, value;
    };
    const Case cases[] = {
        {128, 128, 255}, {128, 129, 254}, {127, 128, 254}, {128, 127, 254}, {129, 128, 254}, {128, 0, 0},
        {0, 128, 0},     {0, 0, 0},       {255, 255, 0},   {128, 192, 128}, {128, 1, 2},  // distance 254
    };
    for (const Case& c : cases) EXPECT_EQ(t[size_t(c.row)][size_t(c.column)], c.value) << c.row << "," << c.column;
}

TEST(Palettes, PlasmaRampsJoinAndCreditsRunBlackToCyan)
{
    effects::buildPlasmaPalette();
    effects::buildBumpPalette();
    const auto rgb = [](const display::Palette& p, int i) {
        return std::array<int, 3>{p[size_t(3 * i)], p[size_t(3 * i + 1)], p[size_t(3 * i + 2)]};
    };
    using A = std::array<int, 3>;
    EXPECT_EQ(rgb(effects::plasmaPalette, 0), (A{0, 0, 0}));
    EXPECT_EQ(rgb(effects::plasmaPalette, 1), (A{1, 62, 1}));
    EXPECT_EQ(rgb(effects::plasmaPalette, 63), (A{63, 0, 63}));
    EXPECT_EQ(rgb(effects::plasmaPalette, 64), (A{63, 0, 63}));
    EXPECT_EQ(rgb(effects::plasmaPalette, 128), (A{0, 63, 63}));
    EXPECT_EQ(rgb(effects::plasmaPalette, 191), (A{0, 0, 63}));
    EXPECT_EQ(rgb(effects::plasmaPalette, 255), (A{0, 63, 0}));
    for (int i = 2; i < 256; ++i)
        for (int k = 0; k < 3; ++k)
            EXPECT_LE(
                std::abs(rgb(effects::plasmaPalette, i)[size_t(k)] - rgb(effects::plasmaPalette, i - 1)[size_t(k)]), 1)
                << "no step at " << i;
    EXPECT_EQ(rgb(effects::bumpPalette, 0), (A{0, 0, 0}));
    EXPECT_EQ(rgb(effects::bumpPalette, 7), (A{0, 1, 1}));
    EXPECT_EQ(rgb(effects::bumpPalette, 255), (A{0, 63, 63}));
}

struct TunnelTables : ::testing::Test {
    testing_support::BoundMachine b;
    void SetUp() override
    {
        effects::tunnelTexelTable.fill(0);
        effects::tunnelDepthTable.fill(0);
    }
};

TEST_F(TunnelTables, AWaitingKeyStopsTheBuildBeforeItsFirstStep)
{
    display::frameCounter = 7;
    b.machine.keyboard().press({0x1C, 13});
    effects::buildTunnelTables();
    EXPECT_EQ(display::frameCounter, 7) << "no step completed";
    EXPECT_TRUE(std::all_of(effects::tunnelDepthTable.begin(), effects::tunnelDepthTable.end(),
                            [](int32_t d) { return d == 0; }));
    EXPECT_FALSE(b.machine.keyboard().empty()) << "the key stays waiting";
}

// Every written cell must hold what a sample at its own radius and angle gives: the depth
// tells the radius, the cell tells the angle. Only the 2x2 centre stays unwritten.
TEST_F(TunnelTables, EveryCellButTheCentreHoldsItsPolarSample)
{
    display::frameCounter = 7;
    const pc::Time start = b.machine.now();
    effects::buildTunnelTables();
    EXPECT_EQ(display::frameCounter, 0);
    // Each angle step begins with one keyboard test, which costs the period PC a millisecond.
    EXPECT_EQ(b.machine.now() - start, 2500 * pc::fromMicroseconds(1000)) << "2500 angle steps";
    int unwritten = 0;
    for (int y = 0; y < 400; ++y)
        for (int x = 0; x < 640; ++x) {
            const size_t cell = size_t(y * 640 + x);
            const int32_t depth = effects::tunnelDepthTable[cell];
            const uint16_t texel = effects::tunnelTexelTable[cell];
            if (depth == 0 && texel == 0) {
                ++unwritten;
                EXPECT_TRUE((y == 199 || y == 200) && (x == 319 || x == 320)) << x << "," << y;
                continue;
            }
            if ((x * 7 + y) % 13 != 0) continue;               // a sparse sample of cells keeps this quick
            const double radius = (30000.0 - depth) / 1000.0;  // within 0.001 below the sample's
            // Cell x holds the samples from x to x + 1, the edge cell 0 those from -1 to 1 too.
            const double dx = x + 0.5 - 320, dy = y + 0.5 - 200;
            ASSERT_NEAR(std::hypot(dx, dy), radius, x == 0 || y == 0 ? 1.75 : 0.75) << x << "," << y;
            const int v = texel >> 8, u = texel & 255;
            // The depth is truncated, so the radius is known to within 0.001 either way.
            const int vLow = int(10000 / ((30001.0 - depth) / 1000)), vHigh = int(10000 / ((29999.0 - depth) / 1000));
            EXPECT_LE((v - vLow) & 255, vHigh - vLow) << x << "," << y << " v " << v;
            double angle = std::atan2(dy, dx);
            if (angle < 0) angle += 2 * std::numbers::pi;
            const double units = angle * 384 / std::numbers::pi;  // 768 per turn
            const double off = std::remainder(units - u, 256.0);
            EXPECT_LT(std::abs(off), 2 + 384 / (std::numbers::pi * radius)) << x << "," << y;
        }
    EXPECT_EQ(unwritten, 4);
    // Only the first angle steps reach the right end of the centre row: angle coordinate 0.
    EXPECT_EQ(effects::tunnelTexelTable[200 * 640 + 639] & 255, 0);
}

}  // namespace
