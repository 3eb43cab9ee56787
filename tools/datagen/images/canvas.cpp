/*
 * Turns float pictures into palette-indexed ones and supplies the repeatable noise, random numbers
 * and cell geometry for drawing them. A canvas goes through reduceToPalette, which counts its
 * colours at six bits a channel, splits them into boxes, refines the box means and then maps
 * pixels to the nearest entry; writeIndexed stores the result as a pair of files. Whatever looks
 * random follows from a seed. The noise functions keep no state, while Random advances on each
 * draw, which makes the order of draws part of the result.
 */
#include "canvas.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <limits>
#include <stdexcept>

namespace datagen {

Rgb operator+(Rgb a, Rgb b) { return {a.r + b.r, a.g + b.g, a.b + b.b}; }
Rgb operator*(Rgb a, double s) { return {a.r * s, a.g * s, a.b * s}; }
Rgb mix(Rgb a, Rgb b, double t) { return a * (1.0 - t) + b * t; }

double clamp01(double v) { return v < 0.0 ? 0.0 : (v > 1.0 ? 1.0 : v); }

// The edges must differ, since their difference is the divisor; swapping them gives a curve that
// falls as v grows. With edges 0 and 4, v = 1 gives t = 0.25 and a result of 0.15625.
double smoothstep(double edge0, double edge1, double v)
{
    const double t = clamp01((v - edge0) / (edge1 - edge0));
    return t * t * (3.0 - 2.0 * t);
}

RgbCanvas::RgbCanvas(int w, int h) : width(w), height(h), pixels(size_t(w) * h) {}

uint64_t Random::next()
{
    // Only the copy z is scrambled while the state moves on by a fixed step, so a draw depends on
    // nothing but the seed and the number of draws before it.
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// Keeps the top 53 bits, as many as a double holds exactly, and divides by 2 to the 53rd, so the
// largest result stays just under 1.
double Random::uniform() { return double(next() >> 11) * (1.0 / 9007199254740992.0); }

namespace {

uint32_t hash3(int32_t x, int32_t y, uint32_t seed)
{
    uint32_t h = seed * 0x27D4EB2Du;
    h ^= uint32_t(x) * 0x85EBCA6Bu;
    h = (h << 13) | (h >> 19);
    h ^= uint32_t(y) * 0xC2B2AE35u;
    h ^= h >> 16;
    h *= 0x7FEB352Du;
    h ^= h >> 15;
    h *= 0x846CA68Bu;
    h ^= h >> 16;
    return h;
}

double lattice(int32_t ix, int32_t iy, int period, uint32_t seed, double fx, double fy)
{
    // A C++ remainder takes the sign of its left operand, so negative cells need the second step:
    // with period 4, cell -1 gives -1, then 3 once the period is added. The period must be
    // positive.
    const int32_t wx = ((ix % period) + period) % period;
    const int32_t wy = ((iy % period) + period) % period;
    // Sixteen fixed directions keep the gradients free of libm differences.
    static constexpr double kDirections[16][2] = {
        {1.0, 0.0},  {0.9239, 0.3827},   {0.7071, 0.7071},   {0.3827, 0.9239},
        {0.0, 1.0},  {-0.3827, 0.9239},  {-0.7071, 0.7071},  {-0.9239, 0.3827},
        {-1.0, 0.0}, {-0.9239, -0.3827}, {-0.7071, -0.7071}, {-0.3827, -0.9239},
        {0.0, -1.0}, {0.3827, -0.9239},  {0.7071, -0.7071},  {0.9239, -0.3827}};
    // Hashing the wrapped cell makes opposite edges share their gradients, while fx and fy remain
    // plain offsets from the corner.
    const auto& d = kDirections[hash3(wx, wy, seed) & 15u];
    return d[0] * fx + d[1] * fy;
}

// Quintic ease whose first and second derivatives are zero at 0 and 1, so neighbouring noise cells
// join without creases.
double fade(double t) { return t * t * t * (t * (t * 6.0 - 15.0) + 10.0); }

}  // namespace

double periodicNoise(double x, double y, int period, uint32_t seed)
{
    // A plain cast would truncate -0.3 to cell 0 and leave a negative offset; floor gives cell -1
    // and offset 0.7.
    const double flx = std::floor(x);
    const double fly = std::floor(y);
    const auto ix = int32_t(flx);
    const auto iy = int32_t(fly);
    const double fx = x - flx;
    const double fy = y - fly;
    const double n00 = lattice(ix, iy, period, seed, fx, fy);
    const double n10 = lattice(ix + 1, iy, period, seed, fx - 1.0, fy);
    const double n01 = lattice(ix, iy + 1, period, seed, fx, fy - 1.0);
    const double n11 = lattice(ix + 1, iy + 1, period, seed, fx - 1.0, fy - 1.0);
    const double u = fade(fx);
    const double v = fade(fy);
    const double a = n00 + (n10 - n00) * u;
    const double b = n01 + (n11 - n01) * u;
    // At a cell centre the corner offsets are 0.7071 long, so four gradients pointing along them
    // blend to 0.7071; the factor brings that to about 0.99.
    return 1.4 * (a + (b - a) * v);
}

// Doubling the period along with the coordinates keeps each octave tiling over the same span.
// Dividing by the summed amplitudes, 1.75 for three octaves, holds the range of a single octave.
// At least one octave is needed, or that sum is zero.
double fractalNoise(double x, double y, int period, int octaves, uint32_t seed)
{
    double sum = 0.0;
    double amplitude = 1.0;
    double norm = 0.0;
    for (int o = 0; o < octaves; ++o) {
        sum += amplitude * periodicNoise(x, y, period, seed + uint32_t(o) * 7919u);
        norm += amplitude;
        x *= 2.0;
        y *= 2.0;
        period *= 2;
        amplitude *= 0.5;
    }
    return sum / norm;
}

namespace {

// Stands for all pixels that share one rounded colour; sum and count let boxes and centres take
// pixel-weighted means without going back to the canvas.
struct Bin {
    std::array<double, 3> sum{};
    double count = 0.0;
    std::array<int, 3> colour{};
};

// Green counts most and blue least to the eye; the weights steer both the splits and the
// nearest-colour search.
constexpr std::array<double, 3> kWeights = {3.0, 4.0, 2.0};

// Squared and left without a root, because results are only compared or summed. One step of green
// costs 4, one of blue 2.
double distance(const std::array<double, 3>& a, const std::array<double, 3>& b)
{
    double d = 0.0;
    for (int c = 0; c < 3; ++c) d += kWeights[c] * (a[c] - b[c]) * (a[c] - b[c]);
    return d;
}

std::array<double, 3> toSix(const Rgb& p) { return {clamp01(p.r) * 63.0, clamp01(p.g) * 63.0, clamp01(p.b) * 63.0}; }

// Packs three 6-bit channels into 18 bits, hence the 1 << 18 slots of the lookup tables. Channels
// must lie in 0..63, which roundSix ensures, or keys would collide. The colour (1, 2, 3) becomes
// 4096 + 128 + 3 = 4227.
int keyOf(const std::array<int, 3>& c) { return (c[0] << 12) | (c[1] << 6) | c[2]; }

std::array<int, 3> roundSix(const std::array<double, 3>& v)
{
    std::array<int, 3> c{};
    for (int k = 0; k < 3; ++k) c[k] = std::clamp(int(std::lround(v[k])), 0, 63);
    return c;
}

struct Box {
    std::vector<int> bins;
    double error = 0.0;
};

void measure(Box& box, const std::vector<Bin>& bins)
{
    std::array<double, 3> mean{};
    double n = 0.0;
    for (int i : box.bins) {
        for (int c = 0; c < 3; ++c) mean[c] += bins[i].sum[c];
        n += bins[i].count;
    }
    for (auto& m : mean) m /= n;
    double e = 0.0;
    for (int i : box.bins) {
        std::array<double, 3> c{};
        for (int k = 0; k < 3; ++k) c[k] = bins[i].colour[k];
        e += bins[i].count * distance(c, mean);
    }
    // A box with one colour cannot be split, so its error is pinned to 0, which the split loop
    // takes as its signal to stop.
    box.error = box.bins.size() > 1 ? e : 0.0;
}

}  // namespace

// Works on distinct colours rather than pixels until the last pass. Without dithering, a picture
// with at most 255 distinct rounded colours keeps them all, since each ends up in a box of its
// own.
IndexedPicture reduceToPalette(const RgbCanvas& canvas, bool dither)
{
    constexpr int kFree = 255;  // entries 1..255; 0 is black
    std::vector<int> binOfKey(1 << 18, -1);
    std::vector<Bin> bins;
    for (const Rgb& p : canvas.pixels) {
        const auto six = toSix(p);
        const auto c = roundSix(six);
        // This is a reference into the table, so storing the new bin's index also records it for
        // later pixels of the same colour.
        int& slot = binOfKey[keyOf(c)];
        if (slot < 0) {
            slot = int(bins.size());
            bins.push_back(Bin{{}, 0.0, c});
        }
        Bin& b = bins[slot];
        for (int k = 0; k < 3; ++k) b.sum[k] += c[k];
        b.count += 1.0;
    }

    std::vector<Box> boxes(1);
    for (int i = 0; i < int(bins.size()); ++i) boxes[0].bins.push_back(i);
    measure(boxes[0], bins);
    while (int(boxes.size()) < kFree) {
        auto worst =
            std::max_element(boxes.begin(), boxes.end(), [](const Box& a, const Box& b) { return a.error < b.error; });
        if (worst->error <= 0.0) break;
        // Taken out before the erase, which destroys the element and invalidates the iterator.
        Box box = std::move(*worst);
        boxes.erase(worst);
        std::array<int, 3> lo{63, 63, 63};
        std::array<int, 3> hi{0, 0, 0};
        for (int i : box.bins)
            for (int k = 0; k < 3; ++k) {
                lo[k] = std::min(lo[k], bins[i].colour[k]);
                hi[k] = std::max(hi[k], bins[i].colour[k]);
            }
        int axis = 0;
        // The widest weighted range wins: a red range of 10 scores 30 and a green range of 8
        // scores 32, so green is split.
        for (int k = 1; k < 3; ++k)
            if ((hi[k] - lo[k]) * kWeights[k] > (hi[axis] - lo[axis]) * kWeights[axis]) axis = k;
        std::sort(box.bins.begin(), box.bins.end(), [&](int a, int b) {
            if (bins[a].colour[axis] != bins[b].colour[axis]) return bins[a].colour[axis] < bins[b].colour[axis];
            // Colours are distinct, so the key settles each tie and the order does not depend on
            // the sort implementation.
            return keyOf(bins[a].colour) < keyOf(bins[b].colour);
        });
        double total = 0.0;
        for (int i : box.bins) total += bins[i].count;
        double acc = 0.0;
        size_t cut = 1;
        // Cuts where half the pixels are reached, but leaves at least one colour on each side.
        // Counts 5, 1, 1 cut after the first; counts 1, 1, 5 never reach half and cut after the
        // second.
        for (size_t j = 0; j + 1 < box.bins.size(); ++j) {
            acc += bins[box.bins[j]].count;
            cut = j + 1;
            if (acc >= total * 0.5) break;
        }
        Box first;
        Box second;
        first.bins.assign(box.bins.begin(), box.bins.begin() + ptrdiff_t(cut));
        second.bins.assign(box.bins.begin() + ptrdiff_t(cut), box.bins.end());
        measure(first, bins);
        measure(second, bins);
        boxes.push_back(std::move(first));
        boxes.push_back(std::move(second));
    }

    // Black is placed first, and with at most 255 boxes behind it the centres still fit a byte
    // index.
    std::vector<std::array<double, 3>> centres(1, {0.0, 0.0, 0.0});
    for (const Box& box : boxes) {
        std::array<double, 3> m{};
        double n = 0.0;
        for (int i : box.bins) {
            for (int k = 0; k < 3; ++k) m[k] += bins[i].sum[k];
            n += bins[i].count;
        }
        for (auto& v : m) v /= n;
        centres.push_back(m);
    }
    // A few Lloyd rounds move the centres to where the colours really are.
    for (int round = 0; round < 4; ++round) {
        std::vector<std::array<double, 3>> sums(centres.size());
        std::vector<double> counts(centres.size(), 0.0);
        for (const Bin& b : bins) {
            const std::array<double, 3> c{double(b.colour[0]), double(b.colour[1]), double(b.colour[2])};
            size_t best = 0;
            double bestD = std::numeric_limits<double>::max();
            for (size_t e = 0; e < centres.size(); ++e) {
                const double d = distance(c, centres[e]);
                if (d < bestD) {
                    bestD = d;
                    best = e;
                }
            }
            for (int k = 0; k < 3; ++k) sums[best][k] += b.sum[k];
            counts[best] += b.count;
        }
        // Starts at 1 so that black stays put, although it attracts colours like the others. A
        // centre that attracted none keeps its place, which avoids dividing by zero.
        for (size_t e = 1; e < centres.size(); ++e)
            if (counts[e] > 0.0)
                for (int k = 0; k < 3; ++k) centres[e][k] = sums[e][k] / counts[e];
    }

    IndexedPicture out;
    out.width = canvas.width;
    out.height = canvas.height;
    out.indices.resize(canvas.pixels.size());
    // Matching uses the centres as rounded for the palette, so dithering measures its error
    // against the stored colour. Palette slots past the last centre stay zero.
    std::vector<std::array<double, 3>> entries(centres.size());
    for (size_t e = 0; e < centres.size(); ++e) {
        const auto c = roundSix(centres[e]);
        for (int k = 0; k < 3; ++k) {
            out.palette[e][k] = uint8_t(c[k]);
            entries[e][k] = c[k];
        }
    }
    std::vector<int16_t> nearestOfKey(1 << 18, -1);
    // Searches once per rounded colour and remembers the answer by key. The strict comparison
    // gives ties to the lower index, so pure black resolves to entry 0 even if another entry
    // rounded to black.
    auto nearest = [&](const std::array<double, 3>& v) {
        const auto c = roundSix(v);
        int16_t& slot = nearestOfKey[keyOf(c)];
        if (slot < 0) {
            const std::array<double, 3> cd{double(c[0]), double(c[1]), double(c[2])};
            size_t best = 0;
            double bestD = std::numeric_limits<double>::max();
            for (size_t e = 0; e < entries.size(); ++e) {
                const double d = distance(cd, entries[e]);
                if (d < bestD) {
                    bestD = d;
                    best = e;
                }
            }
            slot = int16_t(best);
        }
        return size_t(slot);
    };

    const int w = canvas.width;
    // Pixel x keeps its error at x + 1, and the spare slot at either end takes shares that fall
    // outside the picture, so no edge tests are needed. Those shares are never read.
    std::vector<std::array<double, 3>> errorRow(size_t(w) + 2);
    std::vector<std::array<double, 3>> nextRow(size_t(w) + 2);
    for (int y = 0; y < canvas.height; ++y) {
        for (int x = 0; x < w; ++x) {
            auto v = toSix(canvas.at(x, y));
            if (dither)
                for (int k = 0; k < 3; ++k) v[k] = std::clamp(v[k] + errorRow[x + 1][k], 0.0, 63.0);
            const size_t e = nearest(v);
            out.indices[size_t(y) * w + x] = uint8_t(e);
            if (dither)
                for (int k = 0; k < 3; ++k) {
                    // Taken from the unrounded value, so what nearest rounds away is passed on
                    // too. An error of 1.6 sends 0.7 to the right and 0.3, 0.5 and 0.1 to the row
                    // below.
                    const double err = v[k] - entries[e][k];
                    errorRow[x + 2][k] += err * 7.0 / 16.0;
                    nextRow[x][k] += err * 3.0 / 16.0;
                    nextRow[x + 1][k] += err * 5.0 / 16.0;
                    nextRow[x + 2][k] += err * 1.0 / 16.0;
                }
        }
        errorRow.swap(nextRow);
        // After the swap this row holds errors already used, which must be cleared before the next
        // line adds its own.
        std::fill(nextRow.begin(), nextRow.end(), std::array<double, 3>{});
    }
    return out;
}

// Needs at least one stop, with positions ascending. Before the first stop the clamped fraction
// gives the first colour, and past the last one the loop runs out with the last colour. From black
// at 0 to white at 1, index 51 has t = 0.2 and stores 12.6 rounded to 13.
Palette6 rampPalette(const std::vector<std::pair<double, Rgb>>& stops)
{
    Palette6 p{};
    for (int i = 0; i < 256; ++i) {
        const double t = i / 255.0;
        Rgb c = stops.front().second;
        for (size_t s = 1; s < stops.size(); ++s) {
            if (t <= stops[s].first) {
                const double span = stops[s].first - stops[s - 1].first;
                const double f = span > 0.0 ? (t - stops[s - 1].first) / span : 1.0;
                c = mix(stops[s - 1].second, stops[s].second, clamp01(f));
                break;
            }
            c = stops[s].second;
        }
        p[i] = {uint8_t(std::lround(clamp01(c.r) * 63.0)), uint8_t(std::lround(clamp01(c.g) * 63.0)),
                uint8_t(std::lround(clamp01(c.b) * 63.0))};
    }
    return p;
}

Palette6 rampPalette(Rgb (*colourAt)(double t))
{
    Palette6 p{};
    for (int i = 0; i < 256; ++i) {
        const Rgb c = colourAt(i / 255.0);
        p[i] = {uint8_t(std::lround(clamp01(c.r) * 63.0)), uint8_t(std::lround(clamp01(c.g) * 63.0)),
                uint8_t(std::lround(clamp01(c.b) * 63.0))};
    }
    return p;
}

void writeBytes(const std::filesystem::path& file, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    // A failed open leaves the stream in a failed state too, so this test also covers a missing
    // folder.
    if (!out) throw std::runtime_error("cannot write " + file.string());
}

void writePalette(const std::filesystem::path& file, const Palette6& palette)
{
    std::string text;
    char line[32];
    for (const auto& e : palette) {
        // Repeating the top two bits at the bottom spreads the range over 0..255: 63 becomes 255,
        // and 33 becomes 132 + 2 = 134, which shifts back to 33.
        std::snprintf(line, sizeof line, "%d %d %d\n", (e[0] << 2) | (e[0] >> 4), (e[1] << 2) | (e[1] >> 4),
                      (e[2] << 2) | (e[2] >> 4));
        text += line;
    }
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out) throw std::runtime_error("cannot write " + file.string());
}

// The indices go first, so a failure on the palette leaves the .raw file behind.
void writeIndexed(const std::filesystem::path& dir, const std::string& baseName, const IndexedPicture& picture)
{
    writeBytes(dir / (baseName + ".raw"), picture.indices);
    writePalette(dir / (baseName + ".pal"), picture.palette);
}

}  // namespace datagen

