// The hi-colour intro picture: the 5:6:5 conversion, and the picture on the display.
#include <gtest/gtest.h>

#include <vector>

#include "effects/intro.h"
#include "pc/picture.h"
#include "support/assets_fixtures.h"

namespace {

using testing_support::AssetsDir;
using testing_support::BoundMachine;
using testing_support::runReader;

constexpr int kWidth = 640, kHeight = 480;

struct Program {
    explicit Program(pc::MachineConfig config = {}) : b(std::move(config)) {}
    ~Program()
    {
        // The destructor body runs before b is destroyed, so both calls still find a live machine.
        // One test has already released the picture by then, so a second release has to be
        // harmless.
        effects::releaseIntroPicture();
        b.machine.programReturned();
    }
    BoundMachine b;
};

TEST(IntroPicture, ToHiColourDropsTheLowBits)
{
    struct Case {
        uint8_t r, g, b;
        uint16_t pixel;
    };
    // Red and blue lose three bits and green two. For 0x12, 0x34, 0x56 that leaves 2, 13 and 10,
    // and 2 << 11 | 13 << 5 | 10 is 0x11AA. The triples 8, 4, 8 and 7, 3, 7 sit on either side of
    // the smallest values that survive.
    const Case cases[] = {
        {255, 255, 255, 0xFFFF}, {8, 4, 8, 0x0821},       {7, 3, 7, 0x0000},
        {255, 0, 0, 0xF800},     {0, 255, 0, 0x07E0},     {0, 0, 255, 0x001F},
        {0, 0, 0, 0x0000},       {128, 128, 128, 0x8410}, {0x12, 0x34, 0x56, 0x11AA},
    };
    for (const Case& c : cases)
        EXPECT_EQ(effects::toHiColour(c.r, c.g, c.b), c.pixel) << int(c.r) << "," << int(c.g) << "," << int(c.b);
}

// A picture with a different colour in every pixel of a row and every row: what the display
// shows after the next retrace is each pixel through 5:6:5 and back.
std::vector<uint8_t> gradient(size_t rows)
{
    std::vector<uint8_t> rgb(size_t(kWidth) * rows * 3);
    for (size_t y = 0; y < rows; ++y)
        for (size_t x = 0; x < size_t(kWidth); ++x) {
            uint8_t* p = &rgb[(y * kWidth + x) * 3];
            // The casts keep the low eight bits: column 300 of row 2 has red 44, green 2 and blue
            // 2106 mod 256 = 58.
            p[0] = uint8_t(x);
            p[1] = uint8_t(y);
            p[2] = uint8_t(x * 7 + y * 3);
        }
    return rgb;
}

// Fills the freed low bits with the value's own top bits, so full scale stays full scale: 31 in
// five bits gives 248 | 7 = 255, and 16 gives 128 | 4 = 132.
uint8_t widened(uint32_t value, int bits) { return uint8_t(value << (8 - bits) | value >> (2 * bits - 8)); }

void expectShown(const pc::Picture& shown, const std::vector<uint8_t>& rgb)
{
    // A failed ASSERT leaves just this helper, before the loop can index a picture of another
    // size.
    ASSERT_EQ(shown.mode, 0x111);
    ASSERT_EQ(shown.width, kWidth);
    ASSERT_EQ(shown.height, kHeight);
    int mismatches = 0;
    for (size_t i = 0; i < size_t(kWidth) * kHeight; ++i) {
        uint8_t expected[3] = {0, 0, 0};
        // A pixel counts as present when its three bytes are there; past that the screen is
        // expected black. With 5757 bytes, pixel 1918 is the last one present.
        if (3 * i + 2 < rgb.size()) {
            const uint16_t pixel = effects::toHiColour(rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2]);
            expected[0] = widened(pixel >> 11, 5);
            expected[1] = widened((pixel >> 5) & 63, 6);
            expected[2] = widened(pixel & 31, 5);
        }
        // The count rises on a difference, and the first four are reported; the total is checked
        // after the loop.
        for (size_t k = 0; k < 3; ++k)
            if (shown.rgb[3 * i + k] != expected[k] && ++mismatches < 5)
                ADD_FAILURE() << "pixel " << i % kWidth << "," << i / kWidth << " component " << k;
    }
    EXPECT_EQ(mismatches, 0);
}

TEST(IntroPicture, IsShownOnPageZeroFromTheNextRetraceAndOutlivesItsBuffers)
{
    AssetsDir dir;
    const auto rgb = gradient(kHeight);
    dir.write("intropic.raw", rgb);
    Program p(dir.config());
    pc::Machine& m = p.b.machine;
    const auto run = runReader(p.b, effects::showIntroPicture);
    ASSERT_FALSE(run.exited) << run.out << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_TRUE(run.err.starts_with("DOS MEM: ")) << run.err;
    EXPECT_EQ(m.videoBios().mode(), 0x111);

    // A new display start takes effect at a retrace, so a capture before this could still show the
    // old screen.
    m.advanceTo(pc::nextRetraceStart(m.now()));
    pc::Picture shown;
    pc::capturePicture(m, shown);
    expectShown(shown, rgb);

    // The second capture must match because the display reads video memory, not the program's
    // buffers.
    effects::releaseIntroPicture();
    m.advanceTo(pc::nextRetraceStart(m.now()));
    pc::Picture later;
    pc::capturePicture(m, later);
    EXPECT_EQ(later.rgb, shown.rgb);
}

TEST(IntroPicture, AShortFileIsShownWithoutAMessage)
{
    AssetsDir dir;
    auto rgb = gradient(3);
    rgb.erase(rgb.end() - 3, rgb.end());  // two rows and all but one pixel of the third
    dir.write("intropic.raw", rgb);
    Program p(dir.config());
    const auto run = runReader(p.b, effects::showIntroPicture);
    ASSERT_FALSE(run.exited);
    EXPECT_EQ(run.out, "");
    p.b.machine.advanceTo(pc::nextRetraceStart(p.b.machine.now()));
    pc::Picture shown;
    pc::capturePicture(p.b.machine, shown);
    expectShown(shown, rgb);  // black past the end of the file
}

TEST(IntroPicture, AMissingFileEndsInTextModeWithStatusZero)
{
    AssetsDir dir;
    Program p(dir.config());
    const auto run = runReader(p.b, effects::showIntroPicture);
    EXPECT_TRUE(run.exited);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "Error opening raw data data\\intropic.raw!");
    EXPECT_EQ(run.err, "");  // read before any VESA call
    EXPECT_EQ(p.b.machine.videoBios().mode(), 0x03);
}

}  // namespace
