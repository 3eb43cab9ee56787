#pragma once
// Shared building blocks of the picture generators: float RGB canvases, a seeded random
// source, periodic noise, palette reduction and the two file writers the show reads.
#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace datagen {

struct Rgb {
    double r = 0.0;
    double g = 0.0;
    double b = 0.0;
};

Rgb operator+(Rgb a, Rgb b);
Rgb operator*(Rgb a, double s);
Rgb mix(Rgb a, Rgb b, double t);

double clamp01(double v);
double smoothstep(double edge0, double edge1, double v);

// Row-major picture, components nominally 0..1 (values outside are clamped on output).
struct RgbCanvas {
    int width = 0;
    int height = 0;
    std::vector<Rgb> pixels;

    RgbCanvas(int w, int h);
    Rgb& at(int x, int y) { return pixels[size_t(y) * width + x]; }
    const Rgb& at(int x, int y) const { return pixels[size_t(y) * width + x]; }
};

// 256 entries of 6-bit DAC values: the precision the show keeps of a palette file.
using Palette6 = std::array<std::array<uint8_t, 3>, 256>;

struct IndexedPicture {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> indices;
    Palette6 palette{};
};

// splitmix64: tiny, well mixed, and the same sequence on every machine.
class Random {
public:
    explicit Random(uint64_t seed) : state_(seed) {}
    uint64_t next();
    double uniform();  // [0, 1)
    double range(double lo, double hi) { return lo + (hi - lo) * uniform(); }

private:
    uint64_t state_;
};

// Gradient noise on an integer lattice that wraps every `period` cells, so pictures built
// from it tile seamlessly when the picture spans a whole number of periods. Result ~ -1..1.
double periodicNoise(double x, double y, int period, uint32_t seed);
// Sum of octaves, each twice the frequency (and period) of the one before.
double fractalNoise(double x, double y, int period, int octaves, uint32_t seed);

// Reduces a canvas to 256 colours: entry 0 stays black (the show clears to colour 0 around
// most pictures), the other 255 are found by median cut refined with a few k-means rounds,
// in the 6-bit precision the DAC keeps. Floyd-Steinberg dithering is optional.
IndexedPicture reduceToPalette(const RgbCanvas& canvas, bool dither);

// Palette from a function of the index, for pictures whose bytes are intensities.
Palette6 rampPalette(Rgb (*colourAt)(double t));
Palette6 rampPalette(const std::vector<std::pair<double, Rgb>>& stops);

void writeBytes(const std::filesystem::path& file, const std::vector<uint8_t>& bytes);
// 768 decimal numbers, one entry per line; each 6-bit value is widened to 8 bits so that the
// loader's shift by two gives it back exactly.
void writePalette(const std::filesystem::path& file, const Palette6& palette);
void writeIndexed(const std::filesystem::path& dir, const std::string& baseName, const IndexedPicture& picture);

}  // namespace datagen

namespace datagen {

// Cells around jittered points, one point per grid square, the grid wrapping every
// cellsX x cellsY squares. For a position it tells the nearest point's cell and the distance
// to the nearest cell border (the bisector with the closest neighbour).
struct CellSample {
    int cell = 0;           // index of the owning cell, cy * cellsX + cx
    double toCentre = 0.0;  // distance to the owning cell's point
    double toBorder = 0.0;  // distance to the nearest border of the owning cell
};

class CellPattern {
public:
    CellPattern(int cellsX, int cellsY, double cellSize, double jitter, uint64_t seed);
    CellSample sample(double x, double y) const;
    int cellCount() const { return cellsX_ * cellsY_; }

private:
    int cellsX_;
    int cellsY_;
    double size_;
    std::vector<std::array<double, 2>> points_;  // in cell units, inside [0, 1)^2 of each cell
};

}  // namespace datagen
