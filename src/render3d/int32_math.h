#pragma once
// The renderers' integer arithmetic, defined for every input. The period machine did these in
// 32-bit registers: sums and products wrap modulo 2^32, and a float that does not fit an int32
// (or is not a number) converts to 80000000h, the "integer indefinite" both the x87 and SSE
// store. In-range values come out exactly as plain C++ arithmetic gives them.
#include <array>
#include <cmath>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace render3d {

inline int32_t add32(int32_t a, int32_t b)
{
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

inline int32_t sub32(int32_t a, int32_t b)
{
    return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}

inline int32_t mul32(int32_t a, int32_t b)
{
    return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}

// Nearest integer, ties to even (the processor's default rounding).
inline int32_t nearest(double value)
{
#if defined(__SSE2__)
    return _mm_cvtsd_si32(_mm_set_sd(value));
#else
    if (!(value >= -2147483648.5 && value < 2147483647.5)) return INT32_MIN;
    return static_cast<int32_t>(std::nearbyint(value));
#endif
}

// Toward zero, as a C cast does for values that fit.
inline int32_t truncated(float value)
{
#if defined(__SSE2__)
    return _mm_cvttss_si32(_mm_set_ss(value));
#else
    if (!(value > -2147483904.0f && value < 2147483648.0f)) return INT32_MIN;
    return static_cast<int32_t>(value);
#endif
}

namespace detail {

__extension__ typedef unsigned __int128 Uint128;

// Counts of rows and columns up to this many divide by a multiplication.
constexpr int32_t reciprocalCount = 1024;

// For d from 2, ceil(2^64 / d): for every n below 2^32, the high half of n * ceil(2^64 / d) is
// n / d exactly (Lemire, Kaser and Kurz, "Faster remainder by direct computation", 2019). A
// count of 0 or 1 takes the whole n instead, by `whole`.
struct Reciprocal {
    uint64_t scale;
    uint64_t whole;
};
inline constexpr std::array<Reciprocal, reciprocalCount + 1> reciprocals = [] {
    std::array<Reciprocal, reciprocalCount + 1> r{};
    r[0] = r[1] = Reciprocal{0, ~uint64_t(0)};
    for (uint64_t d = 2; d <= uint64_t(reciprocalCount); ++d) r[d] = Reciprocal{UINT64_MAX / d + 1, 0};
    return r;
}();

}  // namespace detail

// The walk's step: (to - from) / count, truncated toward zero, wrapped into 32 bits; a count of
// 0 steps by the whole difference. The difference is taken without overflow (33 bits). One
// divisor serves all the quantities of an edge or a span.
class Divisor {
public:
    explicit Divisor(int64_t count)
        : count_(count), fast_(uint64_t(count) <= uint64_t(detail::reciprocalCount)),
          reciprocal_(detail::reciprocals[fast_ ? size_t(count) : 0])
    {
    }
    int32_t step(int32_t to, int32_t from) const
    {
        const int64_t difference = int64_t(to) - int64_t(from);
        if (fast_) [[likely]] {
            // Without a branch on the sign: the steps' signs follow the mesh, not a pattern.
            const uint64_t sign = uint64_t(difference >> 63);
            const uint64_t magnitude = (uint64_t(difference) ^ sign) - sign;  // below 2^32
            const auto quotient = uint64_t((static_cast<detail::Uint128>(reciprocal_.scale) * magnitude) >> 64) +
                                  (magnitude & reciprocal_.whole);
            return static_cast<int32_t>((quotient ^ sign) - sign);
        }
        return static_cast<int32_t>(difference / count_);
    }

private:
    int64_t count_;
    bool fast_;
    detail::Reciprocal reciprocal_;
};

inline int32_t stepOf(int32_t to, int32_t from, int64_t count)
{
    return Divisor(count).step(to, from);
}

}  // namespace render3d
