/*
 * Draws the show's still pictures in floating-point colour and turns them into bytes. Lettering
 * starts as a coverage mask, which is blurred, widened and lit as bevelled metal over whatever the
 * canvas already holds, so backgrounds and stars have to be painted first. The title's background
 * is a small recursive ray tracer, the logo and icon share one noise-and-glow ground, and the
 * dragon is a folded curve drawn four times. Colours may pass 1.0 while a picture is being built;
 * the title and icon clamp only when they write bytes, while the logo and dragon hand their canvas
 * to a palette reduction. Random details come from fixed seeds, so the order of the draws is part
 * of the picture.
 */
#include "pictures.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "lettering.h"
#include "math/exact_math.h"

namespace datagen {

namespace {

constexpr double kPi = 3.14159265358979323846;

// ---------------------------------------------------------------------------------------
// Raised lettering, lit like polished metal.

struct Metal {
    Rgb top;      // colour of the upper half of the letters
    Rgb horizon;  // the bright band across the middle
    Rgb bottom;   // colour of the lower half
};

// Box blur done as a row pass into b and a column pass back into a, so each round ends with its
// result in a. The window runs up to radius pixels past the borders, so Mask::at has to accept
// coordinates outside the mask. Repeated passes round the box off towards a bell shape, and the
// reach is radius x passes.
Mask blur(const Mask& src, int radius, int passes)
{
    Mask a = src;
    Mask b(src.width, src.height);
    for (int p = 0; p < passes; ++p) {
        for (int y = 0; y < a.height; ++y)
            for (int x = 0; x < a.width; ++x) {
                float s = 0.0f;
                for (int d = -radius; d <= radius; ++d) s += a.at(x + d, y);
                b.ref(x, y) = s / float(2 * radius + 1);
            }
        for (int y = 0; y < a.height; ++y)
            for (int x = 0; x < a.width; ++x) {
                float s = 0.0f;
                for (int d = -radius; d <= radius; ++d) s += b.at(x, y + d);
                a.ref(x, y) = s / float(2 * radius + 1);
            }
    }
    return a;
}

// Draws `ink` (coverage at the canvas's size) onto the canvas: a soft drop shadow, a dark
// rim, then bevelled metal whose colour runs top to bottom over the letters' own height.
void paintMetalText(RgbCanvas& canvas, const Mask& ink, int left, int top, const Metal& metal, double bevel,
                    std::optional<Rgb> glow)
{
    // Painting is confined to the mask's own rectangle. Rim, shadow and glow spread beyond the
    // letters, so the mask needs enough margin or they are cut off in a straight line.
    const int w = ink.width;
    const int h = ink.height;
    const std::vector<float> inside = insideDistance(ink);
    std::vector<double> height(inside.size());
    // The square root gives the edge a round shoulder: a quarter of the bevel width in, the height
    // is already 0.5, and from the full width on it stays flat at 1.
    for (size_t i = 0; i < inside.size(); ++i) height[i] = std::sqrt(clamp01(inside[i] / bevel));
    // The lower limit keeps a shadow under small text: a bevel of 1.5 gives int(0.9) = 0, raised
    // to 1, while a bevel of 7 gives 4.
    const Mask shadow = blur(ink, std::max(1, int(bevel * 0.6)), 2);
    Mask rim(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // The rim is the ink widened by two pixels: each pixel takes the strongest coverage in
            // a 5 x 5 block without its four corners, whose squared distance of 8 exceeds 5.
            float m = 0.0f;
            for (int dy = -2; dy <= 2; ++dy)
                for (int dx = -2; dx <= 2; ++dx)
                    if (dx * dx + dy * dy <= 5) m = std::max(m, ink.at(x + dx, y + dy));
            rim.ref(x, y) = m;
        }
    // Blurring the rim rather than the ink makes the glow start outside the dark outline. Without
    // a glow the empty mask is only a placeholder and is not read below.
    const Mask halo = glow ? blur(rim, std::max(2, int(bevel * 1.5)), 3) : Mask(w, h);
    // These start crossed over, so a mask with no pixel above half coverage leaves inkBottom below
    // inkTop. The max(1.0, ...) in the colour lookup then keeps the division valid.
    int inkTop = h;
    int inkBottom = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (ink.at(x, y) > 0.5f) {
                inkTop = std::min(inkTop, y);
                inkBottom = std::max(inkBottom, y);
            }
    const int shift = std::max(2, int(bevel * 0.5));
    // The height vector has no bounds check of its own, and the slopes below look one pixel past
    // the mask. Outside counts as height 0, so ink touching the border still slopes down there.
    auto heightAt = [&](int x, int y) {
        if (x < 0 || y < 0 || x >= w || y >= h) return 0.0;
        return height[size_t(y) * w + x];
    };
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int cx = left + x;
            const int cy = top + y;
            if (cx < 0 || cy < 0 || cx >= canvas.width || cy >= canvas.height) continue;
            Rgb c = canvas.at(cx, cy);
            if (glow) c = c + *glow * (halo.at(x, y) * 0.9);
            // The order of layers matters: glow first, then the shadow that darkens it, then the
            // rim over both, and the metal last. Reading the shadow up and to the left moves it
            // down and to the right, away from the light.
            c = c * (1.0 - 0.7 * shadow.at(x - shift, y - shift));
            c = mix(c, Rgb{0.02, 0.01, 0.03}, rim.at(x, y));
            const double a = ink.at(x, y);
            if (a > 0.0) {
                // Central difference across two pixels, hence the 0.5. Heights were scaled to 0..1
                // over the bevel, so multiplying by bevel restores a slope in pixels, and the
                // normal is (-gx, -gy, 1) made unit length.
                const double gx = (heightAt(x + 1, y) - heightAt(x - 1, y)) * bevel * 0.5;
                const double gy = (heightAt(x, y + 1) - heightAt(x, y - 1)) * bevel * 0.5;
                const double len = std::sqrt(gx * gx + gy * gy + 1.0);
                const double nx = -gx / len;
                const double ny = -gy / len;
                const double nz = 1.0 / len;
                // Light from the upper left, in front.
                const double diffuse = std::max(0.0, nx * -0.45 + ny * -0.55 + nz * 0.7);
                // The half vector for the highlight: the light (-0.45, -0.55, 0.7) plus a viewer
                // straight ahead (0, 0, 1), normalised through hl.
                const double hx = -0.45;
                const double hy = -0.55;
                const double hz = 1.7;
                const double hl = std::sqrt(hx * hx + hy * hy + hz * hz);
                const double specular = exact::pow(std::max(0.0, (nx * hx + ny * hy + nz * hz) / hl), 40.0);
                // Position down the letters, 0 at the top of the ink and 1 at the bottom, bent by
                // the surface tilt. On an upper edge ny is negative, so it takes its colour from
                // higher up, much as a curved mirror would.
                const double t =
                    std::clamp((y - inkTop) / std::max(1.0, double(inkBottom - inkTop)) + ny * 0.25, 0.0, 1.0);
                // Both branches give the horizon colour at t = 0.5, so they meet without a seam.
                // The change to the lower colour is squeezed into 0.5..0.62, which makes the hard
                // line typical of chrome, and below that it darkens to 60 percent.
                Rgb base = t < 0.5 ? mix(metal.top, metal.horizon, smoothstep(0.0, 0.5, t))
                                   : mix(metal.horizon, metal.bottom, smoothstep(0.5, 0.62, t));
                if (t >= 0.5) base = mix(base, metal.bottom * 0.6, smoothstep(0.62, 1.0, t));
                const Rgb lit = base * (0.35 + 0.85 * diffuse) + Rgb{1.0, 1.0, 1.0} * (specular * 0.9);
                c = mix(c, lit, a);
            }
            canvas.at(cx, cy) = c;
        }
}

// Picks the pixel size from the two limits first and adds the margin afterwards in renderLine, so
// callers place the result by the mask's own width and height, not by the limits.
Mask renderFitted(const std::string& text, Face face, int maxWidth, int maxHeight, int margin)
{
    const int size = fitPixelSize(text, face, maxWidth, maxHeight, maxHeight * 2);
    return renderLine(text, face, size, margin);
}

// ---------------------------------------------------------------------------------------
// The title: a small ray-traced scene of polished spheres over a chequered floor at dusk.

struct Vec {
    double x, y, z;
};
Vec operator+(Vec a, Vec b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vec operator-(Vec a, Vec b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec operator*(Vec a, double s) { return {a.x * s, a.y * s, a.z * s}; }
double dot(Vec a, Vec b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
// The argument must not have zero length, or the division yields infinities and NaNs.
Vec unit(Vec a) { return a * (1.0 / std::sqrt(dot(a, a))); }

struct Sphere {
    Vec centre;
    double radius;
    Rgb tint;
    double mirror;  // share of reflected light
};

// Each centre's height equals its radius, so the spheres rest on the floor plane y = 0 that trace
// assumes. Changing a radius means changing that height too.
const Sphere kSpheres[] = {
    {{0.0, 1.25, 0.0}, 1.25, {0.9, 0.92, 1.0}, 0.85}, {{-2.6, 0.7, -0.9}, 0.7, {1.0, 0.35, 0.25}, 0.5},
    {{2.5, 0.8, -0.6}, 0.8, {1.0, 0.75, 0.3}, 0.6},   {{1.3, 0.35, -2.2}, 0.35, {0.35, 0.9, 0.6}, 0.5},
    {{-1.2, 0.3, -2.4}, 0.3, {0.5, 0.55, 1.0}, 0.5},
};
const Vec kSunDirection = unit({-0.5, 0.35, 0.8});

// Expects a unit direction, since the sun terms are powers of a cosine. Directions below the
// horizon take the horizon colour. The power of 300 draws the small disc of the sun and the power
// of 12 the wide haze around it.
Rgb skyColour(Vec d)
{
    const double up = std::max(0.0, d.y);
    Rgb c = mix(Rgb{1.0, 0.55, 0.35}, Rgb{0.35, 0.15, 0.45}, exact::pow(up, 0.45));
    c = mix(c, Rgb{0.05, 0.04, 0.18}, smoothstep(0.25, 0.9, up));
    const double sun = std::max(0.0, dot(d, kSunDirection));
    c = c + Rgb{1.0, 0.8, 0.5} * (exact::pow(sun, 300.0) * 1.5 + exact::pow(sun, 12.0) * 0.35);
    return c;
}

// Follows one ray and returns its colour. dir must be unit length, because the sphere equation is
// solved with a leading coefficient of 1. depth is the number of further reflections; at 0 the
// mirrored ray reads the sky directly, which ends the recursion without leaving black patches.
Rgb trace(Vec origin, Vec dir, int depth)
{
    double nearest = 1e9;
    const Sphere* hit = nullptr;
    for (const Sphere& s : kSpheres) {
        const Vec oc = origin - s.centre;
        const double b = dot(oc, dir);
        const double c = dot(oc, oc) - s.radius * s.radius;
        const double disc = b * b - c;
        if (disc < 0.0) continue;
        // Only the nearer root is used, so a ray starting inside a sphere does not see that
        // sphere's far wall. The 1e-4 limit stops a reflected ray from hitting the surface it has
        // just left.
        const double t = -b - std::sqrt(disc);
        if (t > 1e-4 && t < nearest) {
            nearest = t;
            hit = &s;
        }
    }
    // 1e9 means that the floor is not hit. The slope limit of 1e-6 keeps real distances far below
    // that: from the eye height of 1.6 the furthest is about 1.6 million.
    const double tFloor = dir.y < -1e-6 ? -origin.y / dir.y : 1e9;
    if (hit == nullptr && tFloor >= 1e9) return skyColour(dir);
    // Tests the spheres alone: the sun stands above the horizon, so a ray towards it from above
    // the floor cannot meet the floor. Any hit is enough, so there is no search for the nearest.
    auto shadowed = [&](Vec p) {
        for (const Sphere& s : kSpheres) {
            const Vec oc = p - s.centre;
            const double b = dot(oc, kSunDirection);
            const double c = dot(oc, oc) - s.radius * s.radius;
            if (b * b - c > 0.0 && -b - std::sqrt(b * b - c) > 1e-4) return true;
        }
        return false;
    };
    if (hit != nullptr && nearest < tFloor) {
        // Dividing by the radius already makes the normal unit length. New rays start 1e-3 along
        // it, so that rounding cannot place them under the surface and make the sphere shadow
        // itself.
        const Vec p = origin + dir * nearest;
        const Vec n = (p - hit->centre) * (1.0 / hit->radius);
        const Vec r = dir - n * (2.0 * dot(dir, n));
        const double diffuse = shadowed(p + n * 1e-3) ? 0.0 : std::max(0.0, dot(n, kSunDirection));
        const Rgb reflected = depth > 0 ? trace(p + n * 1e-3, r, depth - 1) : skyColour(r);
        const Rgb body = hit->tint * (0.12 + 0.6 * diffuse);
        // The reflection is multiplied by the sphere's tint, as coloured metal does, and mirror
        // then sets its share against the body colour.
        Rgb c = mix(body, Rgb{reflected.r * hit->tint.r, reflected.g * hit->tint.g, reflected.b * hit->tint.b},
                    hit->mirror);
        const double specular = exact::pow(std::max(0.0, dot(r, kSunDirection)), 80.0);
        return c + Rgb{1.0, 0.95, 0.85} * specular;
    }
    const Vec p = origin + dir * tFloor;
    // Tiles are 1.25 units wide. floor is needed because a plain cast rounds towards zero: x =
    // -0.5 gives -0.4, which must land in tile -1, not share tile 0 and make a double-width strip
    // along the axis.
    const int cx = int(std::floor(p.x * 0.8));
    const int cz = int(std::floor(p.z * 0.8));
    const bool light = ((cx + cz) & 1) != 0;
    Rgb tile = light ? Rgb{0.75, 0.7, 0.8} : Rgb{0.1, 0.06, 0.2};
    const double lit = shadowed(p + Vec{0, 1e-3, 0}) ? 0.35 : 1.0;
    tile = tile * (0.25 + 0.75 * lit * std::max(0.0, kSunDirection.y) * 1.6);
    // Mirroring in the plane y = 0 only flips the sign of y, so the ray stays unit length.
    const Vec r = {dir.x, -dir.y, dir.z};
    const Rgb reflected = depth > 0 ? trace(p + Vec{0, 1e-3, 0}, r, depth - 1) : skyColour(r);
    Rgb c = mix(tile, reflected, 0.3);
    // The floor fades into haze before its pattern turns to noise.
    const double haze = clamp01(1.0 - exact::exp(-tFloor * 0.035));
    // The haze takes the sky colour just above the horizon in the same heading, so the far floor
    // runs into the sky without an edge. At distance 20 the blend is about one half.
    return mix(c, skyColour({dir.x, 0.02, dir.z}), haze);
}

}  // namespace

// Returns 640 x 480 pixels, top row first, as red, green and blue bytes with no header, so a
// reader has to know the size. The scene comes first, then the stars, then the lettering, and the
// dither last because it depends on the final colours.
std::vector<uint8_t> makeTitlePicture()
{
    constexpr int kWidth = 640;
    constexpr int kHeight = 480;
    RgbCanvas canvas(kWidth, kHeight);
    const Vec eye = {0.0, 1.6, -7.5};
    const Vec forward = unit(Vec{0.0, 1.05, 0.0} - eye);
    // A level vector at right angles to forward; it would have zero length if the camera looked
    // straight up or down. The cross product after it then gives an up vector that is already unit
    // length.
    const Vec right = unit({forward.z, 0.0, -forward.x});
    const Vec up = {forward.y * right.z - forward.z * right.y, forward.z * right.x - forward.x * right.z,
                    forward.x * right.y - forward.y * right.x};
    // Half the width of the image plane at distance 1, not an angle: 0.62 gives a view about 64
    // degrees wide. The vertical extent is scaled by 480/640 to keep the pixels square.
    constexpr double kFov = 0.62;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            Rgb sum;
            for (int sy = 0; sy < 2; ++sy)
                for (int sx = 0; sx < 2; ++sx) {
                    // Four rays a pixel, at 0.25 and 0.75 along each axis, are averaged to smooth
                    // the edges.
                    const double px = ((x + 0.25 + 0.5 * sx) / kWidth * 2.0 - 1.0) * kFov;
                    const double py = (1.0 - (y + 0.25 + 0.5 * sy) / kHeight * 2.0) * kFov * kHeight / kWidth;
                    const Vec dir = unit(forward + right * px + up * py);
                    sum = sum + trace(eye, dir, 2);
                }
            canvas.at(x, y) = sum * 0.25;
        }
    // Stars in the high sky.
    Random rng(0x57A25);
    // The power of 1.6 crowds the stars towards the top, and they fade on the way down, to about
    // an eighth at row 149. The column stays in range only while uniform() is below 1.
    for (int i = 0; i < 160; ++i) {
        const int x = int(rng.uniform() * kWidth);
        const int y = int(exact::pow(rng.uniform(), 1.6) * 150.0);
        const double b = rng.range(0.2, 0.8) * (1.0 - y / 170.0);
        canvas.at(x, y) = canvas.at(x, y) + Rgb{b, b, b * 1.1};
    }

    const Mask group = renderFitted("Orrimund", Face::SerifBold, 360, 54, 8);
    paintMetalText(canvas, group, (kWidth - group.width) / 2, 26,
                   {{1.0, 0.95, 0.8}, {1.0, 0.85, 0.45}, {0.7, 0.35, 0.1}}, 4.0, std::nullopt);
    const Mask presents = renderLine("presents", Face::SerifBold, 22, 4);
    paintMetalText(canvas, presents, (kWidth - presents.width) / 2, 26 + group.height + 2,
                   {{0.9, 0.9, 1.0}, {0.8, 0.8, 0.95}, {0.5, 0.5, 0.7}}, 1.5, std::nullopt);
    const Mask title = renderFitted("VEXALINE", Face::SansBold, 580, 96, 14);
    paintMetalText(canvas, title, (kWidth - title.width) / 2, kHeight - title.height - 18,
                   {{0.85, 0.95, 1.0}, {1.0, 1.0, 1.0}, {0.25, 0.35, 0.8}}, 7.0, Rgb{0.9, 0.35, 0.7});

    // Ordered dither of the step the display's 5:6:5 drops, so gradients do not band.
    static constexpr int kBayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
    std::vector<uint8_t> out(size_t(kWidth) * kHeight * 3);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const Rgb& c = canvas.at(x, y);
            // The offset runs from -0.469 to +0.469 of a step and averages zero. Red and blue lose
            // three bits, a step of 8, so they move by up to 3.75; green loses two, a step of 4,
            // and moves by up to 1.875.
            const double t = (kBayer[y & 3][x & 3] + 0.5) / 16.0 - 0.5;
            const double comps[3] = {c.r, c.g, c.b};
            const double steps[3] = {8.0, 4.0, 8.0};
            for (int k = 0; k < 3; ++k) {
                const double v = clamp01(comps[k]) * 255.0 + t * steps[k];
                // The dither can push a value to -3.75 or 258.75, so it is clamped before the
                // cast, which would otherwise wrap black to nearly white.
                out[(size_t(y) * kWidth + x) * 3 + k] = uint8_t(std::clamp(int(std::lround(v)), 0, 255));
            }
        }
    return out;
}

IndexedPicture makeLogo()
{
    // Only rows 10..189 and columns 5..316 are ever seen, so the word sits inside that frame
    // and the ground darkens to black toward its edges, where the screen shows colour 0.
    constexpr int kWidth = 320;
    constexpr int kHeight = 200;
    RgbCanvas canvas(kWidth, kHeight);
    Random rng(0x1060);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            // 160.5 is the middle of the visible columns 5..316, so the glow is centred on what is
            // seen, not on the full 320.
            const double dx = (x - 160.5) / 160.0;
            const double dy = (y - 100.0) / 90.0;
            const double glow = exact::exp(-(dx * dx * 1.5 + dy * dy * 5.0));
            const double clouds = fractalNoise(x / 40.0, y / 40.0, 64, 4, 808);
            Rgb c = mix(Rgb{0.01, 0.01, 0.04}, Rgb{0.12, 0.05, 0.25}, clamp01(glow * (0.7 + 0.5 * clouds)));
            // The edges are given in reverse, so the factor is 1 up to 0.6 and falls to 0 at 1.05.
            // At column 5, where dx is about -0.97, some 8 percent of the colour is left.
            const double vignette = smoothstep(1.05, 0.6, std::max(std::fabs(dx), std::fabs(dy) * 0.9));
            canvas.at(x, y) = c * vignette;
        }
    for (int i = 0; i < 90; ++i) {
        // Columns 12..307 and rows 16..183 keep the stars inside the visible frame.
        const int x = 12 + int(rng.uniform() * 296);
        const int y = 16 + int(rng.uniform() * 168);
        const double b = rng.range(0.25, 0.9);
        canvas.at(x, y) = canvas.at(x, y) + Rgb{b * 0.8, b * 0.85, b};
    }
    const Mask word = renderFitted("VEXALINE", Face::SansBold, 284, 70, 10);
    // Centred in the 312 x 180 visible area, then raised six rows to make room for the small line
    // at row 150.
    paintMetalText(canvas, word, 5 + (312 - word.width) / 2, 10 + (180 - word.height) / 2 - 6,
                   {{0.8, 0.9, 1.0}, {1.0, 1.0, 1.0}, {0.95, 0.45, 0.15}}, 5.0, Rgb{0.35, 0.2, 0.9});
    const Mask line = renderLine("o r r i m u n d   1 9 9 7", Face::SansBold, 10, 3);
    paintMetalText(canvas, line, 5 + (312 - line.width) / 2, 150, {{0.7, 0.7, 0.9}, {0.9, 0.9, 1.0}, {0.5, 0.5, 0.8}},
                   1.0, std::nullopt);
    return reduceToPalette(canvas, false);
}

