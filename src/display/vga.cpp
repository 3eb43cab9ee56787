#include "vga.h"

#include "pc/bus.h"
#include "pc/ports.h"

namespace display {

using pc::kAttributeController, pc::kDacData, pc::kDacReadIndex, pc::kDacWriteIndex, pc::kInputStatus1, pc::kRetraceBit;

void setVideoMode(uint8_t mode)
{
    pc::Regs r;
    r.eax = mode;  // AH = 00h: set mode
    pc::int86(0x10, r);
}

void waitRetrace()
{
    // A retrace already under way is let pass, so the caller starts at the very beginning of one.
    while (pc::inp(kInputStatus1) & kRetraceBit) {
    }
    while (!(pc::inp(kInputStatus1) & kRetraceBit)) {
    }
}

void showScreenBuffer(const uint8_t* source)
{
    // The whole frame, lowest address first, in one block.
    pc::copyToLinear(pc::kVgaWindow, source, kScreenBytes);
}

void setDacEntry(uint8_t index, uint8_t red, uint8_t green, uint8_t blue)
{
    pc::outp(kDacWriteIndex, index);
    pc::outp(kDacData, red);
    pc::outp(kDacData, green);
    pc::outp(kDacData, blue);
}

void readDacEntry(uint8_t index, uint8_t& red, uint8_t& green, uint8_t& blue)
{
    pc::outp(kDacReadIndex, index);
    red = pc::inp(kDacData);
    green = pc::inp(kDacData);
    blue = pc::inp(kDacData);
}

void writePalette(const Palette& palette)
{
    // The index is sent again for every entry rather than trusting the DAC's own advance.
    for (int i = 0; i < 256; ++i)
        setDacEntry(uint8_t(i), palette[size_t(3 * i)], palette[size_t(3 * i + 1)], palette[size_t(3 * i + 2)]);
}

void blankPalette()
{
    for (int i = 0; i < 256; ++i) setDacEntry(uint8_t(i), 0, 0, 0);
}

void fadeInStep(const Palette& target)
{
    for (int i = 0; i < 256; ++i) {
        uint8_t c[3];
        readDacEntry(uint8_t(i), c[0], c[1], c[2]);
        for (int k = 0; k < 3; ++k)
            if (c[k] < target[size_t(3 * i + k)]) ++c[k];  // a component above its target stays
        setDacEntry(uint8_t(i), c[0], c[1], c[2]);
    }
}

void fadeOutStep()
{
    for (int i = 0; i < 256; ++i) {
        uint8_t c[3];
        readDacEntry(uint8_t(i), c[0], c[1], c[2]);
        for (uint8_t& v : c)
            if (v != 0) --v;
        setDacEntry(uint8_t(i), c[0], c[1], c[2]);
    }
}

void setBorderColour(uint8_t colour)
{
    pc::inp(kInputStatus1);                // back to the index phase
    pc::outp(kAttributeController, 0x31);  // register 11h, with the screen kept on (bit 5)
    pc::outp(kAttributeController, colour);
}

}  // namespace display
