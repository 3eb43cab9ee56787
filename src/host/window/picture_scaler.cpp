/*
 * Scaling looks source columns up in a table that outlives the call and is rebuilt only when
 * either width changes; the packed row is refilled for each new source row.
 */
#include "picture_scaler.h"

#include <cstring>

namespace host {

void PictureScaler::scale(const pc::Picture& p, const PixelLayout& layout, uint8_t* pixels, size_t pitch, int width,
                          int height)
{
    if (p.width <= 0 || p.height <= 0 || width <= 0 || height <= 0) return;
    if (columnsFor_ != p.width || columnsTo_ != width) {
        columns_.resize(size_t(width));
        // The product is taken in 64 bits so it cannot overflow int. From 320 to 640 wide, columns
        // 0 to 3 read 0, 0, 1, 1.
        for (int x = 0; x < width; ++x) columns_[size_t(x)] = int(int64_t(x) * p.width / width);
        columnsFor_ = p.width;
        columnsTo_ = width;
    }
    row_.resize(size_t(p.width));
    int sourceRow = -1;
    for (int y = 0; y < height; ++y) {
        auto* out = reinterpret_cast<uint32_t*>(pixels + size_t(y) * pitch);
        const int sy = int(int64_t(y) * p.height / height);
        // Never true at y = 0, as sourceRow starts at -1, so a row above exists to copy.
        if (sy == sourceRow) {
            std::memcpy(out, pixels + size_t(y - 1) * pitch, size_t(width) * 4);
            continue;
        }
        sourceRow = sy;
        const uint8_t* in = &p.rgb[size_t(sy) * size_t(p.width) * 3];
        for (int x = 0; x < p.width; ++x, in += 3) row_[size_t(x)] = layout.pack(in);
        const uint32_t* packed = row_.data();
        const int* column = columns_.data();
        for (int x = 0; x < width; ++x) out[x] = packed[column[x]];
    }
}

}  // namespace host
