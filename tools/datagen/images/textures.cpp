#include "textures.h"

#include <cmath>

#include "math/exact_math.h"

namespace datagen {

namespace {

constexpr double kPi = 3.14159265358979323846;

// The surface normal an environment-mapped object shows at texel (u, v): x and y from the
// disc, z toward the viewer. Texels outside the disc repeat the rim.
struct DiscPoint {
    double nx, ny, nz, radius;
};

DiscPoint discAt(int u, int v)
{
    double nx = (u + 0.5 - kDiscCentre - 0.5) / kDiscRadius;
    double ny = (v + 0.5 - kDiscCentre - 0.5) / kDiscRadius;
    const double r = std::sqrt(nx * nx + ny * ny);
    if (r > 0.999) {
        nx *= 0.999 / r;
        ny *= 0.999 / r;
    }
    const double nz = -std::sqrt(std::max(0.0, 1.0 - nx * nx - ny * ny));
    return {nx, ny, nz, r};
}

Rgb hsv(double h, double s, double v)
{
    h -= std::floor(h);
    const double k = h * 6.0;
    const int sector = int(k) % 6;
    const double f = k - std::floor(k);
    const double p = v * (1.0 - s);
    const double q = v * (1.0 - s * f);
    const double t = v * (1.0 - s * (1.0 - f));
    switch (sector) {
    case 0: return {v, t, p};
    case 1: return {q, v, p};
    case 2: return {p, v, t};
    case 3: return {p, q, v};
    case 4: return {t, p, v};
    default: return {v, p, q};
    }
}

}  // namespace

IndexedPicture makeWormholeTexture()
{
    // Riveted plates with glowing seams. Every ingredient wraps at 256 texels, so the wall
    // joins up both around the tunnel and along it.
    RgbCanvas canvas(256, 256);
    const CellPattern plates(8, 8, 32.0, 0.75, 0x51AB);
    Random rng(0x7011);
    std::vector<double> plateShade(size_t(plates.cellCount()));
    std::vector<double> plateHue(plateShade.size());
    for (size_t i = 0; i < plateShade.size(); ++i) {
        plateShade[i] = rng.range(0.55, 1.0);
        plateHue[i] = rng.range(0.0, 1.0);
    }
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) {
            const CellSample s = plates.sample(x, y);
            const double grain = fractalNoise(x / 16.0, y / 16.0, 16, 4, 11);
            const double swirl = fractalNoise(x / 64.0, y / 64.0, 4, 3, 23);
            // Plate: raised towards its middle, lit from one side, slightly scratched.
            const double bevel = smoothstep(1.0, 7.0, s.toBorder);
            const double shade = plateShade[s.cell] * (0.35 + 0.45 * bevel) + 0.12 * grain;
            const Rgb metal = mix(Rgb{0.16, 0.13, 0.32}, Rgb{0.42, 0.36, 0.62}, clamp01(shade + 0.25 * swirl));
            Rgb c = metal * (0.55 + 0.6 * shade);
            c = c + Rgb{0.05, 0.0, 0.1} * (plateHue[s.cell] > 0.7 ? 1.0 : 0.0);
            // Rivet near each plate's point.
            const double rivet = 1.0 - smoothstep(1.2, 2.6, s.toCentre);
            c = mix(c, Rgb{0.85, 0.8, 0.95}, rivet * 0.8);
            // Seams glow hot where the wall is thin.
            const double seam = exact::exp(-s.toBorder * s.toBorder / 3.0);
            const double pulse = 0.6 + 0.4 * swirl;
            c = c + Rgb{1.0, 0.45, 0.1} * (seam * pulse * 1.1) + Rgb{1.0, 0.9, 0.6} * (seam * seam * 0.6);
            canvas.at(x, y) = c;
        }
    return reduceToPalette(canvas, false);
}

