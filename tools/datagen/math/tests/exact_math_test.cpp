// The generator's own maths: right to the last bit where the answer is known, what C's Annex F
// asks for at zeros, infinities, NaNs and the ends of each domain, the same bits on every build,
// and the host library's values but for its own last-bit slips over the arguments the generator
// takes.
#include "math/exact_math.h"

#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <iostream>
#include <iterator>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <string_view>

#include "pc/fnv1a.h"

namespace {

namespace exact = datagen::exact;

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kPi = 0x1.921fb54442d18p+1;  // rounded, as are the angles below

// The same double to the bit, or both NaN.
bool sameValue(double a, double b)
{
    return (std::isnan(a) && std::isnan(b)) || std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b);
}

struct OneArgument {
    const char* name;
    double (*f)(double);
    double x, expected;
};

struct TwoArguments {
    const char* name;
    double (*f)(double, double);
    double x, y, expected;
};

// Correctly rounded values, worked out to 3000 bits: the ends of each reduction and of the
// range of results (overflow, the smallest normal and subnormal results, the last whole powers
// taken by squaring and the first taken through the logarithm), results on or next to a halfway
// point (exp 2^-53, powers of the double below 1), exact results, and values the generator takes
// (44100 / 8363, 0.8^40, 16^1.3).
TEST(ExactMath, CorrectlyRoundedAtTheHardArguments)
{
    const OneArgument cases[] = {
        {"exp", exact::exp, 0x1.0000000000000p+0, 0x1.5bf0a8b145769p+1},
        {"exp", exact::exp, -0x1.0000000000000p+0, 0x1.78b56362cef38p-2},
        {"exp", exact::exp, 0x1.0000000000000p-53, 0x1.0000000000001p+0},
        {"exp", exact::exp, -0x1.0000000000000p-54, 0x1.0000000000000p+0},
        {"exp", exact::exp, 0x1.62e42fefa39efp-2, 0x1.6a09e667f3bccp+0},
        {"exp", exact::exp, -0x1.62e42fefa39efp-2, 0x1.6a09e667f3bcdp-1},
        {"exp", exact::exp, 0x1.62e42fefa39efp+9, 0x1.fffffffffff2ap+1023},
        {"exp", exact::exp, 0x1.62e51eb851eb8p+9, kInf},
        {"exp", exact::exp, -0x1.6232bdd7abcd2p+9, 0x1.000000000007cp-1022},
        {"exp", exact::exp, -0x1.6270d2603b303p+9, 0x0.9d9e4403dec4dp-1022},
        {"exp", exact::exp, -0x1.74910d52d3051p+9, 0x0.0000000000001p-1022},
        {"exp", exact::exp, -0x1.74910d52d3052p+9, 0.0},
        {"exp", exact::exp, -0x1.d2aaaaaaaaaacp+5, 0x1.cb23c181183d0p-85},
        {"log", exact::log, 0x1.0000000000000p+1, 0x1.62e42fefa39efp-1},
        {"log", exact::log, 0x1.0000000000000p-1, -0x1.62e42fefa39efp-1},
        {"log", exact::log, 0x1.0000000000001p+0, 0x1.fffffffffffffp-53},
        {"log", exact::log, 0x1.fffffffffffffp-1, -0x1.0000000000000p-53},
        {"log", exact::log, 0x1.6a09e667f3bcdp-1, -0x1.62e42fefa39eep-2},
        {"log", exact::log, 0x1.6a09e667f3bccp-1, -0x1.62e42fefa39f1p-2},
        {"log", exact::log, 0x1.4000000000000p+3, 0x1.26bb1bbb55516p+1},
        {"log", exact::log, 0x0.012688b70e62bp-1022, -0x1.64e69394d9508p+9},
        {"log", exact::log, 0x0.0000000000001p-1022, -0x1.74385446d71c3p+9},
        {"log", exact::log, 0x1.fffffffffffffp+1023, 0x1.62e42fefa39efp+9},
        {"log2", exact::log2, 0x0.0000000000001p-1022, -1074},
        {"log2", exact::log2, 0x1.0000000000000p-1022, -1022},
        {"log2", exact::log2, 0x1.0000000000000p+1023, 1023},
        {"log2", exact::log2, 0x1.8000000000000p+1, 0x1.95c01a39fbd68p+0},
        {"log2", exact::log2, 0x1.5555555555555p-2, -0x1.95c01a39fbd69p+0},
        {"log2", exact::log2, 0x1.0000000000001p+0, 0x1.71547652b82fdp-52},
        {"log2", exact::log2, 0x1.517c8e670965dp+2, 0x1.33082624c5c4bp+1},
        {"log2", exact::log2, 0x1.af00d39559e79p+0, 0x1.80cbcca454165p-1},
        {"acos", exact::acos, 0.0, 0x1.921fb54442d18p+0},
        {"acos", exact::acos, 0x1.0000000000000p-1, 0x1.0c152382d7366p+0},
        {"acos", exact::acos, -0x1.0000000000000p-1, 0x1.0c152382d7366p+1},
        {"acos", exact::acos, 0x1.fffffffffffffp-1, 0x1.0000000000000p-26},
        {"acos", exact::acos, -0x1.fffffffffffffp-1, 0x1.921fb52442d18p+1},
        {"acos", exact::acos, 0x1.0000000000000p-60, 0x1.921fb54442d18p+0},
        {"tanh", exact::tanh, 0x1.0000000000000p-27, 0x1.0000000000000p-27},
        {"tanh", exact::tanh, 0x1.fffffffffffffp-28, 0x1.fffffffffffffp-28},
        {"tanh", exact::tanh, 0x1.0000000000000p-1, 0x1.d9353d7568af3p-2},
        {"tanh", exact::tanh, -0x1.0000000000000p+0, -0x1.85efab514f394p-1},
        {"tanh", exact::tanh, 0x1.319999999999ap+4, 0x1.0000000000000p+0},
        {"tanh", exact::tanh, 0x1.5fd70a3d70a3dp+4, 0x1.0000000000000p+0},
    };
    for (const OneArgument& c : cases) EXPECT_EQ(c.f(c.x), c.expected) << c.name << "(" << std::hexfloat << c.x << ")";

    const TwoArguments pairs[] = {
        {"pow", exact::pow, -0x1.0000000000000p+1, 0x1.8000000000000p+1, -0x1.0000000000000p+3},
        {"pow", exact::pow, -0x1.0000000000000p+1, -0x1.8000000000000p+1, -0x1.0000000000000p-3},
        {"pow", exact::pow, -0x1.0000000000000p-1, 0x1.0000000000000p+1, 0x1.0000000000000p-2},
        {"pow", exact::pow, 0x1.0000000000000p-1, 0x1.0c80000000000p+10, 0x0.0000000000001p-1022},
        {"pow", exact::pow, 0x1.0000000000000p+1, 0x1.0000000000000p+10, kInf},
        {"pow", exact::pow, 0x1.0000000000000p+1, -0x1.0d00000000000p+10, 0.0},
        {"pow", exact::pow, 0x1.4000000000000p+3, 0x1.6000000000000p+4, 0x1.0f0cf064dd592p+73},
        {"pow", exact::pow, 0x1.8000000000000p+1, 0x1.0800000000000p+5, 0x1.3bfefa65abb83p+52},
        {"pow", exact::pow, 0x1.0000000000001p+0, 0x1.0000000000000p+10, 0x1.0000000000400p+0},
        {"pow", exact::pow, 0x1.fffffffffffffp-4, 0x1.2c00000000000p+8, 0x1.ffffffffffed4p-901},
        {"pow", exact::pow, 0x1.0000000000000p-3, 0x1.2d00000000000p+8, 0x1.0000000000000p-903},
        {"pow", exact::pow, 0x1.fffffffffffffp-1, 0x1.8000000000000p+0, 0x1.fffffffffffffp-1},
        {"pow", exact::pow, 0x1.fffffffffffffp-1, 0x1.0000000000000p-1, 0x1.fffffffffffffp-1},
        {"pow", exact::pow, 0x1.fffffffffffffp-1, -0x1.0000000000000p+0, 0x1.0000000000001p+0},
        {"pow", exact::pow, 0x1.999999999999ap-1, 0x1.4000000000000p+5, 0x1.16c26277757a7p-13},
        {"pow", exact::pow, 0x1.3333333333333p-2, 0x1.b333333333333p+0, 0x1.08819f76d9f8dp-3},
        {"pow", exact::pow, 0x1.ff7ced916872bp-1, 0x1.2c00000000000p+8, 0x1.7b3df3be0e2a5p-1},
        {"pow", exact::pow, 0x1.0000000000000p+4, 0x1.4cccccccccccdp+0, 0x1.2611186bae675p+5},
        {"pow", exact::pow, 0x1.f0a3d70a3d70ap-1, 0x1.ccccccccccccdp-2, 0x1.f907b2fc58cebp-1},
        {"atan2", exact::atan2, 0x1.0000000000000p+0, 0x1.0000000000000p+0, 0x1.921fb54442d18p-1},
        {"atan2", exact::atan2, 0x1.0000000000000p+0, -0x1.0000000000000p+0, 0x1.2d97c7f3321d2p+1},
        {"atan2", exact::atan2, 0x1.56e1fc2f8f359p-997, 0x1.0000000000000p+0, 0x1.56e1fc2f8f359p-997},
        {"atan2", exact::atan2, 0x1.0000000000000p+0, 0x1.56e1fc2f8f359p-997, 0x1.921fb54442d18p+0},
        {"atan2", exact::atan2, 0x0.00000000007e8p-1022, -0x1.0000000000000p+0, 0x1.921fb54442d18p+1},
        {"atan2", exact::atan2, 0x1.8000000000000p+1, 0x1.0000000000000p+2, 0x1.4978fa3269ee1p-1},
        {"atan2", exact::atan2, -0x1.3333333333333p-2, 0x1.ad7f29abcaf48p-24, -0x1.921fafac9af14p+0},
        {"atan2", exact::atan2, 0x1.62e42fefa39f0p+9, 0x1.62e51eb851eb8p+9, 0x1.921f0905770a5p-1},
    };
    for (const TwoArguments& c : pairs)
        EXPECT_EQ(c.f(c.x, c.y), c.expected) << c.name << "(" << std::hexfloat << c.x << ", " << c.y << ")";
}

