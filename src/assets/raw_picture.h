#pragma once
// Headerless pictures, text palettes, and the textures that pair them under one base name.
// A failing read prints its one line on standard output and ends the program with status 0.
#include <array>
#include <cstddef>
#include <cstdint>

#include "display/vga.h"

namespace assets {

// Reads exactly `count` bytes of `name` into `destination` in one block read. A shorter file
// fills what it holds and leaves the rest of `destination` as it was.
void loadRawPicture(const char* name, uint8_t* destination, size_t count);

// Reads 256 "%d %d %d" triplets, each value shifted right by 2 into a 6-bit DAC value.
void loadTextPalette(const char* name, display::Palette& palette);

// A 256x256 picture of palette indices (texel u, v at byte v * 256 + u) and its palette.
struct Texture {
    std::array<uint8_t, 65536> texels;
    display::Palette palette;
};

// Loads baseName + ".raw" (65536 bytes) into `texels`, then baseName + ".pal" into `palette`.
void loadTexture(const char* baseName, uint8_t* texels, display::Palette& palette);

}  // namespace assets