IndexedPicture makeColourBlobMap()
{
    // Soft coloured lights around a glossy body: each corner of the disc a different hue, a
    // hot white highlight upper left, and deep colour at the rim.
    RgbCanvas canvas(256, 256);
    for (int v = 0; v < 256; ++v)
        for (int u = 0; u < 256; ++u) {
            const DiscPoint d = discAt(u, v);
            const double angle = exact::atan2(d.ny, d.nx);
            const double swirl = 0.12 * fractalNoise(u / 48.0, v / 48.0, 64, 3, 5);
            const double hue = angle / (2.0 * kPi) + 0.35 * d.radius + swirl;
            const double light = clamp01(-0.45 * d.nx - 0.55 * d.ny - 0.7 * d.nz);
            Rgb c = hsv(hue, 0.85 - 0.35 * (1.0 - d.radius), 0.25 + 0.75 * light);
            const double bands = 0.5 + 0.5 * exact::sin(d.radius * 14.0 + 3.0 * swirl);
            c = c * (0.8 + 0.25 * bands);
            const double hx = d.nx + 0.35;
            const double hy = d.ny + 0.4;
            const double highlight = exact::exp(-(hx * hx + hy * hy) / 0.012);
            c = mix(c, Rgb{1.0, 1.0, 1.0}, highlight);
            const double rim = smoothstep(0.8, 1.0, d.radius);
            c = mix(c, hsv(hue + 0.5, 1.0, 0.35), rim * 0.7);
            canvas.at(u, v) = c;
        }
    return reduceToPalette(canvas, false);
}

IndexedPicture makeChromeMap()
{
    // What a mirror ball facing the viewer reflects: sky with a low sun above, a chequered
    // plain below, meeting at a bright horizon near the rim.
    RgbCanvas canvas(256, 256);
    for (int v = 0; v < 256; ++v)
        for (int u = 0; u < 256; ++u) {
            const DiscPoint d = discAt(u, v);
            // Reflect the view ray (0, 0, 1) about the normal; y points down.
            const double k = 2.0 * d.nz;
            const double rx = -k * d.nx;
            const double ry = -k * d.ny;
            const double rz = 1.0 - k * d.nz;
            Rgb c;
            if (ry < 0.0) {
                const double up = clamp01(-ry);
                c = mix(Rgb{0.95, 0.75, 0.55}, Rgb{0.12, 0.22, 0.6}, exact::pow(up, 0.55));
                const double cloud = fractalNoise(rx / (up + 0.15) * 1.5, rz / (up + 0.15) * 1.5, 256, 4, 77);
                c = mix(c, Rgb{0.95, 0.92, 1.0}, smoothstep(0.05, 0.5, cloud) * 0.55 * (1.0 - up * 0.4));
                const double sx = rx - 0.35;
                const double sy = ry + 0.3;
                const double sz = rz + 0.6;
                const double sun = exact::exp(-(sx * sx + sy * sy + sz * sz) / 0.02);
                c = mix(c, Rgb{1.0, 1.0, 0.9}, clamp01(sun * 1.5));
            } else {
                const double t = 1.0 / std::max(ry, 0.02);
                const double gx = rx * t;
                const double gz = rz * t;
                const double check = (int(std::floor(gx * 1.2)) + int(std::floor(gz * 1.2))) & 1;
                const double fog = clamp01(1.0 - exact::exp(-t * 0.12));
                const Rgb ground = check ? Rgb{0.5, 0.28, 0.12} : Rgb{0.12, 0.06, 0.04};
                c = mix(ground, Rgb{0.8, 0.62, 0.5}, fog);
            }
            const double horizon = exact::exp(-ry * ry / 0.002);
            c = mix(c, Rgb{1.0, 0.95, 0.85}, horizon * 0.8);
            canvas.at(u, v) = c;
        }
    return reduceToPalette(canvas, false);
}