TEST(ExactMath, SpecialArgumentsAsCAsksForThem)
{
    const OneArgument cases[] = {
        {"exp", exact::exp, -kInf, 0.0},
        {"exp", exact::exp, kInf, kInf},
        {"exp", exact::exp, kNaN, kNaN},
        {"exp", exact::exp, -0.0, 1},
        {"exp", exact::exp, -1e300, 0.0},
        {"exp", exact::exp, 1e300, kInf},
        {"log", exact::log, 1, 0.0},
        {"log", exact::log, 0.0, -kInf},
        {"log", exact::log, -0.0, -kInf},
        {"log", exact::log, -1, kNaN},
        {"log", exact::log, -kInf, kNaN},
        {"log", exact::log, kInf, kInf},
        {"log", exact::log, kNaN, kNaN},
        {"log2", exact::log2, 1, 0.0},
        {"log2", exact::log2, -0.0, -kInf},
        {"log2", exact::log2, -DBL_TRUE_MIN, kNaN},
        {"log2", exact::log2, kInf, kInf},
        {"log2", exact::log2, kNaN, kNaN},
        {"acos", exact::acos, 1, 0.0},
        {"acos", exact::acos, -1, kPi},
        {"acos", exact::acos, 1 + DBL_EPSILON, kNaN},
        {"acos", exact::acos, -1 - DBL_EPSILON, kNaN},
        {"acos", exact::acos, kInf, kNaN},
        {"acos", exact::acos, kNaN, kNaN},
        {"tanh", exact::tanh, 0.0, 0.0},
        {"tanh", exact::tanh, -0.0, -0.0},
        {"tanh", exact::tanh, kInf, 1},
        {"tanh", exact::tanh, -kInf, -1},
        {"tanh", exact::tanh, -1e-300, -1e-300},
        {"tanh", exact::tanh, kNaN, kNaN},
    };
    for (const OneArgument& c : cases)
        EXPECT_TRUE(sameValue(c.f(c.x), c.expected)) << c.name << "(" << c.x << ") = " << c.f(c.x);

    const TwoArguments pairs[] = {
        {"pow", exact::pow, kNaN, 0.0, 1},
        {"pow", exact::pow, 1, kNaN, 1},
        {"pow", exact::pow, kNaN, 1, kNaN},
        {"pow", exact::pow, 2, kNaN, kNaN},
        {"pow", exact::pow, -8, 1.0 / 3, kNaN},
        {"pow", exact::pow, -0.0, -3, -kInf},
        {"pow", exact::pow, -0.0, -2, kInf},
        {"pow", exact::pow, -0.0, 3, -0.0},
        {"pow", exact::pow, -0.0, 2.5, 0.0},
        {"pow", exact::pow, 0.0, -0.5, kInf},
        {"pow", exact::pow, -1, kInf, 1},
        {"pow", exact::pow, -1, 0x1p80, 1},
        {"pow", exact::pow, 0.5, kInf, 0.0},
        {"pow", exact::pow, 0.5, -kInf, kInf},
        {"pow", exact::pow, -2, -kInf, 0.0},
        {"pow", exact::pow, -kInf, 3, -kInf},
        {"pow", exact::pow, -kInf, -3, -0.0},
        {"pow", exact::pow, -kInf, 2, kInf},
        {"pow", exact::pow, kInf, -1, 0.0},
        {"pow", exact::pow, -2, 0x1p80, kInf},
        {"pow", exact::pow, 0.5, 1e300, 0.0},
        {"atan2", exact::atan2, 0.0, 0.0, 0.0},
        {"atan2", exact::atan2, -0.0, 0.0, -0.0},
        {"atan2", exact::atan2, 0.0, -0.0, kPi},
        {"atan2", exact::atan2, -0.0, -1, -kPi},
        {"atan2", exact::atan2, -0.0, 1, -0.0},
        {"atan2", exact::atan2, -1, 0.0, -0x1.921fb54442d18p+0},
        {"atan2", exact::atan2, kInf, -kInf, 0x1.2d97c7f3321d2p+1},
        {"atan2", exact::atan2, -kInf, kInf, -0x1.921fb54442d18p-1},
        {"atan2", exact::atan2, -1, kInf, -0.0},
        {"atan2", exact::atan2, 1, -kInf, kPi},
        {"atan2", exact::atan2, kInf, 1, 0x1.921fb54442d18p+0},
        {"atan2", exact::atan2, kNaN, 1, kNaN},
        {"atan2", exact::atan2, 1, kNaN, kNaN},
    };
    for (const TwoArguments& c : pairs)
        EXPECT_TRUE(sameValue(c.f(c.x, c.y), c.expected))
            << c.name << "(" << c.x << ", " << c.y << ") = " << c.f(c.x, c.y);
}

