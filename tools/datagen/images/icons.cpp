/*
 * Shrinks one large drawn icon to each listed size and writes the results as RGBA PNG files, one
 * folder per size. writeIcons loops over the sizes, iconAt averages the drawing down and
 * writeRgbaPng encodes the bytes. The drawing is made on first use and kept, so later sizes reuse
 * it.
 */
#include "icons.h"

#include <png.h>

#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <string>

#include "pictures.h"

namespace datagen {

namespace {

void writeRgbaPng(const std::filesystem::path& file, const std::vector<uint8_t>& rgba, int size)
{
    std::FILE* f = std::fopen(file.c_str(), "wb");
    if (!f) throw std::runtime_error("cannot write " + file.string());
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // libpng reports a fatal error by jumping back to this setjmp, so failures in the calls below
    // also land in this branch, which frees the structs and closes the file before throwing.
    if (!png || !info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
        throw std::runtime_error("cannot encode " + file.string());
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, png_uint_32(size), png_uint_32(size), 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < size; ++y) png_write_row(png, rgba.data() + size_t(y) * size * 4);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // Buffered bytes may reach the disk only at close, so a full disk can first show up here.
    if (std::fclose(f) != 0) throw std::runtime_error("cannot write " + file.string());
}

}  // namespace

std::vector<uint8_t> iconAt(int size)
{
    static const std::vector<uint8_t> kDrawn = makeIcon();
    const int factor = kIconSize / size;
    if (size <= 0 || factor * size != kIconSize) throw std::invalid_argument("icon size must divide the drawn size");
    std::vector<uint8_t> out(size_t(size) * size * 4);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            double sum[3] = {0, 0, 0}, alpha = 0;
            for (int dy = 0; dy < factor; ++dy)
                for (int dx = 0; dx < factor; ++dx) {
                    const uint8_t* p = &kDrawn[(size_t(y * factor + dy) * kIconSize + x * factor + dx) * 4];
                    // Weighting by alpha keeps clear pixels from tinting the edges. One opaque red
                    // pixel among three clear ones gives red 255 with alpha 64, not a darkened
                    // red.
                    for (int k = 0; k < 3; ++k) sum[k] += p[k] * double(p[3]);
                    alpha += p[3];
                }
            uint8_t* q = &out[(size_t(y) * size + x) * 4];
            for (int k = 0; k < 3; ++k) q[k] = alpha > 0 ? uint8_t(std::lround(sum[k] / alpha)) : 0;
            q[3] = uint8_t(std::lround(alpha / (factor * factor)));
        }
    return out;
}

void writeIcons(const std::filesystem::path& dir)
{
    for (const int size : kIconSizes) {
        const std::string name = std::to_string(size) + "x" + std::to_string(size);
        const std::filesystem::path folder = dir / name / "apps";
        std::filesystem::create_directories(folder);
        writeRgbaPng(folder / "vexaline.png", iconAt(size), size);
    }
}

}  // namespace datagen
