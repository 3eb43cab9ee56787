#pragma once
// Double-double arithmetic: a value is an unevaluated sum hi + lo of two doubles, about 106 bits,
// and the sums and products of pairs are built from exact error terms (Knuth's two-sum, Dekker's
// split product). Only +, -, *, / and the square root of IEEE doubles are used, each rounded as
// IEEE 754 defines, so every conforming build computes the same bits; a fused multiply-add or a
// reassociated sum would change them, as would excess precision.
#include <cfloat>
#include <cmath>

#if defined(__FAST_MATH__)
#error "double-double arithmetic must be built without -ffast-math"
#endif
#if !defined(FLT_EVAL_METHOD) || FLT_EVAL_METHOD != 0
#error "double-double arithmetic needs double arithmetic evaluated in double precision"
#endif

namespace render3d::dd {

struct Pair {
    double hi, lo;
};

// hi + lo == a + b exactly, hi the rounded sum.
inline Pair twoSum(double a, double b)
{
    const double s = a + b;
    const double bb = s - a;
    return {s, (a - (s - bb)) + (b - bb)};
}

// The same for |a| >= |b|.
inline Pair quickTwoSum(double a, double b)
{
    const double s = a + b;
    return {s, b - (s - a)};
}

// hi + lo == a * b exactly (for |a|, |b| below 2^995): each factor split into two halves of 26
// bits, whose products are exact.
inline Pair twoProduct(double a, double b)
{
    constexpr double kSplitter = 134217729.0;  // 2^27 + 1
    const double p = a * b;
    const double ca = kSplitter * a, cb = kSplitter * b;
    const double ah = ca - (ca - a), al = a - ah;
    const double bh = cb - (cb - b), bl = b - bh;
    return {p, ((ah * bh - p) + ah * bl + al * bh) + al * bl};
}

inline Pair add(Pair x, Pair y)
{
    const Pair s = twoSum(x.hi, y.hi);
    const Pair t = twoSum(x.lo, y.lo);
    const Pair u = quickTwoSum(s.hi, s.lo + t.hi);
    return quickTwoSum(u.hi, u.lo + t.lo);
}

inline Pair multiply(Pair x, Pair y)
{
    const Pair p = twoProduct(x.hi, y.hi);
    return quickTwoSum(p.hi, p.lo + (x.hi * y.lo + x.lo * y.hi));
}

inline Pair negated(Pair x) { return {-x.hi, -x.lo}; }

// Long division: three quotient digits, each taken from what the ones before leave.
inline Pair divide(Pair x, Pair y)
{
    const double q1 = x.hi / y.hi;
    Pair r = add(x, negated(multiply(y, {q1, 0})));
    const double q2 = r.hi / y.hi;
    r = add(r, negated(multiply(y, {q2, 0})));
    const double q3 = r.hi / y.hi;
    return add(quickTwoSum(q1, q2), {q3, 0});
}

// For x > 0: one Newton step from the double root, whose square is exact as a pair.
inline Pair squareRoot(Pair x)
{
    const double s = std::sqrt(x.hi);
    const Pair square = twoProduct(s, s);
    return quickTwoSum(s, (((x.hi - square.hi) - square.lo) + x.lo) / (2 * s));
}

}  // namespace render3d::dd