// Arguments over the ranges the generator takes, 100,000 for each function from a fixed
// generator's bits: exponents of decays down past the smallest result, logarithms of 1 + e, of
// rates and of escape radii, powers of [0, 1) and of 1..16 by the generator's exponents, angles
// between unit vectors (many next to 1) and of points in the plane, the synthesiser's soft clip.
// Each draw is a statement of its own: the order of a call's arguments is the compiler's choice.
struct Sweep {
    const char* name;
    double (*exact)(double, double);
    double (*host)(double, double);
    void (*arguments)(std::mt19937_64& bits, double& x, double& y);
};

double unit(std::mt19937_64& bits) { return double(bits() >> 11) * 0x1p-53; }

// A number from [-0.5, 0.5) or [0, 1) times 2^-(0..49): values down to 2^-50 and below.
double small(std::mt19937_64& bits, double offset)
{
    const double u = unit(bits) - offset;
    return std::ldexp(u, -int(bits() % 50));
}

constexpr double kExponents[] = {0.45, 0.55, 0.7, 0.8, 1.3, 1.6, 1.7, 12, 40, 60, 80, 300};

// The host's double functions for all but tanh, whose glibc version is itself up to two units
// off in about a seventh of these arguments: its long double one, rounded, stands in for it.
const Sweep kSweeps[] = {
    {"exp", [](double x, double) { return exact::exp(x); }, [](double x, double) { return std::exp(x); },
     [](std::mt19937_64& b, double& x, double&) { x = unit(b) < 0.8 ? -750 * unit(b) : small(b, 0.5); }},
    {"log", [](double x, double) { return exact::log(x); }, [](double x, double) { return std::log(x); },
     [](std::mt19937_64& b, double& x, double&) { x = 1 + (unit(b) < 0.5 ? 400 * unit(b) : small(b, 0)); }},
    {"log2", [](double x, double) { return exact::log2(x); }, [](double x, double) { return std::log2(x); },
     [](std::mt19937_64& b, double& x, double&) {
         const double m = 1 + unit(b);
         x = std::ldexp(m, int(b() % 24) - 3);
     }},
    {"pow", exact::pow, [](double x, double y) { return std::pow(x, y); },
     [](std::mt19937_64& b, double& x, double& y) {
         y = kExponents[b() % std::size(kExponents)];
         x = y == 1.3 ? 1 + 15 * unit(b) : unit(b);
     }},
    {"acos", [](double x, double) { return exact::acos(x); }, [](double x, double) { return std::acos(x); },
     [](std::mt19937_64& b, double& x, double&) { x = unit(b) < 0.5 ? 2 * unit(b) - 1 : 1 - small(b, 0); }},
    {"atan2", exact::atan2, [](double y, double x) { return std::atan2(y, x); },
     [](std::mt19937_64& b, double& y, double& x) {
         y = 2.4 * unit(b) - 1.2;
         x = 2.4 * unit(b) - 1.2;
     }},
    {"tanh", [](double x, double) { return exact::tanh(x); },
     [](double x, double) { return double(std::tanh(static_cast<long double>(x))); },
     [](std::mt19937_64& b, double& x, double&) { x = 8 * unit(b) - 4; }},
};

