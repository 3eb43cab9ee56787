#pragma once
// The renderers' integer arithmetic, defined for every input. The period machine did these in
// 32-bit registers: sums and products wrap modulo 2^32, and a float that does not fit an int32
// (or is not a number) converts to 80000000h, the "integer indefinite" both the x87 and SSE
// store. In-range values come out exactly as plain C++ arithmetic gives them.
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace render3d {

inline int32_t add32(int32_t a, int32_t b) { return int32_t(uint32_t(a) + uint32_t(b)); }

inline int32_t sub32(int32_t a, int32_t b) { return int32_t(uint32_t(a) - uint32_t(b)); }

inline int32_t mul32(int32_t a, int32_t b) { return int32_t(uint32_t(a) * uint32_t(b)); }

// Nearest integer, ties to even (the processor's default rounding).
inline int32_t nearest(double value)
{
#if defined(__SSE2__)
    return _mm_cvtsd_si32(_mm_set_sd(value));
#else
    if (!(value >= -2147483648.5 && value < 2147483647.5)) return INT32_MIN;
    return int32_t(std::nearbyint(value));
#endif
}

// Toward zero, as a C cast does for values that fit.
inline int32_t truncated(float value)
{
#if defined(__SSE2__)
    return _mm_cvttss_si32(_mm_set_ss(value));
#else
    if (!(value > -2147483904.0f && value < 2147483648.0f)) return INT32_MIN;
    return int32_t(value);
#endif
}

// The walk's step: (to - from) / count, truncated toward zero, wrapped into 32 bits; a count of
// 0 steps by the whole difference. One divisor serves all the quantities of an edge or a span.
// The quotient is taken in double precision: the difference has 33 bits, and a correctly
// rounded quotient could only round across a whole number for a difference beyond 2^53, so
// truncating it is the integer division.
// Counts below kReciprocalCount (nearly every edge and span) multiply by a reciprocal instead,
// taken three units in the last place above 1 / count: the product then lies above the exact
// quotient by less than 2^-16, while a quotient that is not whole lies at least 1 / count below
// the next whole number, so truncating the product is the integer division too. A product
// costs a fraction of a division's time.
inline constexpr int64_t kReciprocalCount = 1024;
extern const std::array<double, kReciprocalCount> kReciprocalAbove;

class Divisor {
public:
    explicit Divisor(int64_t count)
        : byReciprocal_(uint64_t(count) < uint64_t(kReciprocalCount)),
          value_(byReciprocal_ ? kReciprocalAbove[size_t(count)] : double(count))
    {
    }
    int32_t step(int32_t to, int32_t from) const
    {
        const double difference = double(int64_t(to) - int64_t(from));
        const double quotient = byReciprocal_ ? difference * value_ : difference / value_;
        return int32_t(int64_t(quotient));
    }

private:
    bool byReciprocal_;
    double value_;  // the reciprocal, or the count itself
};

inline int32_t stepOf(int32_t to, int32_t from, int64_t count) { return Divisor(count).step(to, from); }

}  // namespace render3d
