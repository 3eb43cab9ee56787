#pragma once
// Sine and cosine of a double, the same bits on every platform and with every C library.
//
// The show rounds what these give to float, or truncates it to an integer, and then draws with
// it, so a last-bit difference between two libraries' sin can move a pixel. These are computed
// with +, -, * and / of IEEE doubles alone, in a fixed order (their unit is built without
// contraction into fused multiply-adds), so every build gives the same results. They carry about
// 100 bits through the argument's reduction and about 70 through the series, so the result is
// the correctly rounded one unless the exact value lies within about 2^-17 units in the last
// place of a halfway point.

namespace render3d {

double sine(double x);
double cosine(double x);

}  // namespace render3d
