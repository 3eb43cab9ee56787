// The VGA as the show drives it through its ports: DAC, attribute controller, BIOS modes.
#include <gtest/gtest.h>

#include "pc/picture.h"
#include "support/bound_machine.h"

namespace {

using testing_support::BoundMachine;

TEST(VgaDac, WritesAdvanceTheIndexAndKeepSixBits)
{
    BoundMachine b;
    pc::outp(0x3C8, 10);
    // The DAC takes three writes per entry and keeps the low six bits of each: 0xFF becomes 63 and
    // 0x40 becomes 0. The fourth write lands in entry 11 without a new index.
    for (const uint8_t v : {0xFF, 0x40, 63, 1, 2, 3}) pc::outp(0x3C9, v);
    EXPECT_EQ(b.machine.dac().entry(10), (pc::Rgb6{63, 0, 63}));
    EXPECT_EQ(b.machine.dac().entry(11), (pc::Rgb6{1, 2, 3}));

    // Reading has its own index port, 0x3C7; the six reads then run on from entry 10 into entry
    // 11.
    pc::outp(0x3C7, 10);
    uint8_t read[6];
    for (uint8_t& v : read) v = pc::inp(0x3C9);
    EXPECT_EQ(std::vector<uint8_t>(read, read + 6), (std::vector<uint8_t>{63, 0, 63, 1, 2, 3}));
}

TEST(VgaDac, AnEntryChangesOnlyWithItsThirdComponentAndTheIndexWraps)
{
    BoundMachine b;
    pc::outp(0x3C8, 255);
    pc::outp(0x3C9, 5);
    pc::outp(0x3C9, 6);
    const pc::Rgb6 before = b.machine.dac().entry(255);
    EXPECT_EQ(b.machine.dac().entry(255), before);
    pc::outp(0x3C9, 7);
    EXPECT_EQ(b.machine.dac().entry(255), (pc::Rgb6{5, 6, 7}));
    // Entry 255 is complete, so the index has wrapped to 0, where these three writes land.
    pc::outp(0x3C9, 9);
    pc::outp(0x3C9, 9);
    pc::outp(0x3C9, 9);
    EXPECT_EQ(b.machine.dac().entry(0), (pc::Rgb6{9, 9, 9}));
}

TEST(VgaAttribute, StatusReadResetsTheFlipFlopBeforeTheOverscanWrite)
{
    BoundMachine b;
    pc::outp(0x3C0, 0x31);  // leaves the flip-flop expecting data
    pc::inp(0x3DA);         // back to index
    // 0x31 is index 0x11, the overscan register, with bit 5 set to keep the screen on. Without the
    // read above, this byte would be taken as data and the 1 after it as an index.
    pc::outp(0x3C0, 0x31);
    pc::outp(0x3C0, 1);
    EXPECT_EQ(b.machine.attributes().overscan(), 1);
    EXPECT_TRUE(b.machine.attributes().screenEnabled());

    pc::inp(0x3DA);
    pc::outp(0x3C0, 0x11);  // palette address source clear: the screen shows only the border
    pc::outp(0x3C0, 4);
    pc::Picture p;
    pc::capturePicture(b.machine, p);
    EXPECT_FALSE(b.machine.attributes().screenEnabled());
    EXPECT_EQ(p.borderIndex, 4);
    EXPECT_EQ(p.rgb[0], 170);  // CGA red at two-thirds, widened
    EXPECT_EQ(p.rgb[1], 0);
}

TEST(VideoBios, ModeSetClearsMemoryAndLoadsTheDefaultTable)
{
    BoundMachine b;
    pc::Regs r;
    r.eax = 0x13;
    pc::int86(0x10, r);
    // Memory and DAC entry 0 are dirtied first, so the second mode set has to restore both; a
    // fresh machine could pass by having them right already.
    const std::vector<uint8_t> junk(64000, 0x5A);
    pc::copyToLinear(0xA0000, junk.data(), junk.size());
    pc::outp(0x3C8, 0);
    for (int i = 0; i < 3; ++i) pc::outp(0x3C9, 50);

    r.eax = 0x13;
    pc::int86(0x10, r);
    const uint8_t* vram = b.machine.memory().at(0xA0000, 64000);
    EXPECT_EQ(std::count(vram, vram + 64000, 0), 64000);
    struct Case {
        int index;
        pc::Rgb6 colour;
    };
    const Case cases[] = {
        {0, {0, 0, 0}},     {1, {0, 0, 42}},    {6, {42, 21, 0}},   {7, {42, 42, 42}},  {8, {21, 21, 21}},
        {14, {63, 63, 21}}, {15, {63, 63, 63}}, {16, {0, 0, 0}},    {23, {24, 24, 24}}, {31, {63, 63, 63}},
        {32, {0, 0, 63}},   {36, {63, 0, 63}},  {40, {63, 0, 0}},   {44, {63, 63, 0}},  {48, {0, 63, 0}},
        {52, {0, 63, 63}},  {55, {0, 16, 63}},  {56, {31, 31, 63}}, {104, {0, 0, 28}},  {247, {11, 12, 16}},
        {248, {0, 0, 0}},   {255, {0, 0, 0}},
    };
    for (const Case& c : cases) EXPECT_EQ(b.machine.dac().entry(c.index), c.colour) << "entry " << c.index;
    EXPECT_EQ(b.machine.videoBios().mode(), 0x13);
}

TEST(VideoBios, TextModeTeletypeWritesAndScrolls)
{
    BoundMachine b;
    // A text cell is a character byte and an attribute byte, so a row of 80 takes 160 bytes. The
    // newline also returns to column 0, which puts C at offset 160.
    pc::printOut("AB\nC");
    const uint8_t* text = b.machine.memory().at(0xB8000, 4000);
    EXPECT_EQ(text[0], 'A');
    EXPECT_EQ(text[2], 'B');
    EXPECT_EQ(text[160], 'C');
    EXPECT_EQ(text[161], 0x07);
    // The cursor stands on row 1: 23 newlines bring it to row 24, the last, and the 24th scrolls
    // once.
    for (int i = 0; i < 24; ++i) pc::printOut("\n");
    EXPECT_EQ(text[0], 'C');  // the first line scrolled off, the second moved to the top
    EXPECT_EQ(b.host.out.substr(0, 4), "AB\nC");
}

}  // namespace