// Returns kIconSize squared pixels of four bytes: red, green, blue and coverage. The colours are
// not multiplied by the coverage, so whoever blends the icon has to do that.
std::vector<uint8_t> makeIcon()
{
    // The logo in a square: its violet glow over the clouds, a few of its stars, and the
    // word's first letter in the word's metal, on a rounded square that is clear outside.
    RgbCanvas canvas(kIconSize, kIconSize);
    for (int y = 0; y < kIconSize; ++y)
        for (int x = 0; x < kIconSize; ++x) {
            const double dx = (x + 0.5 - kIconSize / 2.0) / (kIconSize / 2.0);
            const double dy = (y + 0.5 - kIconSize / 2.0) / (kIconSize / 2.0);
            const double glow = exact::exp(-(dx * dx + dy * dy) * 1.6);
            const double clouds = fractalNoise(x / 40.0, y / 40.0, 64, 4, 808);
            canvas.at(x, y) = mix(Rgb{0.01, 0.01, 0.04}, Rgb{0.12, 0.05, 0.25}, clamp01(glow * (0.8 + 0.5 * clouds)));
        }
    // The same seed and order of draws as in makeLogo, so these are the logo's first 24 stars,
    // spread over the square in the same proportions.
    Random rng(0x1060);
    for (int i = 0; i < 24; ++i) {
        const int x = 12 + int(rng.uniform() * (kIconSize - 24));
        const int y = 12 + int(rng.uniform() * (kIconSize - 24));
        const double b = rng.range(0.25, 0.9);
        canvas.at(x, y) = canvas.at(x, y) + Rgb{b * 0.8, b * 0.85, b};
    }
    const Mask letter = renderFitted("V", Face::SansBold, kIconSize * 3 / 4, kIconSize * 3 / 4, 12);
    paintMetalText(canvas, letter, (kIconSize - letter.width) / 2, (kIconSize - letter.height) / 2,
                   {{0.8, 0.9, 1.0}, {1.0, 1.0, 1.0}, {0.95, 0.45, 0.15}}, 12.0, Rgb{0.35, 0.2, 0.9});

    // Coverage of the rounded square, four by four samples a pixel.
    constexpr double kRadius = kIconSize * 0.18;
    std::vector<uint8_t> rgba(size_t(kIconSize) * kIconSize * 4);
    for (int y = 0; y < kIconSize; ++y)
        for (int x = 0; x < kIconSize; ++x) {
            int inside = 0;
            for (int sy = 0; sy < 4; ++sy)
                for (int sx = 0; sx < 4; ++sx) {
                    const double px = x + (sx + 0.5) / 4.0, py = y + (sy + 0.5) / 4.0;
                    // The nearest point of the square shrunk by the corner radius. A sample counts
                    // as inside when it lies within the radius of that point, which rounds the
                    // corners and leaves the sides straight. With 8 of 16 samples inside, alpha is
                    // 127.5, stored as 128.
                    const double cx = std::clamp(px, kRadius, kIconSize - kRadius),
                                 cy = std::clamp(py, kRadius, kIconSize - kRadius);
                    inside += (px - cx) * (px - cx) + (py - cy) * (py - cy) <= kRadius * kRadius;
                }
            const Rgb& c = canvas.at(x, y);
            uint8_t* out = &rgba[(size_t(y) * kIconSize + x) * 4];
            out[0] = uint8_t(std::lround(clamp01(c.r) * 255.0));
            out[1] = uint8_t(std::lround(clamp01(c.g) * 255.0));
            out[2] = uint8_t(std::lround(clamp01(c.b) * 255.0));
            out[3] = uint8_t(std::lround(inside * 255.0 / 16.0));
        }
    return rgba;
}