IndexedPicture makeFlareMap()
{
    // A white-hot core with a wide glow, eight rays and a faint halo ring. Bytes are the
    // brightness; the palette runs from black through violet and orange to white.
    IndexedPicture out;
    out.width = 256;
    out.height = 256;
    out.indices.resize(65536);
    for (int v = 0; v < 256; ++v)
        for (int u = 0; u < 256; ++u) {
            const double dx = (u - kDiscCentre) / kDiscRadius;
            const double dy = (v - kDiscCentre) / kDiscRadius;
            const double r = std::sqrt(dx * dx + dy * dy);
            const double angle = exact::atan2(dy, dx);
            // The spikes' flanks face sideways and read the outer disc, so the glow reaches
            // far out and the halo ring sits near the rim.
            double i = 0.9 * exact::exp(-r * r / 0.02) + 0.5 / (1.0 + r * r * 6.0);
            const double rays = exact::pow(std::fabs(exact::cos(angle * 4.0)), 40.0) +
                                0.5 * exact::pow(std::fabs(exact::cos(angle * 4.0 + kPi / 2.0)), 60.0);
            i += rays * 0.6 * exact::exp(-r * 1.4);
            i += 0.3 * exact::exp(-(r - 0.62) * (r - 0.62) / 0.0015) +
                 0.35 * exact::exp(-(r - 0.88) * (r - 0.88) / 0.004);
            i += 0.08 * fractalNoise(angle * 8.0 / kPi, r * 6.0, 16, 3, 91);
            i *= 1.0 - smoothstep(0.97, 1.02, r);
            const int level = int(std::lround(clamp01(i) * 255.0));
            out.indices[size_t(v) * 256 + u] = uint8_t(level);
        }
    out.palette = rampPalette({{0.0, {0.0, 0.0, 0.0}},
                               {0.15, {0.12, 0.02, 0.25}},
                               {0.35, {0.55, 0.1, 0.45}},
                               {0.55, {0.95, 0.4, 0.15}},
                               {0.75, {1.0, 0.8, 0.3}},
                               {1.0, {1.0, 1.0, 1.0}}});
    return out;
}

IndexedPicture makeFractalMap()
{
    // A Julia set with smooth escape counts; the colours cycle through the palette, the set
    // itself is black. Entry 0 stays black for the background of the flight.
    IndexedPicture out;
    out.width = 256;
    out.height = 256;
    out.indices.resize(65536);
    constexpr double kCr = -0.8;
    constexpr double kCi = 0.156;
    constexpr int kMax = 400;
    // Escape counts, smoothed and averaged over 2x2 samples, then spread over the colour cycle
    // on a log scale so the bands stay wide near the set.
    auto escape = [&](double zr, double zi) {
        double m = 0.0;
        for (int n = 0; n < kMax; ++n) {
            const double zr2 = zr * zr;
            const double zi2 = zi * zi;
            m = zr2 + zi2;
            if (m > 256.0) return n + 1.0 - exact::log2(exact::log2(m) * 0.5);
            zi = 2.0 * zr * zi + kCi;
            zr = zr2 - zi2 + kCr;
        }
        return -1.0;
    };
    for (int v = 0; v < 256; ++v)
        for (int u = 0; u < 256; ++u) {
            double sum = 0.0;
            int inside = 0;
            for (int s = 0; s < 4; ++s) {
                const double e = escape((u + 0.25 + 0.5 * (s & 1) - kDiscCentre) / kDiscRadius * 1.25,
                                        (v + 0.25 + 0.5 * (s >> 1) - kDiscCentre) / kDiscRadius * 1.25);
                if (e < 0.0) {
                    ++inside;
                } else {
                    sum += exact::log(1.0 + std::max(0.0, e));
                }
            }
            uint8_t index = 0;
            if (inside < 3) {
                const double t = sum / (4 - inside) * 70.0;
                index = uint8_t(1 + int(std::fmod(t, 255.0)));
            }
            out.indices[size_t(v) * 256 + u] = index;
        }
    out.palette[0] = {0, 0, 0};
    for (int i = 1; i < 256; ++i) {
        const double t = (i - 1) / 255.0;
        const Rgb c = Rgb{0.5 + 0.5 * exact::cos(2.0 * kPi * (t + 0.0)), 0.5 + 0.5 * exact::cos(2.0 * kPi * (t + 0.33)),
                          0.5 + 0.5 * exact::cos(2.0 * kPi * (t + 0.67))};
        const Rgb deep =
            mix(Rgb{0.02, 0.0, 0.12}, c, 0.25 + 0.75 * exact::pow(exact::sin(kPi * t * 3.0) * 0.5 + 0.5, 0.8));
        out.palette[i] = {uint8_t(std::lround(clamp01(deep.r) * 63.0)), uint8_t(std::lround(clamp01(deep.g) * 63.0)),
                          uint8_t(std::lround(clamp01(deep.b) * 63.0))};
    }
    return out;
}

void writeTextures(const std::filesystem::path& dir)
{
    writeIndexed(dir, "wormhole", makeWormholeTexture());
    writeIndexed(dir, "colblob", makeColourBlobMap());
    writeIndexed(dir, "envmap", makeChromeMap());
    writeIndexed(dir, "flare", makeFlareMap());
    writeIndexed(dir, "fractal", makeFractalMap());
}

}  // namespace datagen
