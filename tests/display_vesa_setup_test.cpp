// The hi-colour screen as the show reaches it: DOS memory and real-mode calls through DPMI,
// the VBE functions of the modelled card, the frame buffer mapping, the pages and the flip.
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "display/vesa.h"
#include "display/vga.h"
#include "pc/picture.h"
#include "support/assets_fixtures.h"

namespace {

using testing_support::BoundMachine;
using testing_support::runReader;

// A machine whose program ends at the end of the test, so its exit handlers free the DOS block
// and the next test starts as a fresh program would.
struct Program {
    explicit Program(pc::MachineConfig config = {}) : b(std::move(config)) {}
    ~Program() { b.machine.programReturned(); }
    BoundMachine b;
};

pc::MachineConfig withVideoMemory(size_t bytes)
{
    pc::MachineConfig config;
    config.videoMemoryBytes = bytes;
    return config;
}

pc::RealModeCallStructure realModeVideoCall(uint32_t eax, uint32_t ebx = 0, uint32_t ecx = 0, uint32_t edx = 0,
                                            uint16_t es = 0)
{
    pc::RealModeCallStructure call;
    std::memset(&call, 0, sizeof call);
    call.eax = eax;
    call.ebx = ebx;
    call.ecx = ecx;
    call.edx = edx;
    call.es = es;
    pc::Regs r;
    r.eax = 0x0300;
    r.ebx = 0x10;
    r.programData = &call;
    pc::int86(0x31, r);
    EXPECT_FALSE(r.carry);
    return call;
}

void toNextRetrace(pc::Machine& m) { m.advanceTo(pc::nextRetraceStart(m.now())); }

TEST(DpmiHost, DosBlocksComeAndGoBySelector)
{
    pc::MachineConfig config;
    config.freeDosParagraphs = 0x100;
    BoundMachine b(config);
    auto allocate = [](uint16_t paragraphs) {
        pc::Regs r;
        r.eax = 0x0100;
        r.ebx = paragraphs;
        pc::int86(0x31, r);
        return r;
    };
    const pc::Regs first = allocate(0x40);
    const pc::Regs second = allocate(0x40);
    ASSERT_FALSE(first.carry);
    ASSERT_FALSE(second.carry);
    EXPECT_LT(first.ax() + 0x40, 0xA001);
    EXPECT_EQ(second.ax(), first.ax() + 0x40);
    EXPECT_NE(first.dx(), 0);
    EXPECT_NE(first.dx(), second.dx());

    const pc::Regs refused = allocate(0x81);
    EXPECT_TRUE(refused.carry);
    EXPECT_EQ(refused.ax(), 0x0008);
    EXPECT_EQ(refused.bx(), 0x80);

    // A selector reaches its block and no further; a freed one reaches nothing.
    const uint8_t bytes[4] = {1, 2, 3, 4};
    pc::copyToSelector(first.dx(), 0x3FC, bytes, 4);
    EXPECT_EQ(b.machine.memory().at(uint32_t(first.ax()) * 16 + 0x3FC, 1)[0], 1);
    uint8_t back[4] = {};
    pc::copyFromSelector(first.dx(), 0x3FC, back, 4);
    EXPECT_EQ(std::memcmp(back, bytes, 4), 0);
    EXPECT_THROW(pc::copyToSelector(first.dx(), 0x3FD, bytes, 4), std::out_of_range);
    EXPECT_THROW(pc::copyToSelector(0, 0, bytes, 4), std::out_of_range);

    pc::Regs release;
    release.eax = 0x0101;
    release.edx = first.dx();
    pc::int86(0x31, release);
    EXPECT_FALSE(release.carry);
    EXPECT_THROW(pc::copyFromSelector(first.dx(), 0, back, 4), std::out_of_range);
    pc::int86(0x31, release);
    EXPECT_TRUE(release.carry);
    EXPECT_EQ(allocate(0x40).ax(), first.ax());  // the freed run is found first again
}

// The card is strict about what it is asked: the mode information wants the plain number, the
// set wants the linear frame buffer, and protected mode does not reach the VBE at all.
TEST(VbeBios, AnswersOnlyWhatTheCardSupports)
{
    Program p;
    struct Case {
        const char* what;
        uint32_t eax, ebx, ecx, edx;
        uint16_t status;
    };
    // In order: the card is in text mode until the linear set.
    const Case cases[] = {
        {"mode information for 111h", 0x4F01, 0, 0x111, 0, 0x004F},
        {"mode information for 4111h", 0x4F01, 0, 0x4111, 0, 0x014F},
        {"mode information for 101h", 0x4F01, 0, 0x101, 0, 0x014F},
        {"display start in text mode", 0x4F07, 0x80, 0, 0, 0x034F},
        {"banked 111h", 0x4F02, 0x0111, 0, 0, 0x014F},
        {"linear 111h", 0x4F02, 0x4111, 0, 0, 0x004F},
        {"display start at line 960", 0x4F07, 0x80, 0, 960, 0x004F},
        {"last display start inside 2 MB", 0x4F07, 0x80, 0, 1158, 0x004F},
        {"display start past the card's memory", 0x4F07, 0x80, 0, 1159, 0x014F},
        {"unknown function", 0x4F0A, 0, 0, 0, 0x4F0A},
    };
    for (const Case& c : cases) {
        const auto call = realModeVideoCall(c.eax, c.ebx, c.ecx, c.edx, 0x2000);
        EXPECT_EQ(uint16_t(call.eax), c.status) << c.what;
    }
    const auto start = realModeVideoCall(0x4F07, 0x01);
    EXPECT_EQ(uint16_t(start.edx), 1158);
    EXPECT_EQ(p.b.machine.videoBios().mode(), 0x111);

    pc::Regs direct;
    direct.eax = 0x4F02;
    direct.ebx = 0x4013;
    pc::int86(0x10, direct);
    EXPECT_EQ(direct.ax(), 0x4F02);
    EXPECT_EQ(p.b.machine.videoBios().mode(), 0x111);
}

TEST(VbeBios, InformationRecordsCarryTheirFields)
{
    Program p(withVideoMemory(29 * 65536));
    uint8_t* block = p.b.machine.memory().at(0x20000, 512);
    std::memcpy(block, "VBE2", 4);
    EXPECT_EQ(uint16_t(realModeVideoCall(0x4F00, 0, 0, 0, 0x2000).eax), 0x004F);
    EXPECT_EQ(std::memcmp(block, "VESA", 4), 0);
    EXPECT_EQ(block[0x04] | block[0x05] << 8, 0x0200);
    EXPECT_EQ(block[0x12] | block[0x13] << 8, 29);
    // The mode list, through its far pointer: 111h, then the end mark.
    const uint32_t list = (block[0x10] | block[0x11] << 8) * 16u + (block[0x0E] | block[0x0F] << 8);
    const uint8_t* modes = p.b.machine.memory().at(list, 4);
    EXPECT_EQ(modes[0] | modes[1] << 8, 0x111);
    EXPECT_EQ(modes[2] | modes[3] << 8, 0xFFFF);

    uint8_t* info = p.b.machine.memory().at(0x30000, 256);
    EXPECT_EQ(uint16_t(realModeVideoCall(0x4F01, 0, 0x111, 0, 0x3000).eax), 0x004F);
    EXPECT_EQ(info[0x10] | info[0x11] << 8, 1280);
    EXPECT_EQ(info[0x12] | info[0x13] << 8, 640);
    EXPECT_EQ(info[0x14] | info[0x15] << 8, 480);
    EXPECT_EQ(info[0x19], 16);
    uint32_t physBase;
    std::memcpy(&physBase, info + 0x28, 4);
    EXPECT_EQ(physBase, pc::kFrameBufferPhysical);
}

// The display shows the page at the display start, latched at a retrace, each 5:6:5 field
// widened by repeating its top bits; a mode set through the VGA BIOS leaves the VESA mode.
TEST(VbeBios, ScanOutShowsThePageAtTheDisplayStartFromTheNextRetrace)
{
    Program p;
    pc::Machine& m = p.b.machine;
    realModeVideoCall(0x4F02, 0x4111);
    const uint16_t pixels[] = {0xFFFF, 0x0821, 0xF800, 0x07E0, 0x001F, 0x8410};
    std::memcpy(m.memory().videoMemory() + 480 * 1280, pixels, sizeof pixels);
    realModeVideoCall(0x4F07, 0x80, 0, 480);

    pc::Picture before;
    pc::capturePicture(m, before);
    EXPECT_EQ(before.mode, 0x111);
    EXPECT_EQ(before.rgb[0], 0);  // still line 0
    toNextRetrace(m);
    pc::Picture after;
    pc::capturePicture(m, after);
    ASSERT_EQ(after.width, 640);
    ASSERT_EQ(after.height, 480);
    const uint8_t expected[][3] = {{255, 255, 255}, {8, 4, 8}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {132, 130, 132}};
    for (size_t i = 0; i < std::size(expected); ++i)
        for (size_t k = 0; k < 3; ++k) EXPECT_EQ(after.rgb[3 * i + k], expected[i][k]) << "pixel " << i;

    display::setVideoMode(0x13);
    pc::Picture vga;
    pc::capturePicture(m, vga);
    EXPECT_EQ(vga.mode, 0x13);
    EXPECT_EQ(vga.width, 320);
}

// Every 16-bit pixel value, from a display start that is not a multiple of eight pixels, comes
// out widened the same way, the last pixel of each row included.
TEST(VbeBios, EveryPixelValueIsWidenedByItsTopBits)
{
    Program p;
    pc::Machine& m = p.b.machine;
    realModeVideoCall(0x4F02, 0x4111);
    constexpr uint32_t kStart = 3;  // pixels into line 0
    std::vector<uint16_t> page(640 * 480);
    for (size_t i = 0; i < page.size(); ++i) page[i] = uint16_t(i * 40503u);  // odd: every value
    std::memcpy(m.memory().videoMemory() + 2 * kStart, page.data(), page.size() * 2);
    realModeVideoCall(0x4F07, 0x80, kStart, 0);
    toNextRetrace(m);
    pc::Picture shown;
    pc::capturePicture(m, shown);
    ASSERT_EQ(shown.rgb.size(), page.size() * 3);
    const auto widened = [](uint32_t value, int bits) {
        return uint8_t(value << (8 - bits) | value >> (2 * bits - 8));
    };
    int mismatches = 0;
    for (size_t i = 0; i < page.size(); ++i) {
        const uint16_t v = page[i];
        const uint8_t expected[3] = {widened(v >> 11, 5), widened((v >> 5) & 63, 6), widened(v & 31, 5)};
        if (std::memcmp(&shown.rgb[3 * i], expected, 3) != 0 && ++mismatches < 5)
            ADD_FAILURE() << "pixel " << i % 640 << "," << i / 640 << " of value " << v;
    }
    EXPECT_EQ(mismatches, 0);
}

// The frame buffer is reached at the linear address the DPMI host hands back, never at the
// physical one, and only where the card has memory.
TEST(DpmiHost, MapsTheFrameBufferAtALinearAddressOfItsOwn)
{
    Program p(withVideoMemory(29 * 65536));
    display::PhysicalMapping mapping{0, 0x200000, pc::kFrameBufferPhysical};
    ASSERT_EQ(display::__dpmi_physical_address_mapping(mapping), 0);
    EXPECT_NE(mapping.address, pc::kFrameBufferPhysical);
    const uint16_t white = 0xFFFF;
    pc::copyToLinear(mapping.address + 2 * 1280, &white, 2);
    EXPECT_EQ(p.b.machine.memory().videoMemory()[2 * 1280], 0xFF);
    EXPECT_THROW(pc::copyToLinear(pc::kFrameBufferPhysical, &white, 2), std::out_of_range);
    EXPECT_THROW(pc::copyToLinear(mapping.address + 29 * 65536, &white, 2), std::out_of_range);

    display::PhysicalMapping low{0, 0x1000, 0xA0000};
    EXPECT_EQ(display::__dpmi_physical_address_mapping(low), -1);
    EXPECT_EQ(low.address, 0xA0000u);
    EXPECT_EQ(p.b.host.err, "__dpmi_physical_address_mapping failed!\n");
}

TEST(HiColourScreen, SetUpGivesThreePagesAndTheFlipShowsTheOneDrawn)
{
    Program p;
    pc::Machine& m = p.b.machine;
    const auto run = runReader(p.b, display::setUpHiColourScreen);
    ASSERT_FALSE(run.exited) << run.out << run.err;
    EXPECT_EQ(run.out, "");
    ASSERT_NE(display::dosSelector, 0);
    EXPECT_EQ(run.err, "DOS MEM: " + (std::ostringstream() << std::hex << display::dosSegment).str() + ":0000\n");
    EXPECT_EQ(m.videoBios().mode(), 0x111);

    const uint32_t base = display::hiColourPages[0];
    EXPECT_EQ(display::hiColourPages[1], base + 614400);
    EXPECT_EQ(display::hiColourPages[2], base + 1228800);
    EXPECT_EQ(display::drawPage, base);

    // Draw into page 0, flip: the display keeps line 0 and drawing moves to page 1.
    const uint16_t marker = 0x07E0;
    pc::copyToLinear(display::drawPage, &marker, 2);
    display::flipPage();
    EXPECT_EQ(display::drawPage, display::hiColourPages[1]);
    toNextRetrace(m);
    EXPECT_EQ(m.vbe().displayStart(), 0u);
    pc::Picture shown;
    pc::capturePicture(m, shown);
    EXPECT_EQ(shown.rgb[1], 255);

    struct Flip {
        uint32_t nextDraw;
        uint32_t shownLine;
    };
    for (const Flip f : {Flip{display::hiColourPages[2], 480}, Flip{display::hiColourPages[0], 960},
                         Flip{display::hiColourPages[1], 0}}) {
        display::flipPage();
        EXPECT_EQ(display::drawPage, f.nextDraw);
        toNextRetrace(m);
        EXPECT_EQ(m.vbe().displayStart(), f.shownLine * 1280);
    }

    // Later VBE calls reuse the block without a word.
    display::VbeInfoBlock info{};
    EXPECT_TRUE(display::getControllerInfo(info));
    EXPECT_EQ(info.totalMemory, 32);
    EXPECT_EQ(p.b.host.err, run.err);

    // The exit handler gives the block back.
    const uint16_t selector = display::dosSelector;
    m.programReturned();
    uint8_t byte = 0;
    EXPECT_THROW(pc::copyFromSelector(selector, 0, &byte, 1), std::out_of_range);
    EXPECT_EQ(display::dosSelector, 0);
}

TEST(HiColourScreen, FailuresEndWithTheirLineAndStatusOne)
{
    struct Case {
        const char* what;
        pc::MachineConfig config;
        std::string out;
        std::string errTail;
    };
    pc::MachineConfig noDosMemory;
    noDosMemory.freeDosParagraphs = 0x3F;
    pc::MachineConfig noMapping;
    noMapping.mapsPhysicalMemory = false;
    const Case cases[] = {
        {"28 blocks of video memory", withVideoMemory(28 * 65536), "need 2 Mb of video memory!\n", ":0000\n"},
        {"no DOS memory", noDosMemory, "",
         "DOS MEM: ffffffff:0000\nUnable to allocate DOS memory for the VESA BIOS!\n"},
        {"mapping refused", noMapping, "", ":0000\n__dpmi_physical_address_mapping failed!\n"},
    };
    for (const Case& c : cases) {
        Program p(c.config);
        const auto run = runReader(p.b, display::setUpHiColourScreen);
        EXPECT_TRUE(run.exited) << c.what;
        EXPECT_EQ(run.status, 1) << c.what;
        EXPECT_EQ(run.out, c.out) << c.what;
        EXPECT_TRUE(run.err.starts_with("DOS MEM: ")) << c.what << ": " << run.err;
        EXPECT_TRUE(run.err.ends_with(c.errTail)) << c.what << ": " << run.err;
        EXPECT_EQ(run.err.find("Error"), std::string::npos) << c.what << ": " << run.err;
        EXPECT_EQ(display::dosSelector, 0) << c.what;
    }

    Program enough(withVideoMemory(29 * 65536));
    const auto run = runReader(enough.b, display::setUpHiColourScreen);
    EXPECT_FALSE(run.exited) << run.out << run.err;
    EXPECT_EQ(enough.b.machine.videoBios().mode(), 0x111);
}

}  // namespace
