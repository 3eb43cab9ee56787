// The display's picture taken in two halves, the mode 13h frame copied and its picture made
// later, is the picture taken at once.
#include <gtest/gtest.h>

#include <vector>

#include "pc/bus.h"
#include "pc/picture.h"
#include "support/bound_machine.h"

namespace {

// A mode 13h frame copied for later makes the picture a direct capture gives: every colour
// of the DAC, the border, and a screen showing only the border.
TEST(Picture, AFrameCopiedForLaterMakesThePictureOfTheScanOut)
{
    testing_support::BoundMachine b;
    pc::GraphicsFrame untouched;
    untouched.borderIndex = 77;
    EXPECT_FALSE(pc::takeGraphicsFrame(b.machine, untouched)) << "not in mode 13h";
    EXPECT_EQ(untouched.borderIndex, 77);

    pc::Regs mode;
    mode.eax = 0x0013;
    pc::int86(0x10, mode);
    pc::outp(0x3C8, 0);
    for (int i = 0; i < 256 * 3; ++i) pc::outp(0x3C9, uint8_t(i * 5 + i / 3));
    uint8_t* vram = b.machine.memory().at(pc::kVgaWindow, pc::kVgaFrameBytes);
    for (size_t i = 0; i < pc::kVgaFrameBytes; ++i) vram[i] = uint8_t(i * 13 + (i >> 8));
    struct Case {
        const char* name;
        uint8_t attributeIndex, value;  // written to the attribute controller
    };
    const Case cases[] = {{"screen on, border 9", 0x31, 9}, {"screen showing only its border 200", 0x11, 200}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pc::inp(0x3DA);
        pc::outp(0x3C0, c.attributeIndex);
        pc::outp(0x3C0, c.value);
        pc::Picture direct, later;
        pc::capturePicture(b.machine, direct);
        pc::GraphicsFrame frame;
        ASSERT_TRUE(pc::takeGraphicsFrame(b.machine, frame));
        pc::makePicture(frame, later);
        EXPECT_EQ(later.mode, direct.mode);
        EXPECT_EQ(later.width, direct.width);
        EXPECT_EQ(later.height, direct.height);
        EXPECT_EQ(later.borderIndex, direct.borderIndex);
        EXPECT_EQ(std::vector<uint8_t>(later.border, later.border + 3),
                  std::vector<uint8_t>(direct.border, direct.border + 3));
        EXPECT_TRUE(later.rgb == direct.rgb);
    }
}

}  // namespace
