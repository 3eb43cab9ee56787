// Every picture and palette the show reads: sizes, palette syntax, and the properties the
// scenes rely on (black colour 0, dark borders, zero around the lettering, seamless tunnel).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>

#include <unistd.h>

#include "images/images.h"
#include "show_reader.h"

namespace {

using showview::dataDir;
using showview::readBytes;
using showview::readPalette;

struct SizeCase {
    const char* file;
    size_t bytes;
};

TEST(PictureFiles, HaveTheExactSizesTheScenesRead)
{
    // Width times height, with one byte a pixel except in the title: 640x480x3 = 921600, 320x200 =
    // 64000, 256x256 = 65536, 280x120 = 33600 and 320x450 = 144000. A change of picture size has
    // to be made here too.
    const SizeCase cases[] = {
        {"intropic.raw", 921600}, {"vexaline.raw", 64000}, {"wormhole.raw", 65536}, {"bump.raw", 64000},
        {"b_coding.raw", 33600},  {"b_music.raw", 33600},  {"b_art.raw", 33600},    {"colblob.raw", 65536},
        {"envmap.raw", 65536},    {"flare.raw", 65536},    {"fractal.raw", 65536},  {"dragon.raw", 144000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        // Ends the test at the first missing file, since file_size would throw on it.
        ASSERT_TRUE(std::filesystem::exists(dataDir() / c.file));
        EXPECT_EQ(std::filesystem::file_size(dataDir() / c.file), c.bytes);
    }
}

TEST(PaletteFiles, Are768DecimalNumbersFrom0To255)
{
    for (const char* name : {"vexaline", "wormhole", "colblob", "envmap", "flare", "fractal", "dragon"}) {
        SCOPED_TRACE(name);
        const auto pal = readPalette(dataDir() / (std::string(name) + ".pal"));
        // The reader reports a failure as text, so comparing with an empty string prints the
        // reason when a palette is rejected.
        EXPECT_EQ(pal.problem, "");
    }
}

// Colour 0 is what the show puts around these pictures: the logo's unwritten bands and the
// cleared background of the twin blobs and of every flight.
TEST(PaletteFiles, ColourZeroIsBlackWhereTheShowClearsToIt)
{
    for (const char* name : {"vexaline", "colblob", "envmap", "flare", "fractal"}) {
        SCOPED_TRACE(name);
        const auto pal = readPalette(dataDir() / (std::string(name) + ".pal"));
        ASSERT_EQ(pal.problem, "");
        EXPECT_EQ(pal.entries[0], (std::array<int, 3>{0, 0, 0}));
    }
}

// The weights add up to 1, so the result keeps the 0 to 255 scale of the palette: a grey of 25 has
// a luma of 25.
double luma(const std::array<int, 3>& c) { return 0.3 * c[0] + 0.59 * c[1] + 0.11 * c[2]; }

TEST(Logo, WordFillsTheSeenWindowOverAGroundThatDarkensToItsEdges)
{
    const auto pixels = readBytes(dataDir() / "vexaline.raw");
    const auto pal = readPalette(dataDir() / "vexaline.pal");
    ASSERT_EQ(pixels.size(), 64000u);
    ASSERT_EQ(pal.problem, "");
    // The refraction reads the picture in rows 10..189 (+-6) and columns 5..316 (+-4).
    int bright = 0;
    // Both start at the wrong end, so a picture without a bright pixel leaves 320 and 0 and fails
    // the two extent checks below.
    int left = 320;
    int right = 0;
    double edge = 0.0;
    int edgeCount = 0;
    // The rows and columns the refraction can reach: 10 - 6 to 189 + 6, and 5 - 4 up to the last
    // column, 319, because 316 + 4 would leave the row.
    for (int y = 4; y <= 195; ++y)
        for (int x = 1; x <= 319; ++x) {
            const double l = luma(pal.entries[pixels[y * 320 + x]]);
            if (l > 25.0) {
                ++bright;
                left = std::min(left, x);
                right = std::max(right, x);
            }
            // A frame inside that window, 8 rows high at top and bottom, 7 columns wide on the
            // left and 6 on the right. Its mean is tested rather than its peak, so a few lighter
            // pixels are tolerated.
            if (y < 12 || y > 187 || x < 8 || x > 313) {
                edge += l;
                ++edgeCount;
            }
        }
    EXPECT_GT(bright, 3000);
    EXPECT_LT(left, 40);
    EXPECT_GT(right, 280);
    EXPECT_LT(edge / edgeCount, 3.0) << "the ground should fade to black at the edges";
}

TEST(CreditPlates, AreRaisedLetteringWithZeroAroundAndNoSaturationOverTheGround)
{
    const auto ground = readBytes(dataDir() / "bump.raw");
    ASSERT_EQ(ground.size(), 64000u);
    // The highest ground byte is paired with the highest plate byte wherever they lie, so the sum
    // holds for any placement of the plate. At the generator's limits it is 110 + 140 = 250.
    const int groundMax = *std::max_element(ground.begin(), ground.end());
    for (const char* name : {"b_coding.raw", "b_music.raw", "b_art.raw"}) {
        SCOPED_TRACE(name);
        const auto plate = readBytes(dataDir() / name);
        ASSERT_EQ(plate.size(), 33600u);
        int ink = 0;
        int border = 0;
        int peak = 0;
        std::set<int> levels;
        for (int y = 0; y < 120; ++y)
            for (int x = 0; x < 280; ++x) {
                const int v = plate[y * 280 + x];
                if (v != 0) ++ink;
                // Counts ink in the outer two pixels on each side, where a plate has to be zero to
                // join the ground without a visible step.
                if ((y < 2 || y > 117 || x < 2 || x > 277) && v != 0) ++border;
                peak = std::max(peak, v);
                levels.insert(v);
            }
        EXPECT_EQ(border, 0);
        // Between 2688 and 20160 of the 33600 pixels must be raised, which catches both a nearly
        // empty plate and one filled almost solid.
        EXPECT_GT(ink, 33600 * 8 / 100);
        EXPECT_LT(ink, 33600 * 60 / 100);
        EXPECT_GT(levels.size(), 20u) << "bevelled, not flat";
        EXPECT_LE(groundMax + peak, 255) << "the sum would clip and flatten the bevels";
    }
}

TEST(GroundRelief, HasSlopesEverywhereForTheLightToCatch)
{
    const auto h = readBytes(dataDir() / "bump.raw");
    ASSERT_EQ(h.size(), 64000u);
    int sloped = 0;
    // The pixel judged is k + 320, with its left and right neighbours in sx and those above and
    // below in sy. Stopping at 63360 = 198 * 320 keeps k + 640 within the last row. After the
    // halving shift a difference of 4 counts as a slope, while 3 gives 1 and does not.
    for (int k = 0; k < 63360; ++k) {
        const int sx = (h[k + 319] - h[k + 321]) >> 1;
        const int sy = (h[k] - h[k + 640]) >> 1;
        if (std::abs(sx) >= 2 || std::abs(sy) >= 2) ++sloped;
    }
    EXPECT_GT(sloped, 63360 / 4);
}

// Neighbouring rows of a plate pattern differ far less than unrelated rows do; a texture that
// did not wrap would make the last row and the first as different as unrelated ones.
TEST(WormholeTexture, IsSeamlessAlongAndAroundTheTunnel)
{
    const auto t = readBytes(dataDir() / "wormhole.raw");
    const auto pal = readPalette(dataDir() / "wormhole.pal");
    ASSERT_EQ(t.size(), 65536u);
    ASSERT_EQ(pal.problem, "");
    // Compares palette colours rather than indices, because close indices need not look alike. The
    // result runs from 0 for equal colours to 765 for black against white.
    auto diff = [&](int a, int b) {
        const auto& p = pal.entries[t[a]];
        const auto& q = pal.entries[t[b]];
        return std::abs(p[0] - q[0]) + std::abs(p[1] - q[1]) + std::abs(p[2] - q[2]);
    };
    auto rowDiff = [&](int r, int s) {
        double d = 0.0;
        for (int i = 0; i < 256; ++i) d += diff(r * 256 + i, s * 256 + i);
        return d / 256;
    };
    auto columnDiff = [&](int r, int s) {
        double d = 0.0;
        for (int i = 0; i < 256; ++i) d += diff(i * 256 + r, i * 256 + s);
        return d / 256;
    };
    double unrelatedRows = 0.0;
    double unrelatedColumns = 0.0;
    for (int k = 0; k < 64; ++k) {
        unrelatedRows += rowDiff(k, k + 100) / 64;
        unrelatedColumns += columnDiff(k, k + 100) / 64;
    }
    // Rows 255 and 0 meet when the texture repeats, so they must differ clearly less than the
    // yardstick, by at least a quarter.
    EXPECT_LT(rowDiff(255, 0), 0.75 * unrelatedRows);
    EXPECT_LT(columnDiff(255, 0), 0.75 * unrelatedColumns);
}

// The objects show only the disc of radius 120 around texel (127, 127).
TEST(EnvironmentMaps, HoldTheirPictureInsideTheDisc)
{
    for (const char* name : {"colblob", "envmap", "flare", "fractal", "wormhole"}) {
        SCOPED_TRACE(name);
        const auto t = readBytes(dataDir() / (std::string(name) + ".raw"));
        ASSERT_EQ(t.size(), 65536u);
        // A histogram by palette index of the texels in the disc; inDisc is its total, which the
        // last check uses to reject a picture where one index fills half the disc or more.
        std::vector<int> counts(256, 0);
        int inDisc = 0;
        for (int v = 0; v < 256; ++v)
            for (int u = 0; u < 256; ++u)
                if ((u - 127) * (u - 127) + (v - 127) * (v - 127) <= 120 * 120) {
                    ++counts[t[v * 256 + u]];
                    ++inDisc;
                }
        const int used = int(std::count_if(counts.begin(), counts.end(), [](int c) { return c > 0; }));
        EXPECT_GE(used, 48);
        EXPECT_LT(*std::max_element(counts.begin(), counts.end()), inDisc / 2);
    }
}

TEST(Dragon, SeenRowsCarryThePicture)
{
    const auto p = readBytes(dataDir() / "dragon.raw");
    ASSERT_EQ(p.size(), 144000u);
    // Rows 30 to 329, the union of both views below. The end offset of 330 * 320 = 105600 lies
    // within the size asserted above.
    std::set<int> colours(p.begin() + 30 * 320, p.begin() + 330 * 320);
    EXPECT_GT(colours.size(), 128u);
    // The held view (rows 30..229) and the first view (rows 130..329) both show drawing.
    for (int top : {30, 130}) {
        std::set<int> view(p.begin() + top * 320, p.begin() + (top + 200) * 320);
        EXPECT_GT(view.size(), 96u) << top;
    }
}

TEST(TitlePicture, UsesRichColourAfterTheDropTo565)
{
    const auto p = readBytes(dataDir() / "intropic.raw");
    ASSERT_EQ(p.size(), 921600u);
    std::set<int> colours;
    // Packs each triple as 5, 6 and 5 bits, the first byte on top: 255, 128, 8 becomes 63488 +
    // 1024 + 1 = 64513. Colours that differ just in the dropped low bits count once.
    for (size_t i = 0; i < p.size(); i += 3)
        colours.insert(((p[i] >> 3) << 11) | ((p[i + 1] >> 2) << 5) | (p[i + 2] >> 3));
    EXPECT_GT(colours.size(), 4000u);
}

TEST(Generator, WritesTheSameBytesOnEveryRun)
{
    // The process id in the name keeps test processes running at the same time out of each other's
    // output.
    const auto dir = std::filesystem::temp_directory_path() / ("vexaline-images-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    datagen::writeImageData(dir);
    int compared = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        SCOPED_TRACE(entry.path().filename().string());
        // Compared as a plain truth value, so a mismatch does not print whole files; the trace
        // above names the one that differs.
        EXPECT_TRUE(readBytes(entry.path()) == readBytes(dataDir() / entry.path().filename()));
        ++compared;
    }
    std::filesystem::remove_all(dir);
    // The loop visits what was written, so a file that was not generated would go unnoticed
    // without this count. It has to change whenever the generator gains or loses an output.
    EXPECT_EQ(compared, 28);
}

}  // namespace
