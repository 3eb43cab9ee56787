// The programs' icons: one PNG per theme size in its folder, clear outside the rounded square,
// opaque inside, and the bright metal letter still there at the smallest size.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>

#include "images/icons.h"
#include "show_reader.h"

namespace {

namespace fs = std::filesystem;

// Widens the three high bytes before shifting, so the top one keeps its bits: 0, 0, 1, 0 gives
// 256. Needs at + 3 to lie inside the vector.
uint32_t bigEndian(const std::vector<uint8_t>& bytes, size_t at)
{
    return uint32_t(bytes[at]) << 24 | uint32_t(bytes[at + 1]) << 16 | uint32_t(bytes[at + 2]) << 8 | bytes[at + 3];
}

TEST(Icons, EverySizeIsAPngInItsThemeFolderClearOutsideAndOpaqueInside)
{
    // The process id keeps two runs at once from writing into, or removing, each other's folder.
    const fs::path dir = fs::temp_directory_path() / ("datagen-icons-" + std::to_string(getpid()));
    datagen::writeIcons(dir);
    for (const int size : datagen::kIconSizes) {
        SCOPED_TRACE(size);
        const auto png =
            showview::readBytes(dir / (std::to_string(size) + "x" + std::to_string(size)) / "apps/vexaline.png");
        // Stops here on a missing or short file, because the checks below read as far as byte 25.
        ASSERT_GT(png.size(), 33u);
        EXPECT_EQ(std::string(png.begin() + 1, png.begin() + 4), "PNG");
        // The width follows 8 signature bytes and the first chunk's 4-byte length and 4-byte type,
        // hence offset 16; the height comes next.
        EXPECT_EQ(bigEndian(png, 16), uint32_t(size));
        EXPECT_EQ(bigEndian(png, 20), uint32_t(size));
        EXPECT_EQ(png[25], 6) << "RGBA";

        const auto rgba = datagen::iconAt(size);
        const auto alpha = [&](int x, int y) { return rgba[(size_t(y) * size + x) * 4 + 3]; };
        for (const auto& [x, y] : {std::pair{0, 0}, {size - 1, 0}, {0, size - 1}, {size - 1, size - 1}})
            EXPECT_EQ(alpha(x, y), 0) << x << "," << y;
        EXPECT_EQ(alpha(size / 2, size / 2), 255);
        EXPECT_EQ(alpha(size / 2, 0), 255) << "the square reaches the edges between its corners";
        // Alpha is left out of the maximum, since the opaque pixels' 255 would pass the check
        // alone.
        uint8_t brightest = 0;
        for (size_t i = 0; i < rgba.size(); i += 4)
            brightest = std::max({brightest, rgba[i], rgba[i + 1], rgba[i + 2]});
        EXPECT_GT(brightest, 200) << "the metal letter's highlights";
    }
    fs::remove_all(dir);
}

}  // namespace