namespace datagen {

// Each point moves around the middle of its square: jitter 0 gives a regular grid and 1 lets it
// reach the whole square. Points draw x before y, row by row, and changing that order changes the
// pattern for a given seed.
CellPattern::CellPattern(int cellsX, int cellsY, double cellSize, double jitter, uint64_t seed)
    : cellsX_(cellsX), cellsY_(cellsY), size_(cellSize)
{
    Random rng(seed);
    points_.resize(size_t(cellsX) * cellsY);
    for (auto& p : points_) {
        p[0] = 0.5 + (rng.uniform() - 0.5) * jitter;
        p[1] = 0.5 + (rng.uniform() - 0.5) * jitter;
    }
}

// Scans the 5 x 5 squares around the position in grid units, picks the nearest point, then
// measures to the bisector with each other candidate. Lengths are scaled back by the cell size at
// the end.
CellSample CellPattern::sample(double x, double y) const
{
    const double gx = x / size_;
    const double gy = y / size_;
    const int cx = int(std::floor(gx));
    const int cy = int(std::floor(gy));
    struct Candidate {
        double px, py, d2;
        int cell;
    };
    std::array<Candidate, 25> cands{};
    int n = 0;
    int best = 0;
    for (int dy = -2; dy <= 2; ++dy)
        for (int dx = -2; dx <= 2; ++dx) {
            const int ix = cx + dx;
            const int iy = cy + dy;
            // Only the lookup is wrapped. The point's position is built from the unwrapped ix and
            // iy, so distances stay right across the seam.
            const int wx = ((ix % cellsX_) + cellsX_) % cellsX_;
            const int wy = ((iy % cellsY_) + cellsY_) % cellsY_;
            const int cell = wy * cellsX_ + wx;
            const auto& p = points_[cell];
            const double px = ix + p[0];
            const double py = iy + p[1];
            const double d2 = (px - gx) * (px - gx) + (py - gy) * (py - gy);
            cands[n] = {px, py, d2, cell};
            if (d2 < cands[best].d2) best = n;
            ++n;
        }
    const Candidate& a = cands[best];
    double border = 1e9;
    for (int i = 0; i < n; ++i) {
        // Skips by slot, not by cell index, so in a grid under five squares wide a wrapped copy of
        // the same cell still counts as a neighbour.
        if (i == best) continue;
        const Candidate& b = cands[i];
        const double ex = b.px - a.px;
        const double ey = b.py - a.py;
        const double len = std::sqrt(ex * ex + ey * ey);
        // Projects the way to the midpoint onto the direction of the neighbour. With points at 0.5
        // and 1.5 on one axis and the position at 0.7, the border is 1.0 - 0.7 = 0.3 away.
        const double d = ((a.px + b.px) * 0.5 - gx) * ex / len + ((a.py + b.py) * 0.5 - gy) * ey / len;
        border = std::min(border, d);
    }
    return {a.cell, std::sqrt(a.d2) * size_, border * size_};
}

}  // namespace datagen
