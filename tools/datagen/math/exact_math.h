#pragma once
// The functions of the C library the generator needs, the same bits on every platform.
//
// The generator's files are bytes and printed decimals made from these values, and the C
// libraries (glibc, musl, MinGW's, macOS's) round some results differently in the last bit,
// which can move a vertex's sixth decimal; glibc on amd64 even picks other code for a CPU with
// fused multiply-adds. These are computed like render3d's sine and cosine: in double-double
// arithmetic, with +, -, *, / and the square root of IEEE doubles alone, in a fixed order. They
// carry about 98 bits (a power whose logarithm is in the hundreds about 88), so each result is
// the correctly rounded one unless the exact value lies within about 2^-35 units in the last
// place of a halfway point; a result next to one that comes from an argument next to 0 or 1
// (exp 2^-53, powers of the double below 1) is decided right too. Special arguments (zeros,
// infinities, NaNs, the ends of a domain) give what C's Annex F asks for.
//
// sqrt, floor, ceil, fmod, lround and the like stay the library's: IEEE defines them exactly.

namespace datagen::exact {

double sin(double x);
double cos(double x);
double exp(double x);
double log(double x);
double log2(double x);
double pow(double x, double y);
double acos(double x);
double atan2(double y, double x);
double tanh(double x);

}  // namespace datagen::exact