template <typename Visit>
void sweep(const Sweep& s, Visit&& visit)
{
    constexpr int32_t kLength = 100000;
    std::mt19937_64 bits(1997);
    for (int32_t i = 0; i < kLength; ++i) {
        double x = 0, y = 0;
        s.arguments(bits, x, y);
        visit(x, y);
    }
}

// The point of the unit: every build, with any compiler and C library, gives these bits. The
// digest of the sweeps' 700,000 results, FNV-1a over their bytes, was taken on the first build.
TEST(ExactMath, TheSweepGivesTheSameBitsOnEveryBuild)
{
    uint64_t hash = pc::kFnvOffsetBasis;
    for (const Sweep& s : kSweeps)
        sweep(s, [&](double x, double y) { hash = pc::fnv1a64LowFirst(hash, std::bit_cast<uint64_t>(s.exact(x, y))); });
    EXPECT_EQ(hash, 0xf301c3a84a5346d2ull) << std::hex << hash;
}

#if defined(__GLIBC__)

// glibc's functions are within a unit in the last place and correctly rounded nearly always:
// where the two differ it is by one unit, and in well under one argument in 500. The counts go
// to the test's output.
TEST(ExactMathAgainstGlibc, TheSweepDiffersInTheLastBitAtMost)
{
    for (const Sweep& s : kSweeps) {
        if (std::string_view(s.name) == "tanh" && LDBL_MANT_DIG == DBL_MANT_DIG) continue;
        int64_t count = 0, differences = 0, fartherApart = 0;
        std::ostringstream firstFarther;
        sweep(s, [&](double x, double y) {
            const double ours = s.exact(x, y), theirs = s.host(x, y);
            ++count;
            if (ours == theirs) return;
            ++differences;
            if (std::nextafter(ours, theirs) != theirs && fartherApart++ == 0)
                firstFarther << std::hexfloat << s.name << "(" << x << ", " << y << "): " << ours << ", glibc "
                             << theirs;
        });
        EXPECT_EQ(fartherApart, 0) << "more than a unit apart, first " << firstFarther.str();
        std::cout << s.name << ": " << differences << " last-bit differences from glibc in " << count << "\n";
        RecordProperty(std::string(s.name) + "Differences", std::to_string(differences));
        EXPECT_LT(differences, count / 500) << s.name;
    }
}

#endif

}  // namespace
