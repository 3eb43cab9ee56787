/*
 * Computes the byte height maps for the bump-mapped credits and writes them out. The ground takes
 * its shape from the distance to the nearest cell border, while a plate passes through rendered
 * text, distance inside the letter edge, a bevel curve and a reduction to final size. Both makers
 * return rows from top to bottom and share no state beyond the height limits of the header. The
 * seeds are fixed constants, because the generator test expects a second run to give the same
 * bytes.
 */
#include "relief.h"

#include <algorithm>
#include <cmath>

#include "canvas.h"
#include "lettering.h"

namespace datagen {

std::vector<uint8_t> makeGroundRelief()
{
    // Rounded cobbles in mortar with a fine grain: every stone edge catches the light as it
    // circles.
    constexpr int kWidth = 320;
    constexpr int kHeight = 200;
    const CellPattern stones(16, 10, 20.0, 0.8, 0xC0BB1E);
    Random rng(0x57011E);
    std::vector<double> stoneHeight(size_t(stones.cellCount()));
    // One draw per cell, made before the pixel loop, so that a stone keeps one height wherever
    // s.cell refers to it.
    for (auto& s : stoneHeight) s = rng.range(0.6, 1.0);
    std::vector<uint8_t> out(size_t(kWidth) * kHeight);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const CellSample s = stones.sample(x, y);
            // Steep at the mortar and level towards the middle: 1.75 from the border gives 0.25
            // and a dome of 0.5; from 7 inwards it stays at 1.
            const double dome = std::sqrt(clamp01(s.toBorder / 7.0));
            const double grain = fractalNoise(x / 6.0, y / 6.0, 64, 3, 301);
            const double height = 12.0 + stoneHeight[s.cell] * 80.0 * dome + 8.0 * grain * dome + 4.0 * grain;
            out[size_t(y) * kWidth + x] = uint8_t(std::clamp(int(std::lround(height)), 0, kGroundMax));
        }
    return out;
}

std::vector<uint8_t> makeCreditPlate(const std::string& role, const std::string& names)
{
    // Two lines, the role above the names, set four times too large so that the bevel is
    // shaped on a fine grid and then averaged down; outside the letters every byte is 0.
    constexpr int kWidth = 280;
    constexpr int kHeight = 120;
    constexpr int kScale = 4;
    Mask big(kWidth * kScale, kHeight * kScale);
    const int roleSize = fitPixelSize(role, Face::SansBold, (kWidth - 24) * kScale, 34 * kScale, 34 * kScale);
    const int nameSize = fitPixelSize(names, Face::SansBold, (kWidth - 16) * kScale, 50 * kScale, 56 * kScale);
    const Mask roleInk = renderLine(role, Face::SansBold, roleSize, 0);
    const Mask nameInk = renderLine(names, Face::SansBold, nameSize, 0);
    const int gap = 10 * kScale;
    // Centres both lines and their gap as one block: ink heights of 100 and 160 with the gap of 40
    // leave 180 of 480 rows, so 90 above.
    const int top = (big.height - roleInk.height - gap - nameInk.height) / 2;
    stamp(big, roleInk, (big.width - roleInk.width) / 2, top);
    stamp(big, nameInk, (big.width - nameInk.width) / 2, top + roleInk.height + gap);
    const std::vector<float> inside = insideDistance(big);
    Mask heights(big.width, big.height);
    const double bevel = 3.2 * kScale;
    for (size_t i = 0; i < inside.size(); ++i) {
        if (inside[i] <= 0.0f) continue;
        const double t = clamp01(inside[i] / bevel);
        // The bevel is 12.8 enlarged pixels wide: 3.2 inside the edge gives t = 0.25 and a height
        // of 0.5, or 70 after scaling.
        heights.alpha[i] = float(std::sqrt(t));
    }
    const Mask small = shrink(heights, kScale);
    std::vector<uint8_t> out(size_t(kWidth) * kHeight);
    for (size_t i = 0; i < out.size(); ++i) out[i] = uint8_t(std::lround(small.alpha[i] * kLetterHeight));
    return out;
}

void writeReliefs(const std::filesystem::path& dir)
{
    writeBytes(dir / "bump.raw", makeGroundRelief());
    writeBytes(dir / "b_coding.raw", makeCreditPlate("Code & 3D:", "Marrow & Quill"));
    writeBytes(dir / "b_music.raw", makeCreditPlate("Music:", "Tinder"));
    writeBytes(dir / "b_art.raw", makeCreditPlate("Artwork:", "Saltfern"));
}

}  // namespace datagen
