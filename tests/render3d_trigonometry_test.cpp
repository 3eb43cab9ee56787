// The show's own sine and cosine: right to the last bit where the answer is known, the same
// bits on every build, and for every argument the show evaluates the value it had from glibc's
// sin and cos once rounded as the show rounds it (to float, or truncated to an integer).
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <iostream>
#include <random>
#include <vector>

#include "assets/scene_assets.h"
#include "effects/logo.h"
#include "effects/plasma.h"
#include "effects/wave_table.h"
#include "pc/fnv1a.h"
#include "render3d/effect_renderer.h"
#include "render3d/spline_flight.h"
#include "render3d/trigonometry.h"
#include "show/scenes.h"
#include "support/assets_fixtures.h"
#include "support/bound_machine.h"
#include "support/needs.h"

namespace {

using render3d::cosine;
using render3d::sine;

// Correctly rounded values, worked out to 3000 bits: the ends of each way of reducing the
// argument, the doubles closest to a multiple of pi/2 below 2^20 (29 pi/2) and of all, the
// largest double.
TEST(Trigonometry, CorrectlyRoundedAtTheHardArguments)
{
    struct Case {
        double x, sine, cosine;
    };
    const Case cases[] = {
        {0x1.921fb54442d18p+0, 0x1.0000000000000p+0, 0x1.1a62633145c07p-54},
        {0x1.921fb54442d18p-1, 0x1.6a09e667f3bccp-1, 0x1.6a09e667f3bcdp-1},
        {0x1.921fb54442d19p-1, 0x1.6a09e667f3bcdp-1, 0x1.6a09e667f3bccp-1},
        {0x1.8000000000000p+1, 0x1.210386db6d55bp-3, -0x1.fae04be85e5d2p-1},
        {0x1.6300000000000p+8, -0x1.f9bd0307d1de3p-16, -0x1.fffffffc18e4cp-1},
        {0x1.6c6cbc45dc8dep+5, 0x1.0000000000000p+0, -0x1.6d61b58c99c43p-61},
        {0x1.fffffffffffffp+19, 0x1.526ccb2de52a8p-2, 0x1.e33ada9352c61p-1},
        {0x1.0000000000000p+20, 0x1.526ccb2fc8656p-2, 0x1.e33ada92fe2aep-1},
        {0x1.0000000000001p+20, 0x1.526ccb338edb1p-2, 0x1.e33ada9254f48p-1},
        {0x1.0f0cf064dd592p+73, -0x1.b453ab76bf397p-1, 0x1.0be2cef01c8f4p-1},
        {0x1.6ac5b262ca1ffp+849, 0x1.0000000000000p+0, -0x1.14ae72e6ba22fp-61},
        {0x1.fffffffffffffp+1023, 0x1.452fc98b34e97p-8, -0x1.fffe62ecfab75p-1},
        {-0x1.4000000000000p+1, -0x1.326af0dcfcab1p-1, -0x1.9a2f7ef858b7dp-1},
        {0x1.4000000000000p-27, 0x1.4000000000000p-27, 0x1.0000000000000p+0},
        {-0x1.999999999999ap-5, -0x1.996dea2ff643cp-5, 0x1.ff5c31b289258p-1},
        {0x1.47ae147ae147bp-7, 0x1.47acae915e807p-7, 0x1.fff9724ad97aap-1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(sine(c.x), c.sine) << std::hexfloat << c.x;
        EXPECT_EQ(cosine(c.x), c.cosine) << std::hexfloat << c.x;
        EXPECT_EQ(sine(-c.x), -c.sine) << std::hexfloat << c.x;
        EXPECT_EQ(cosine(-c.x), c.cosine) << std::hexfloat << c.x;
    }
}

TEST(Trigonometry, ZerosTinyArgumentsInfinitiesAndNaNs)
{
    EXPECT_TRUE(std::signbit(sine(-0.0)));
    EXPECT_FALSE(std::signbit(sine(0.0)));
    EXPECT_EQ(cosine(-0.0), 1);
    EXPECT_EQ(sine(-DBL_TRUE_MIN), -DBL_TRUE_MIN);
    EXPECT_EQ(sine(0x1.fffffffffffffp-28), 0x1.fffffffffffffp-28);
    EXPECT_EQ(cosine(0x1.fffffffffffffp-28), 1);
    for (const double x : {double(INFINITY), -double(INFINITY), double(NAN)}) {
        EXPECT_TRUE(std::isnan(sine(x))) << x;
        EXPECT_TRUE(std::isnan(cosine(x))) << x;
    }
}

// Arguments from a fixed generator, built from its bits alone: 200,000 of at most 73 in size,
// and 50,000 of every exponent from 2^-30 to the largest.
std::vector<double> sweepArguments()
{
    std::mt19937_64 bits(27);
    std::vector<double> xs;
    for (int i = 0; i < 200000; ++i) xs.push_back((double(bits() >> 11) * 0x1p-53) * 146 - 73);
    for (int i = 0; i < 50000; ++i) {
        const uint64_t exponent = 993 + bits() % (2046 - 993 + 1);
        const uint64_t r = bits();
        xs.push_back(std::bit_cast<double>((r & 0x800FFFFFFFFFFFFFull) | exponent << 52));
    }
    return xs;
}

// The point of the unit: a build with any compiler and C library gives these bits. The digest
// was taken on the first build and holds the sweep's 500,000 results.
TEST(Trigonometry, TheSweepGivesTheSameBitsOnEveryBuild)
{
    uint64_t hash = pc::kFnvOffsetBasis;
    const auto mix = [&hash](double value) {
        hash = pc::fnv1a64LowFirst(hash, std::bit_cast<uint64_t>(value));
    };
    for (const double x : sweepArguments()) {
        mix(sine(x));
        mix(cosine(x));
    }
    EXPECT_EQ(hash, 0xc8ec838ba7194785ull) << std::hex << hash;
}

#if defined(__GLIBC__)

// Units in the last place between two finite doubles.
int64_t ulpsApart(double a, double b)
{
    const auto ordered = [](double v) {
        const int64_t i = std::bit_cast<int64_t>(v);
        return i < 0 ? INT64_MIN - i : i;
    };
    const int64_t d = ordered(a) - ordered(b);
    return d < 0 ? -d : d;
}

// glibc's sin and cos are within a unit in the last place but not always correctly rounded:
// where the two differ it is by one unit, and rarely. The count goes to the test's output.
TEST(TrigonometryAgainstGlibc, TheSweepDiffersInTheLastBitAtMost)
{
    const std::vector<double> xs = sweepArguments();
    int64_t sineDifferences = 0, cosineDifferences = 0;
    for (const double x : xs) {
        const int64_t s = ulpsApart(sine(x), std::sin(x)), c = ulpsApart(cosine(x), std::cos(x));
        ASSERT_LE(s, 1) << std::hexfloat << x;
        ASSERT_LE(c, 1) << std::hexfloat << x;
        sineDifferences += s;
        cosineDifferences += c;
    }
    std::cout << "last-bit differences from glibc over " << xs.size() << " arguments: sin " << sineDifferences
              << ", cos " << cosineDifferences << "\n";
    RecordProperty("sineDifferences", std::to_string(sineDifferences));
    RecordProperty("cosineDifferences", std::to_string(cosineDifferences));
    EXPECT_LT(sineDifferences, int64_t(xs.size() / 100));
    EXPECT_LT(cosineDifferences, int64_t(xs.size() / 100));
}

// Every argument the show takes the sine or cosine of, with what it makes of the result, must
// come out as it did with glibc: the whole-show trace was pinned with glibc's values.

// The cosine tracks, as the logo and the plasma build them: (frequency, offset) per track.
TEST(TrigonometryAgainstGlibc, TheShowsWaveTracks)
{
    struct Track {
        double frequency;
        int32_t offset;
    };
    const Track logo[4] = {{0.02, 8192}, {0.01, 8192}, {0.006666666666666666, 8192}, {0.005, 8192}};
    const Track plasma[4] = {{0.006666666666666666, 8192}, {0.004, 8192}, {0.005, 8192}, {0.003333333333333333, 8160}};
    effects::buildLogoWaves();
    effects::buildPlasmaWaves();
    const auto check = [](const effects::WaveTable& table, const Track(&tracks)[4], const char* name) {
        for (size_t k = 0; k < 4; ++k)
            for (int i = 0; i < 1000; ++i) {
                const double glibc = std::cos(i * 6.2831854 * tracks[k].frequency);
                ASSERT_EQ(table[size_t(i)][k], int16_t(int32_t(glibc * 32 * 256 + tracks[k].offset)))
                    << name << " track " << k << " index " << i << " (has the track's frequency changed?)";
            }
    };
    check(effects::logoWaves, logo, "logo");
    check(effects::plasmaWaves, plasma, "plasma");
}

TEST(TrigonometryAgainstGlibc, TheTurnAndTheEffectRotations)
{
    EXPECT_EQ(effects::turnSine(), float(std::sin(-0.05)));
    EXPECT_EQ(effects::turnCosine(), float(std::cos(-0.05)));
    // The wormhole's and the blobs' angles per call.
    for (const float a : {0.01f, 0.02f, -0.01f, 0.03f, 0.015f}) {
        EXPECT_EQ(float(sine(double(a))), float(std::sin(double(a)))) << a;
        EXPECT_EQ(float(cosine(double(a))), float(std::cos(double(a)))) << a;
    }
}

// The tunnel's 2500 angles, each with every radius: the cell a sample lands in.
TEST(TrigonometryAgainstGlibc, TheTunnelsCells)
{
    int32_t angles = 0;
    for (float a = 0; a < 6.2831854; a += 0.00251327408477664f, ++angles) {
        const double ours[2] = {cosine(double(a)), sine(double(a))};
        const double glibc[2] = {std::cos(double(a)), std::sin(double(a))};
        for (float r = 2.0f; r < 400; r += 0.4f) {
            ASSERT_EQ(int32_t(r * ours[0] + render3d::kTunnelTableWidth / 2),
                      int32_t(r * glibc[0] + render3d::kTunnelTableWidth / 2))
                << a << " " << r;
            ASSERT_EQ(int32_t(r * ours[1] + render3d::kTunnelTableHeight / 2),
                      int32_t(r * glibc[1] + render3d::kTunnelTableHeight / 2))
                << a << " " << r;
        }
    }
    EXPECT_EQ(angles, 2500);
}

// The flights' angles at every frame of the show's four paths, stepped as the player steps.
TEST(TrigonometryAgainstGlibc, TheFlightsAngles)
{
    VEXALINE_NEEDS(!testing_support::generatedDataDir().empty(), "no generated data");
    testing_support::BoundMachine b{testing_support::generatedDataConfig()};
    int32_t flights = 0;
    for (const show::Scene& scene : show::scenes()) {
        if (!scene.flight) continue;
        ++flights;
        const int32_t points = assets::loadSplinePath(show::flightPath(scene));
        const assets::SplinePath& path = assets::splinePath;
        const float end = float(std::min(points, assets::kMaxSplinePoints) - 3);
        int32_t frames = 0;
        for (float t = 1.0f; t < end; t = float(double(t) + 0.02), ++frames)
            for (const float* channel : {path.angleA, path.angleB, path.angleC}) {
                const double a = render3d::evalCatmullRom(channel, t);
                ASSERT_EQ(float(sine(a)), float(std::sin(a))) << scene.id << " " << t;
                ASSERT_EQ(float(cosine(a)), float(std::cos(a))) << scene.id << " " << t;
            }
        EXPECT_EQ(frames, render3d::flightFrames(points)) << scene.id;
    }
    EXPECT_EQ(flights, 4);
}

#endif

}  // namespace
