// The generator's exponential, logarithms, powers, arc functions and tanh in double-double
// arithmetic (render3d/double_double.h). Each reduces its argument exactly or to about 106 bits,
// sums a short series in pairs and rounds once at the end. Beside + - * / the only library calls
// are to functions IEEE defines to the bit (sqrt, nearbyint, nextafter, fmod, frexp, ldexp).
#include "math/exact_math.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

#include "render3d/double_double.h"
#include "render3d/trigonometry.h"

namespace datagen::exact {

namespace {

namespace dd = render3d::dd;
using dd::Pair;

constexpr double kInfinity = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// ln 2 as the sum of three doubles, each the nearest to what the ones before leave.
constexpr double kLn2Hi = 0x1.62e42fefa39efp-1;
constexpr double kLn2Mid = 0x1.abc9e3b39803fp-56;
constexpr double kLn2Lo = 0x1.7b57a079a1934p-111;
constexpr double kInverseLn2 = 0x1.71547652b82fep+0;
constexpr Pair kLog2OfE = {0x1.71547652b82fep+0, 0x1.777d0ffda0d24p-56};
constexpr Pair kPi = {0x1.921fb54442d18p+1, 0x1.1a62633145c07p-53};
constexpr Pair kHalfPi = {0x1.921fb54442d18p+0, 0x1.1a62633145c07p-54};
constexpr double kQuarterPi = 0x1.921fb54442d18p-1;       // rounded
constexpr double kThreeQuarterPi = 0x1.2d97c7f3321d2p+1;  // rounded
constexpr double kSqrtHalf = 0x1.6a09e667f3bcdp-1;

Pair scaled(Pair x, int32_t exponent) { return {std::ldexp(x.hi, exponent), std::ldexp(x.lo, exponent)}; }

// 1 / n! for the series of exp(s) - 1, |s| <= 0.35 / 256: the terms from 1/6! on are below
// 2^-57 of the sum and need a double each; the sum leaves out less than 2^-107 of it.
constexpr Pair kInverse3Factorial = {0x1.5555555555555p-3, 0x1.5555555555555p-57};
constexpr Pair kInverse4Factorial = {0x1.5555555555555p-5, 0x1.5555555555555p-59};
constexpr Pair kInverse5Factorial = {0x1.1111111111111p-7, 0x1.1111111111111p-63};
constexpr double kExponentialTail[] = {0x1.27e4fb7789f5cp-22, 0x1.71de3a556c734p-19, 0x1.a01a01a01a01ap-16,
                                       0x1.a01a01a01a01ap-13, 0x1.6c16c16c16c17p-10};  // 1/10! down to 1/6!

// exp(x) = 2^exponent (1 + fraction), with |fraction| below 0.42.
struct Exponential {
    int32_t exponent;
    Pair fraction;
};

// For |x.hi| up to 746. x - k ln 2 is exact to about 2^-106 of itself: k's product with the
// leading part of ln 2 is exact as a pair, and x.hi minus its rounded value is exact too (the
// two lie within a factor of two). exp(r) is then exp(r / 256)^256: the series of expm1 at
// r / 256, doubled eight times as expm1(2s) = expm1(s) (2 + expm1(s)), which keeps the small
// value's relative precision.
Exponential exponentialOf(Pair x)
{
    const double k = std::nearbyint(x.hi * kInverseLn2);
    const Pair p = dd::twoProduct(k, kLn2Hi);
    Pair r = dd::add(dd::twoSum(x.hi - p.hi, -p.lo), {x.lo, 0});
    r = dd::add(r, dd::negated(dd::twoProduct(k, kLn2Mid)));
    r = dd::add(r, {-(k * kLn2Lo), 0});
    const Pair s = scaled(r, -8);
    double tail = 0;
    for (const double c : kExponentialTail) tail = c + s.hi * tail;
    Pair series = dd::add(kInverse5Factorial, dd::multiply(s, {tail, 0}));
    series = dd::add(kInverse4Factorial, dd::multiply(s, series));
    series = dd::add(kInverse3Factorial, dd::multiply(s, series));
    series = dd::add({0.5, 0}, dd::multiply(s, series));
    Pair fraction = dd::add(s, dd::multiply(dd::multiply(s, s), series));
    for (int32_t i = 0; i < 8; ++i) fraction = dd::multiply(fraction, dd::add({2, 0}, fraction));
    return {int32_t(k), fraction};
}

// 1 + x rounded once. A sum on or next to a halfway point (exp 2^-53, or a power of a number
// next to 1) is decided by what lies below x.lo: the sum of the low parts is rounded to odd,
// which keeps whether anything was left over, so the last rounding cannot mistake it for a tie.
double onePlus(Pair x)
{
    const Pair s = dd::twoSum(1, x.hi);
    Pair t = dd::twoSum(s.lo, x.lo);
    if (t.lo != 0 && (std::bit_cast<uint64_t>(t.hi) & 1) == 0)
        t.hi = std::nextafter(t.hi, t.lo > 0 ? kInfinity : -kInfinity);
    return s.hi + t.hi;
}

// 2^exponent (1 + fraction) rounded once. Below the normal range a result keeps fewer bits:
// there the pair itself is rounded to a multiple of 2^-1074, not its leading double again.
double rounded(const Exponential& e)
{
    if (e.exponent > -1022) return std::ldexp(onePlus(e.fraction), e.exponent);  // infinite past the largest double
    const Pair m = dd::add({1, 0}, e.fraction);
    const double units = std::ldexp(m.hi, e.exponent + 1074), below = std::ldexp(m.lo, e.exponent + 1074);
    double n = std::nearbyint(units);
    if (units - n == 0.5 && below > 0) n += 1;
    if (units - n == -0.5 && below < 0) n -= 1;
    return std::ldexp(n, -1074);
}

// sum of w^n / (2n + 1) over n >= 0, w = t^2 or -t^2: atanh t / t or atan t / t. For |t| <= 0.2
// the first nine terms in pairs and the rest in doubles leave out less than 2^-99 of the sum.
constexpr Pair kOddReciprocals[] = {
    {0x1.e1e1e1e1e1e1ep-5, 0x1.e1e1e1e1e1e1ep-61},  {0x1.1111111111111p-4, 0x1.1111111111111p-60},
    {0x1.3b13b13b13b14p-4, -0x1.3b13b13b13b14p-58}, {0x1.745d1745d1746p-4, -0x1.745d1745d1746p-59},
    {0x1.c71c71c71c71cp-4, 0x1.c71c71c71c71cp-58},  {0x1.2492492492492p-3, 0x1.2492492492492p-57},
    {0x1.999999999999ap-3, -0x1.999999999999ap-57}, {0x1.5555555555555p-2, 0x1.5555555555555p-56},
};  // 1/17 down to 1/3
constexpr double kOddTail[] = {0x1.5c9882b931057p-6, 0x1.6c16c16c16c17p-6, 0x1.7d05f417d05f4p-6, 0x1.8f9c18f9c18fap-6,
                               0x1.a41a41a41a41ap-6, 0x1.bacf914c1bad0p-6, 0x1.d41d41d41d41dp-6, 0x1.f07c1f07c1f08p-6,
                               0x1.0842108421084p-5, 0x1.1a7b9611a7b96p-5, 0x1.2f684bda12f68p-5, 0x1.47ae147ae147bp-5,
                               0x1.642c8590b2164p-5, 0x1.8618618618618p-5, 0x1.af286bca1af28p-5};  // 1/47 down to 1/19

Pair oddSeries(Pair t, bool alternating)
{
    Pair w = dd::multiply(t, t);
    if (alternating) w = dd::negated(w);
    double tail = 0;
    for (const double c : kOddTail) tail = c + w.hi * tail;
    Pair sum = {tail, 0};
    for (const Pair& c : kOddReciprocals) sum = dd::add(c, dd::multiply(w, sum));
    return dd::add({1, 0}, dd::multiply(w, sum));
}

// log x = exponent ln 2 + ofMantissa for finite x > 0: x = m 2^exponent with m from sqrt(1/2)
// to sqrt(2), and log m = 2 atanh((m - 1) / (m + 1)), whose argument is at most 0.172; m - 1 is
// exact.
struct Logarithm {
    double exponent;
    Pair ofMantissa;
};

Logarithm logarithmOf(double x)
{
    int exponent;
    double m = std::frexp(x, &exponent);
    if (m < kSqrtHalf) {
        m *= 2;
        --exponent;
    }
    const Pair f = dd::divide({m - 1, 0}, dd::twoSum(m, 1));
    return {double(exponent), dd::multiply({2 * f.hi, 2 * f.lo}, oddSeries(f, false))};
}

Pair naturalLogarithmOf(double x)
{
    const Logarithm l = logarithmOf(x);
    const Pair e = dd::add(dd::twoProduct(l.exponent, kLn2Hi), dd::twoProduct(l.exponent, kLn2Mid));
    return dd::add(dd::add(e, {l.exponent * kLn2Lo, 0}), l.ofMantissa);
}

// atan t for 0 <= t <= 1: each halving, atan t = 2 atan(t / (1 + sqrt(1 + t^2))), takes the
// angle down by half, and at most two bring t to 0.2.
Pair arcTangent(Pair t)
{
    int32_t halvings = 0;
    while (t.hi > 0.2) {
        t = dd::divide(t, dd::add({1, 0}, dd::squareRoot(dd::add({1, 0}, dd::multiply(t, t)))));
        ++halvings;
    }
    return scaled(dd::multiply(t, oddSeries(t, true)), halvings);
}

// x^n for 0 < x and a whole n from 2 to 1024, by squaring and multiplying pairs, eight times as
// fast as through the logarithm for n = 300: every partial product lies between 1 and x^n and
// adds about 2^-104 of itself, so the result is good to about n 2^-103. It leaves the power to
// the logarithm (and returns false) for other exponents and where the result comes near either
// end of the normal range, where the pairs' low parts would lose bits.
bool wholePower(double x, double y, double& result)
{
    if (!(y >= 2 && y <= 1024) || std::nearbyint(y) != y) return false;
    const auto n = uint32_t(y);
    int exponent;
    std::frexp(x, &exponent);  // x in [2^(exponent - 1), 2^exponent)
    if (int64_t(n) * (exponent - 1) < -900 || int64_t(n) * exponent > 900) return false;
    Pair power = {1, 0}, square = {x, 0};
    for (uint32_t k = n;; k >>= 1) {
        if (k & 1) power = dd::multiply(power, square);
        if (k == 1) break;
        square = dd::multiply(square, square);
    }
    result = power.hi;
    return true;
}

bool isOddInteger(double y) { return std::fabs(y) < 0x1p53 && std::nearbyint(y) == y && std::fmod(y, 2.0) != 0; }

}  // namespace

double sin(double x) { return render3d::sine(x); }

double cos(double x) { return render3d::cosine(x); }

double exp(double x)
{
    if (!(x > -746.0)) return x < 0 ? 0.0 : x;  // below e^-746 everything rounds to 0; NaN
    if (x > 710.0) return kInfinity;
    if (std::fabs(x) < 0x1p-54) return 1.0;
    return rounded(exponentialOf({x, 0}));
}

double log(double x)
{
    if (!(x > 0)) return x == 0 ? -kInfinity : kNaN;
    if (x == kInfinity) return x;
    return naturalLogarithmOf(x).hi;
}

double log2(double x)
{
    if (!(x > 0)) return x == 0 ? -kInfinity : kNaN;
    if (x == kInfinity) return x;
    const Logarithm l = logarithmOf(x);
    return dd::add({l.exponent, 0}, dd::multiply(l.ofMantissa, kLog2OfE)).hi;
}

double pow(double x, double y)
{
    if (y == 0 || x == 1) return 1;
    if (std::isnan(x) || std::isnan(y)) return x + y;
    const double magnitude = std::fabs(x);
    if (std::isinf(y)) {
        if (magnitude == 1) return 1;
        return (magnitude < 1) == (y < 0) ? kInfinity : 0.0;
    }
    if (x < 0 && !std::isinf(x) && std::nearbyint(y) != y) return kNaN;
    double result;
    if (magnitude == 1) {
        result = 1;
    } else if (magnitude == 0) {
        result = y < 0 ? kInfinity : 0.0;
    } else if (std::isinf(magnitude)) {
        result = y < 0 ? 0.0 : kInfinity;
    } else if (std::fabs(y) > 0x1p64) {
        // |log |x|| is at least 2^-54 where |x| is not 1: the power is far out of range.
        result = (magnitude < 1) == (y < 0) ? kInfinity : 0.0;
    } else if (!wholePower(magnitude, y, result)) {
        const Pair product = dd::multiply(naturalLogarithmOf(magnitude), {y, 0});
        if (product.hi > 710.0) {
            result = kInfinity;
        } else if (product.hi < -746.0) {
            result = 0.0;
        } else {
            result = rounded(exponentialOf(product));
        }
    }
    return std::signbit(x) && isOddInteger(y) ? -result : result;
}

double acos(double x)
{
    const double magnitude = std::fabs(x);
    if (!(magnitude < 1)) {
        if (magnitude == 1) return x > 0 ? 0.0 : kPi.hi;
        return std::isnan(x) ? x : kNaN;
    }
    // acos x = 2 atan sqrt((1 - x) / (1 + x)), with 1 - x and 1 + x exact as pairs, and
    // acos x = pi - acos(-x), so that the root is at most 1.
    const Pair root = dd::squareRoot(dd::divide(dd::twoSum(1, -magnitude), dd::twoSum(1, magnitude)));
    const Pair half = arcTangent(root);
    const Pair angle = {2 * half.hi, 2 * half.lo};
    return (x < 0 ? dd::add(kPi, dd::negated(angle)) : angle).hi;
}

double atan2(double y, double x)
{
    if (std::isnan(x) || std::isnan(y)) return x + y;
    const double ay = std::fabs(y), ax = std::fabs(x);
    const bool left = std::signbit(x);
    double angle;  // from 0 to pi, of the point (x, |y|)
    if (ay == 0) {
        angle = left ? kPi.hi : 0.0;
    } else if (std::isinf(ax) && std::isinf(ay)) {
        angle = left ? kThreeQuarterPi : kQuarterPi;
    } else if (std::isinf(ax)) {
        angle = left ? kPi.hi : 0.0;
    } else if (ax == 0 || std::isinf(ay)) {
        angle = kHalfPi.hi;
    } else {
        // The quotient of the smaller by the larger, from the mantissas, so that neither the
        // division nor its split products leave the normal range.
        int ey, ex;
        const double my = std::frexp(ay, &ey), mx = std::frexp(ax, &ex);
        const bool steep = ay > ax;
        const Pair q = steep ? dd::divide({mx, 0}, {my, 0}) : dd::divide({my, 0}, {mx, 0});
        const int32_t exponent = steep ? ex - ey : ey - ex;
        if (exponent < -900) {
            // atan q is q to some 1800 bits: the quotient as IEEE rounds it, or nothing beside
            // pi/2 and pi.
            if (!steep && !left) return std::copysign(ay / ax, y);
            angle = steep ? kHalfPi.hi : kPi.hi;
        } else {
            Pair a = arcTangent(scaled(q, exponent));
            if (steep) a = dd::add(kHalfPi, dd::negated(a));
            if (left) a = dd::add(kPi, dd::negated(a));
            angle = a.hi;
        }
    }
    return std::copysign(angle, y);
}

double tanh(double x)
{
    const double magnitude = std::fabs(x);
    if (!(magnitude < 22)) return std::isnan(x) ? x : std::copysign(1.0, x);  // 1 - tanh 22 < 2^-62
    if (magnitude < 0x1p-27) return x;                                        // x^3 / 3 < 2^-55 x
    // tanh a = expm1(2a) / (expm1(2a) + 2); below ln 2 / 2 the reduction leaves expm1 whole.
    const Exponential e = exponentialOf({2 * magnitude, 0});
    Pair minusOne = e.fraction;
    if (e.exponent != 0) minusOne = dd::add(scaled(dd::add({1, 0}, e.fraction), e.exponent), {-1, 0});
    return std::copysign(dd::divide(minusOne, dd::add(minusOne, {2, 0})).hi, x);
}

}  // namespace datagen::exact
