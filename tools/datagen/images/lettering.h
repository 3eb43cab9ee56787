#pragma once
// Text set with FreeType in a DejaVu face, and the height fields the pictures build on it.
#include <string>
#include <vector>

namespace datagen {

// Coverage 0..1 per pixel, row-major.
struct Mask {
    int width = 0;
    int height = 0;
    std::vector<float> alpha;

    Mask() = default;
    Mask(int w, int h) : width(w), height(h), alpha(size_t(w) * h, 0.0f) {}
    float at(int x, int y) const
    {
        if (x < 0 || y < 0 || x >= width || y >= height) return 0.0f;
        return alpha[size_t(y) * width + x];
    }
    float& ref(int x, int y) { return alpha[size_t(y) * width + x]; }
};

enum class Face { SansBold, SerifBold, SansCondensedBold };

// One line of text, anti-aliased, cropped to its ink with `margin` empty pixels on each side.
Mask renderLine(const std::string& text, Face face, int pixelSize, int margin);

// The largest size (at most maxPixelSize) at which the line's ink fits the given box.
int fitPixelSize(const std::string& text, Face face, int maxWidth, int maxHeight, int maxPixelSize);

// Adds `src` into `dst` with its top-left corner at (x, y), saturating at 1.
void stamp(Mask& dst, const Mask& src, int x, int y);

// Averages factor x factor blocks: text is set large and reduced, so that the bevels built on
// it are smooth at the final size.
Mask shrink(const Mask& src, int factor);

// Euclidean distance, in pixels, from every pixel with coverage >= 0.5 to the nearest pixel
// below 0.5 (0 outside the ink).
std::vector<float> insideDistance(const Mask& mask);

}  // namespace datagen
