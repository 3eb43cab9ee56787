/*
 * Turns a line of text into a coverage mask with FreeType, and offers the mask operations that
 * raised lettering is built from. layOut walks the string once, keeping the pen position, and
 * passes each rendered glyph to a callback; renderLine runs it twice, first to measure the ink and
 * then to draw into a mask of that size. fitPixelSize calls renderLine at falling sizes until the
 * ink fits. insideDistance turns a mask into distances from the edge of the ink, by
 * one-dimensional passes over columns and then rows.
 */
#include "lettering.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <stdexcept>

namespace datagen {

namespace {

// The paths are absolute, so the fonts must be installed where Debian puts them. SansBold breaks
// out to the last return, which leaves no way through the function without a path.
const char* fontFile(Face face)
{
    switch (face) {
    case Face::SerifBold: return "/usr/share/fonts/truetype/dejavu/DejaVuSerif-Bold.ttf";
    case Face::SansCondensedBold: return "/usr/share/fonts/truetype/dejavu/DejaVuSansCondensed-Bold.ttf";
    case Face::SansBold: break;
    }
    return "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
}

// FT_Library and FT_Face are pointers already, so the smart pointers below are declared on the
// types they point to and release them through these deleters.
struct LibraryDeleter {
    void operator()(FT_Library lib) const { FT_Done_FreeType(lib); }
};
struct FaceDeleter {
    void operator()(FT_Face f) const { FT_Done_Face(f); }
};
using LibraryPtr = std::unique_ptr<std::remove_pointer_t<FT_Library>, LibraryDeleter>;
using FacePtr = std::unique_ptr<std::remove_pointer_t<FT_Face>, FaceDeleter>;

// Bounds of the inked pixels, both ends inclusive. They start inside out, so the first pixel sets
// all four, and right < left still holds if there was none.
struct Ink {
    int left = std::numeric_limits<int>::max();
    int top = std::numeric_limits<int>::max();
    int right = std::numeric_limits<int>::min();
    int bottom = std::numeric_limits<int>::min();
};

// Lays the glyphs out on a baseline at y = 0 and hands every rendered bitmap to `sink`
// with its pen position.
template <typename Sink>
void layOut(const std::string& text, Face face, int pixelSize, Sink&& sink)
{
    FT_Library rawLib = nullptr;
    if (FT_Init_FreeType(&rawLib) != 0) throw std::runtime_error("FreeType did not start");
    // Owned from here on, so a throw below still releases it. The library must be declared before
    // the face: locals are destroyed in reverse, and FT_Done_FreeType would take the face with it.
    LibraryPtr lib(rawLib);
    FT_Face rawFace = nullptr;
    if (FT_New_Face(rawLib, fontFile(face), 0, &rawFace) != 0)
        throw std::runtime_error(std::string("cannot open font ") + fontFile(face) + " (Debian: fonts-dejavu-core)");
    FacePtr ftFace(rawFace);
    // A width of 0 tells FreeType to use the same value as the height.
    FT_Set_Pixel_Sizes(rawFace, 0, FT_UInt(pixelSize));
    long penX = 0;  // 26.6
    FT_UInt previous = 0;
    // Each byte is looked up as one character, so a multi-byte UTF-8 sequence would come out as
    // several glyphs. The unsigned type keeps bytes above 127 from becoming negative codes.
    for (unsigned char ch : text) {
        const FT_UInt glyph = FT_Get_Char_Index(rawFace, ch);
        // Index 0 is the missing glyph and also marks the start of the line; neither is kerned.
        if (previous != 0 && FT_HAS_KERNING(rawFace)) {
            FT_Vector kern;
            FT_Get_Kerning(rawFace, previous, glyph, FT_KERNING_DEFAULT, &kern);
            penX += kern.x;
        }
        if (FT_Load_Glyph(rawFace, glyph, FT_LOAD_RENDER | FT_LOAD_NO_HINTING) != 0)
            throw std::runtime_error("cannot render a glyph");
        const FT_GlyphSlot slot = rawFace->glyph;
        // The pen counts 64ths of a pixel, and adding 32 rounds to the nearest: 100/64 = 1.56
        // gives 132 >> 6 = 2. Only the drawing position is rounded, so the error does not build up
        // along the line.
        const int originX = int((penX + 32) >> 6) + slot->bitmap_left;
        // bitmap_top counts upward from the baseline while rows grow downward, hence the sign.
        const int originY = -slot->bitmap_top;
        // The bitmap lives in the face's glyph slot and is overwritten by the next load, so the
        // sink has to use it at once.
        sink(slot->bitmap, originX, originY);
        penX += slot->advance.x;
        previous = glyph;
    }
}

}  // namespace

Mask renderLine(const std::string& text, Face face, int pixelSize, int margin)
{
    Ink ink;
    layOut(text, face, pixelSize, [&](const FT_Bitmap& bm, int ox, int oy) {
        for (unsigned r = 0; r < bm.rows; ++r)
            for (unsigned c = 0; c < bm.width; ++c)
                if (bm.buffer[r * unsigned(bm.pitch) + c] != 0) {
                    ink.left = std::min(ink.left, ox + int(c));
                    ink.right = std::max(ink.right, ox + int(c));
                    ink.top = std::min(ink.top, oy + int(r));
                    ink.bottom = std::max(ink.bottom, oy + int(r));
                }
    });
    // Empty text or nothing but spaces leaves no ink; the result is then just the margins.
    if (ink.right < ink.left) return Mask(2 * margin, 2 * margin);
    // The + 1 is there because both bounds are inclusive: ink in columns 3 to 12 with a margin of
    // 2 gives 10 + 4 = 14 columns.
    Mask mask(ink.right - ink.left + 1 + 2 * margin, ink.bottom - ink.top + 1 + 2 * margin);
    layOut(text, face, pixelSize, [&](const FT_Bitmap& bm, int ox, int oy) {
        for (unsigned r = 0; r < bm.rows; ++r)
            for (unsigned c = 0; c < bm.width; ++c) {
                // A glyph's bitmap may reach past its ink with empty pixels, and so past the
                // mask when the margin is small: only ink is placed.
                const unsigned char value = bm.buffer[r * unsigned(bm.pitch) + c];
                if (value == 0) continue;
                const int x = ox + int(c) - ink.left + margin;
                const int y = oy + int(r) - ink.top + margin;
                float& a = mask.ref(x, y);
                // Neighbouring glyphs can share a pixel; their coverages add up, to 1 at most.
                a = std::min(1.0f, a + value / 255.0f);
            }
    });
    return mask;
}

// Renders the line at each size from the largest down and measures its ink without a margin. If
// nothing down to 5 fits, 4 is returned without being tried.
int fitPixelSize(const std::string& text, Face face, int maxWidth, int maxHeight, int maxPixelSize)
{
    for (int size = maxPixelSize; size > 4; --size) {
        const Mask m = renderLine(text, face, size, 0);
        if (m.width <= maxWidth && m.height <= maxHeight) return size;
    }
    return 4;
}

// Parts of `src` that fall outside `dst` are dropped, so x and y may be negative.
void stamp(Mask& dst, const Mask& src, int x, int y)
{
    for (int r = 0; r < src.height; ++r)
        for (int c = 0; c < src.width; ++c) {
            const int tx = x + c;
            const int ty = y + r;
            if (tx < 0 || ty < 0 || tx >= dst.width || ty >= dst.height) continue;
            float& a = dst.ref(tx, ty);
            a = std::min(1.0f, a + src.at(c, r));
        }
}

// Rows and columns left over by the division are dropped: a width of 103 at factor 4 gives 25
// columns and ignores the last 3.
Mask shrink(const Mask& src, int factor)
{
    Mask out(src.width / factor, src.height / factor);
    const float norm = 1.0f / float(factor * factor);
    for (int y = 0; y < out.height; ++y)
        for (int x = 0; x < out.width; ++x) {
            float s = 0.0f;
            for (int dy = 0; dy < factor; ++dy)
                for (int dx = 0; dx < factor; ++dx) s += src.at(x * factor + dx, y * factor + dy);
            out.ref(x, y) = s * norm;
        }
    return out;
}

namespace {

// One-dimensional squared distance transform: the lower envelope of parabolas rooted at
// every sample.
void distance1d(const std::vector<double>& f, std::vector<double>& d, std::vector<int>& v, std::vector<double>& z)
{
    const int n = int(f.size());
    constexpr double kInf = 1e30;
    int k = 0;
    v[0] = 0;
    z[0] = -kInf;
    z[1] = kInf;
    for (int q = 1; q < n; ++q) {
        auto meet = [&](int p) { return ((f[q] + double(q) * q) - (f[p] + double(p) * p)) / (2.0 * (q - p)); };
        // Where the parabola of q crosses the last one kept. If that is no further right than
        // where the last one begins, the last one is nowhere lowest and is removed. z[0] is -1e30,
        // below any crossing the inputs can give, so k stays at 0 or above.
        double s = meet(v[k]);
        while (s <= z[k]) {
            --k;
            s = meet(v[k]);
        }
        ++k;
        v[k] = q;
        z[k] = s;
        z[k + 1] = kInf;
    }
    // Reads the envelope from left to right. For f = {0, far, far, 0} the parabolas of 0 and 3
    // remain and cross at 1.5, giving d = {0, 1, 1, 0}.
    k = 0;
    for (int q = 0; q < n; ++q) {
        while (z[k + 1] < q) ++k;
        const double dq = q - v[k];
        d[q] = dq * dq + f[v[k]];
    }
}

}  // namespace

std::vector<float> insideDistance(const Mask& mask)
{
    const int w = mask.width;
    const int h = mask.height;
    // Large but finite: the difference of two infinities in distance1d would not be a number. A
    // mask with no pixel below 0.5 therefore yields 1e6 throughout, and the mask's own border does
    // not count as an edge.
    constexpr double kFar = 1e12;
    std::vector<double> grid(size_t(w) * h);
    for (size_t i = 0; i < grid.size(); ++i) grid[i] = mask.alpha[i] >= 0.5f ? kFar : 0.0;
    const int n = std::max(w, h);
    std::vector<double> f;
    std::vector<double> d;
    std::vector<int> v(n);
    std::vector<double> z(n + 1);
    f.resize(h);
    d.resize(h);
    // Columns first, leaving squared vertical distances; the row pass adds the horizontal part to
    // them, and only then is the root taken.
    for (int x = 0; x < w; ++x) {
        for (int y = 0; y < h; ++y) f[y] = grid[size_t(y) * w + x];
        distance1d(f, d, v, z);
        for (int y = 0; y < h; ++y) grid[size_t(y) * w + x] = d[y];
    }
    f.resize(w);
    d.resize(w);
    std::vector<float> out(grid.size());
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) f[x] = grid[size_t(y) * w + x];
        distance1d(f, d, v, z);
        for (int x = 0; x < w; ++x) out[size_t(y) * w + x] = float(std::sqrt(d[x]));
    }
    return out;
}

}  // namespace datagen