IndexedPicture makeDragon()
{
    // Four Heighway dragons wound from one point, each a quarter turn from the next: together
    // they tile the plane around the centre, each in its own fire colour, over a dark ember sky.
    constexpr int kWidth = 320;
    constexpr int kHeight = 450;
    constexpr int kOrder = 11;
    // 2048 unit steps give 2049 curve points and 2048 midpoints for each arm.
    constexpr int kSegments = 1 << kOrder;
    std::vector<std::array<double, 2>> unitCurve;
    {
        int dir = 0;
        int x = 0;
        int y = 0;
        static constexpr int kStep[4][2] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}};
        unitCurve.push_back({0.0, 0.0});
        for (int i = 1; i <= kSegments; ++i) {
            x += kStep[dir][0];
            y += kStep[dir][1];
            unitCurve.push_back({double(x), double(y)});
            // i & -i isolates the lowest set bit of i, and the bit above it decides the fold. For
            // i = 1 and 2 that bit is clear, so dir goes up by one; for i = 3 it is set, so dir
            // goes up by three, which is one step back modulo 4.
            const bool turnRight = (((i & -i) << 1) & i) != 0;
            dir = (dir + (turnRight ? 3 : 1)) & 3;
        }
    }
    // Rounded corners: the drawn line runs through the middles of the segments.
    std::vector<std::array<double, 2>> mids;
    for (size_t i = 0; i + 1 < unitCurve.size(); ++i)
        mids.push_back({0.5 * (unitCurve[i][0] + unitCurve[i + 1][0]), 0.5 * (unitCurve[i][1] + unitCurve[i + 1][1])});
    // One pair of limits serves both axes, because the four quarter turns make the whole figure
    // equally wide and high. They also make lo equal to -hi apart from rounding, so the common
    // starting point lands at about (160, 178).
    double lo = 1e9;
    double hi = -1e9;
    for (int q = 0; q < 4; ++q)
        for (const auto& p : mids) {
            const double c = exact::cos(q * kPi / 2.0);
            const double s = exact::sin(q * kPi / 2.0);
            const double rx = p[0] * c - p[1] * s;
            const double ry = p[0] * s + p[1] * c;
            lo = std::min({lo, rx, ry});
            hi = std::max({hi, rx, ry});
        }
    // Fits the midpoints into a 292-pixel square, about 14 pixels clear of the left and right
    // borders.
    const double scale = 292.0 / (hi - lo);
    const double centreX = 160.0 - (hi + lo) * 0.5 * scale;
    const double centreY = 178.0 - (hi + lo) * 0.5 * scale;

    RgbCanvas canvas(kWidth, kHeight);
    Random rng(0xD4A60);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const double dx = (x - 160.0) / 200.0;
            const double dy = (y - 178.0) / 200.0;
            const double r = std::sqrt(dx * dx + dy * dy);
            const double smoke = fractalNoise(x / 50.0, y / 50.0, 64, 5, 4242);
            Rgb c = mix(Rgb{0.22, 0.04, 0.03}, Rgb{0.02, 0.0, 0.03}, smoothstep(0.0, 1.1, r));
            c = c + Rgb{0.12, 0.03, 0.02} * clamp01(smoke + 0.2);
            canvas.at(x, y) = c;
        }
    for (int i = 0; i < 220; ++i) {
        const int x = int(rng.uniform() * kWidth);
        const int y = int(rng.uniform() * kHeight);
        const double b = rng.range(0.15, 0.7);
        canvas.at(x, y) = canvas.at(x, y) + Rgb{b, b * 0.85, b * 0.7};
    }
    const Rgb hues[4][2] = {{{1.0, 0.9, 0.4}, {0.95, 0.45, 0.05}},
                            {{1.0, 0.35, 0.2}, {0.6, 0.02, 0.05}},
                            {{1.0, 0.6, 0.9}, {0.55, 0.1, 0.6}},
                            {{1.0, 0.7, 0.3}, {0.75, 0.25, 0.02}}};
    // Holds the strongest line coverage seen at each pixel. A sum would leave bright beads where
    // neighbouring segments overlap.
    std::vector<double> glowBuffer(size_t(kWidth) * kHeight, 0.0);
    constexpr double kHalfWidth = 0.85;
    for (int q = 0; q < 4; ++q) {
        const double c = exact::cos(q * kPi / 2.0);
        const double s = exact::sin(q * kPi / 2.0);
        auto place = [&](const std::array<double, 2>& p) {
            return std::array<double, 2>{centreX + (p[0] * c - p[1] * s) * scale,
                                         centreY + (p[0] * s + p[1] * c) * scale};
        };
        for (size_t i = 0; i + 1 < mids.size(); ++i) {
            const auto a = place(mids[i]);
            const auto b = place(mids[i + 1]);
            // Runs from 0 at the centre to just under 1 at the arm's end. The power of 0.7 brings
            // the outer colour in sooner: a quarter of the way along, the mix is already about
            // 0.38.
            const double along = double(i) / double(mids.size());
            const Rgb colour = mix(hues[q][0], hues[q][1], exact::pow(along, 0.7));
            // Coverage ends 1.35 pixels from the segment, so two pixels of padding hold it; the
            // loops below clip the box to the canvas.
            const int x0 = int(std::floor(std::min(a[0], b[0]) - 2));
            const int x1 = int(std::ceil(std::max(a[0], b[0]) + 2));
            const int y0 = int(std::floor(std::min(a[1], b[1]) - 2));
            const int y1 = int(std::ceil(std::max(a[1], b[1]) + 2));
            const double ex = b[0] - a[0];
            const double ey = b[1] - a[1];
            // Not zero, because the curve turns at each point and neighbouring midpoints therefore
            // differ by half a step on both axes.
            const double len2 = ex * ex + ey * ey;
            for (int y = std::max(0, y0); y <= std::min(kHeight - 1, y1); ++y)
                for (int x = std::max(0, x0); x <= std::min(kWidth - 1, x1); ++x) {
                    const double px = x + 0.5 - a[0];
                    const double py = y + 0.5 - a[1];
                    const double t = std::clamp((px * ex + py * ey) / len2, 0.0, 1.0);
                    const double dx = px - ex * t;
                    const double dy = py - ey * t;
                    const double d = std::sqrt(dx * dx + dy * dy);
                    // Full up to 0.35 pixels from the centre line, one half at 0.85 and gone at
                    // 1.35, which gives the line a soft edge one pixel wide.
                    const double cover = clamp01(kHalfWidth + 0.5 - d);
                    if (cover <= 0.0) continue;
                    Rgb& dst = canvas.at(x, y);
                    const double shade = 1.0 - 0.35 * clamp01(d / kHalfWidth);
                    // Blending happens in drawing order, so where arms touch, the later one lies
                    // on top.
                    dst = mix(dst, colour * shade, cover);
                    double& g = glowBuffer[size_t(y) * kWidth + x];
                    g = std::max(g, cover);
                }
        }
    }
    Mask glow(kWidth, kHeight);
    for (size_t i = 0; i < glowBuffer.size(); ++i) glow.alpha[i] = float(glowBuffer[i]);
    // Two passes of radius 4 carry the glow up to eight pixels. It is added after the four arms
    // are finished, so it warms the lines themselves as well as the sky around them.
    glow = blur(glow, 4, 2);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            canvas.at(x, y) = canvas.at(x, y) + Rgb{0.5, 0.18, 0.04} * (glow.at(x, y) * 0.6);
    return reduceToPalette(canvas, true);
}

// Writes the title as plain bytes, while the logo and dragon go to writeIndexed with a base name
// instead of a full file name.
void writePictures(const std::filesystem::path& dir)
{
    writeBytes(dir / "intropic.raw", makeTitlePicture());
    writeIndexed(dir, "vexaline", makeLogo());
    writeIndexed(dir, "dragon", makeDragon());
}

}  // namespace datagen
