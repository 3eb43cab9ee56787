// Sine and cosine in double-double arithmetic (render3d/double_double.h). The argument is reduced
// to |r| <= pi/4 with pi/2 to about 210 bits, or for |x| >= 2^20 with the binary digits of 2/pi in
// integer arithmetic, exactly enough for any double. r's sine or cosine is then its Taylor series.
// No call goes to the C library.
#include "render3d/trigonometry.h"

#include <array>
#include <cfloat>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "render3d/double_double.h"

namespace render3d {

namespace {

using dd::add;
using dd::multiply;
using dd::negated;
using dd::Pair;
using dd::twoProduct;
using dd::twoSum;

// pi/2 as the sum of four doubles, each the nearest to what the ones before leave.
constexpr double kHalfPi1 = 0x1.921fb54442d18p+0;
constexpr double kHalfPi2 = 0x1.1a62633145c07p-54;
constexpr double kHalfPi3 = -0x1.f1976b7ed8fbcp-110;
constexpr double kHalfPi4 = 0x1.4cf98e804177dp-164;
constexpr double kTwoOverPi = 0x1.45f306dc9c883p-1;
constexpr double kQuarterPi = 0x1.921fb54442d18p-1;  // kHalfPi1 / 2, just below pi/4

// The first 1280 bits of 2/pi, most significant first: 2/pi = sum of word i * 2^(-32 (i + 1)).
// The largest double needs the bits up to word 37.
constexpr std::array<uint32_t, 40> kTwoOverPiWords = {
    0xA2F9836E, 0x4E441529, 0xFC2757D1, 0xF534DDC0, 0xDB629599, 0x3C439041, 0xFE5163AB, 0xDEBBC561,
    0xB7246E3A, 0x424DD2E0, 0x06492EEA, 0x09D1921C, 0xFE1DEB1C, 0xB129A73E, 0xE88235F5, 0x2EBB4484,
    0xE99C7026, 0xB45F7E41, 0x3991D639, 0x835339F4, 0x9C845F8B, 0xBDF9283B, 0x1FF897FF, 0xDE05980F,
    0xEF2F118B, 0x5A0A6D1F, 0x6D367ECF, 0x27CB09B7, 0x4F463F66, 0x9E5FEA2D, 0x7527BAC7, 0xEBE5F17B,
    0x3D0739F7, 0x8A5292EA, 0x6BFB5FB1, 0x1F8D5D08, 0x56033046, 0xFC7B6BAB, 0xF0CFBC20, 0x9AF4361D,
};

// Below this the quotient by pi/2 has at most 20 bits and the four parts of pi/2 reduce exactly
// enough; the closest such x comes to a multiple of pi/2 is far above the parts' error.
constexpr double kLargeArgument = 0x1p20;

// |x| = r + quadrant * pi/2 with |r| at most a hair above pi/4.
struct Reduced {
    Pair r;
    uint32_t quadrant;
};

Reduced reduceMedium(double x)
{
    const double k = double(int64_t(x * kTwoOverPi + 0.5));
    // k's product with the leading part is exact as a pair, and x minus its rounded value is
    // exact too (the two lie within a factor of two), so the cancellation loses nothing.
    const Pair p1 = twoProduct(k, kHalfPi1);
    Pair r = twoSum(x - p1.hi, -p1.lo);
    r = add(r, negated(twoProduct(k, kHalfPi2)));
    r = add(r, {-(k * kHalfPi3), -(k * kHalfPi4)});
    return {r, uint32_t(int64_t(k)) & 3};
}

// x = m * 2^e with a 53-bit integer m. x * 2/pi modulo 4 needs only the bits of 2/pi from
// about e places down: the earlier ones give multiples of 4. Eight words of them times m, as
// 32-bit limbs, hold the quadrant and a fraction good to about 2^-170, enough for the closest
// any double comes to a multiple of pi/2 (about 2^-61).
Reduced reduceLarge(double x)
{
    uint64_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    const int32_t e = int32_t((bits >> 52) & 0x7FF) - 1075;
    const uint64_t m = (bits & ((uint64_t(1) << 52) - 1)) | (uint64_t(1) << 52);
    const int32_t first = e >= 2 ? (e - 2) / 32 : 0;
    constexpr int32_t kWords = 8;
    constexpr int32_t kLimbs = kWords + 2;
    std::array<uint32_t, kLimbs> product{};
    const uint32_t mLimbs[2] = {uint32_t(m), uint32_t(m >> 32)};
    for (int32_t a = 0; a < 2; ++a) {
        uint64_t carry = 0;
        for (int32_t j = 0; j < kWords; ++j) {
            const uint64_t w = kTwoOverPiWords[size_t(first + kWords - 1 - j)];
            const uint64_t t = w * mLimbs[a] + product[size_t(a + j)] + carry;
            product[size_t(a + j)] = uint32_t(t);
            carry = t >> 32;
        }
        product[size_t(a + kWords)] = uint32_t(carry);
    }
    // The product's unit bit: bits below it are the fraction of x * 2/pi.
    const int32_t unit = 32 * (first + kWords) - e;
    const auto bitsAt = [&product](int32_t position) {
        const int32_t word = position / 32, offset = position % 32;
        uint64_t v = product[size_t(word)] >> offset;
        if (offset != 0) v |= uint64_t(product[size_t(word + 1)]) << (32 - offset);
        return uint32_t(v);
    };
    uint32_t quadrant = bitsAt(unit) & 3;
    constexpr int32_t kFractionWords = 6;
    uint32_t fraction[kFractionWords];
    for (int32_t k = 0; k < kFractionWords; ++k) fraction[k] = bitsAt(unit - 32 * (k + 1));
    // A fraction of a half or more is the next quadrant less the rest: negate it in two's
    // complement.
    const bool upper = (fraction[0] & 0x80000000u) != 0;
    if (upper) {
        quadrant = (quadrant + 1) & 3;
        uint64_t carry = 1;
        for (int32_t k = kFractionWords - 1; k >= 0; --k) {
            const uint64_t t = uint64_t(~fraction[k]) + carry;
            fraction[k] = uint32_t(t);
            carry = t >> 32;
        }
    }
    Pair f{0, 0};
    double scale = 1;
    double scales[kFractionWords];
    for (int32_t k = 0; k < kFractionWords; ++k) scales[k] = scale *= 0x1p-32;
    for (int32_t k = kFractionWords - 1; k >= 0; --k) f = add(f, {double(fraction[k]) * scales[k], 0});
    const Pair r = multiply(f, {kHalfPi1, kHalfPi2});
    return {upper ? negated(r) : r, quadrant};
}

Reduced reduce(double magnitude)
{
    if (magnitude <= kQuarterPi) return {{magnitude, 0}, 0};
    return magnitude < kLargeArgument ? reduceMedium(magnitude) : reduceLarge(magnitude);
}

// 1 / n! with the sign of the series, as pairs; the higher terms are small enough for doubles.
constexpr Pair kSine3 = {-0x1.5555555555555p-3, -0x1.5555555555555p-57};
constexpr Pair kSine5 = {0x1.1111111111111p-7, 0x1.1111111111111p-63};
constexpr Pair kSine7 = {-0x1.a01a01a01a01ap-13, -0x1.a01a01a01a01ap-73};
constexpr double kSineTail[] = {0x1.71b8ef6dcf572p-66,  -0x1.2f49b46814157p-57, 0x1.952c77030ad4ap-49,
                                -0x1.ae7f3e733b81fp-41, 0x1.6124613a86d09p-33,  -0x1.ae64567f544e4p-26,
                                0x1.71de3a556c734p-19};  // 1/21! down to 1/9!
constexpr Pair kCosine4 = {0x1.5555555555555p-5, 0x1.5555555555555p-59};
constexpr Pair kCosine6 = {-0x1.6c16c16c16c17p-10, 0x1.f49f49f49f49fp-65};
constexpr Pair kCosine8 = {0x1.a01a01a01a01ap-16, 0x1.a01a01a01a01ap-76};
constexpr double kCosineTail[] = {-0x1.0ce396db7f853p-70, 0x1.e542ba4020225p-62,  -0x1.6827863b97d97p-53,
                                  0x1.ae7f3e733b81fp-45,  -0x1.93974a8c07c9dp-37, 0x1.1eed8eff8d898p-29,
                                  -0x1.27e4fb7789f5cp-22};  // 1/22! down to 1/10!

double tail(const double (&coefficients)[7], double z)
{
    double t = coefficients[0];
    for (int32_t i = 1; i < 7; ++i) t = coefficients[i] + z * t;
    return t;
}

// For |r| <= pi/4 the first term left out is below 2^-80 of the result.
Pair sineOf(Pair r)
{
    const Pair z = multiply(r, r);
    Pair s = add(kSine7, multiply(z, {tail(kSineTail, z.hi), 0}));
    s = add(kSine5, multiply(z, s));
    s = add(kSine3, multiply(z, s));
    return add(r, multiply(multiply(r, z), s));
}

Pair cosineOf(Pair r)
{
    const Pair z = multiply(r, r);
    Pair s = add(kCosine8, multiply(z, {tail(kCosineTail, z.hi), 0}));
    s = add(kCosine6, multiply(z, s));
    s = add(kCosine4, multiply(z, s));
    s = add({-0.5, 0}, multiply(z, s));
    return add({1, 0}, multiply(z, s));
}

// Below this sin x rounds to x and cos x to 1.
constexpr double kTinyArgument = 0x1p-27;

}  // namespace

double sine(double x)
{
    const double magnitude = x < 0 ? -x : x;
    if (!(magnitude <= DBL_MAX)) return x - x;  // infinite or not a number
    if (magnitude < kTinyArgument) return x;
    const Reduced reduced = reduce(magnitude);
    const double value = (reduced.quadrant & 1) ? cosineOf(reduced.r).hi : sineOf(reduced.r).hi;
    const bool negative = (reduced.quadrant >= 2) != (x < 0);
    return negative ? -value : value;
}

double cosine(double x)
{
    const double magnitude = x < 0 ? -x : x;
    if (!(magnitude <= DBL_MAX)) return x - x;
    if (magnitude < kTinyArgument) return 1;
    const Reduced reduced = reduce(magnitude);
    const double value = (reduced.quadrant & 1) ? sineOf(reduced.r).hi : cosineOf(reduced.r).hi;
    const bool negative = reduced.quadrant == 1 || reduced.quadrant == 2;
    return negative ? -value : value;
}

}  // namespace render3d
