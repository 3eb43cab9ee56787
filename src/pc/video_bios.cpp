#include "video_bios.h"

#include "memory.h"
#include "vga_attribute.h"

namespace pc {

std::array<Rgb6, 256> defaultVgaPalette()
{
    std::array<Rgb6, 256> p{};
    for (int i = 0; i < 16; ++i) {
        // The CGA colours: two-thirds intensity for each set bit, a third more for bright
        // colours, and brown (6) with its green halved.
        const uint8_t bright = (i & 8) ? 21 : 0;
        p[size_t(i)] = {uint8_t((i & 4 ? 42 : 0) + bright), uint8_t((i & 2 ? 42 : 0) + bright),
                        uint8_t((i & 1 ? 42 : 0) + bright)};
    }
    p[6].g = 21;
    static constexpr uint8_t kGreys[16] = {0, 5, 8, 11, 14, 17, 20, 24, 28, 32, 36, 40, 45, 50, 56, 63};
    for (int i = 0; i < 16; ++i) p[size_t(16 + i)] = {kGreys[i], kGreys[i], kGreys[i]};
    // Each block of 24 walks the hue circle blue, magenta, red, yellow, green, cyan, with the
    // five component levels of one intensity and saturation.
    static constexpr uint8_t kLevels[9][5] = {
        {0, 16, 31, 47, 63},  {31, 39, 47, 55, 63}, {45, 49, 54, 58, 63}, {0, 7, 14, 21, 28},   {14, 17, 21, 24, 28},
        {20, 22, 24, 26, 28}, {0, 4, 8, 12, 16},    {8, 10, 12, 14, 16},  {11, 12, 13, 15, 16},
    };
    for (int block = 0; block < 9; ++block) {
        const uint8_t* l = kLevels[block];
        for (int step = 0; step < 24; ++step) {
            const int phase = step / 4, k = step % 4;  // k: 0..3 along one side of the circle
            const uint8_t up = l[k], down = l[4 - k], lo = l[0], hi = l[4];
            Rgb6 c{};
            switch (phase) {
            case 0: c = {up, lo, hi}; break;     // red rises
            case 1: c = {hi, lo, down}; break;   // blue falls
            case 2: c = {hi, up, lo}; break;     // green rises
            case 3: c = {down, hi, lo}; break;   // red falls
            case 4: c = {lo, hi, up}; break;     // blue rises
            default: c = {lo, down, hi}; break;  // green falls
            }
            p[size_t(32 + block * 24 + step)] = c;
        }
    }
    return p;  // 248..255 stay black
}

bool VideoBios::interrupt(Regs& regs, Memory& memory, VgaDac& dac, AttributeController& attributes)
{
    switch (regs.ah()) {
    case 0x00: setMode(regs.al() & 0x7F, memory, dac, attributes); return true;
    case 0x02:
        row_ = regs.dx() >> 8;
        column_ = regs.dx() & 0xFF;
        return true;
    default: return false;
    }
}

void VideoBios::setMode(uint8_t mode, Memory& memory, VgaDac& dac, AttributeController& attributes)
{
    if (mode != 0x03 && mode != 0x13) return;  // the modes this card's BIOS is asked for
    mode_ = mode;
    if (mode == 0x13) {
        memory.fill(kVgaWindow, 0, 0x10000);
    } else {
        uint8_t* text = memory.at(kTextScreen, kTextColumns * kTextRows * 2);
        for (int i = 0; i < kTextColumns * kTextRows; ++i) {
            text[2 * i] = ' ';
            text[2 * i + 1] = 0x07;
        }
    }
    const auto palette = defaultVgaPalette();
    for (int i = 0; i < 256; ++i) dac.setEntry(i, palette[size_t(i)]);
    attributes.reset();
    row_ = column_ = 0;
}

void VideoBios::scrollUp(Memory& memory)
{
    uint8_t* text = memory.at(kTextScreen, kTextColumns * kTextRows * 2);
    constexpr int kLineBytes = kTextColumns * 2;
    for (int i = 0; i < (kTextRows - 1) * kLineBytes; ++i) text[i] = text[i + kLineBytes];
    for (int i = 0; i < kTextColumns; ++i) {
        text[(kTextRows - 1) * kLineBytes + 2 * i] = ' ';
        text[(kTextRows - 1) * kLineBytes + 2 * i + 1] = 0x07;
    }
}

void VideoBios::teletype(std::string_view text, Memory& memory)
{
    if (mode_ != 0x03) return;
    for (const char ch : text) {
        switch (ch) {
        case '\r': column_ = 0; continue;
        case '\n':  // the C runtime writes CR LF to the console
            column_ = 0;
            ++row_;
            break;
        case '\b':
            if (column_ > 0) --column_;
            continue;
        case '\a': continue;
        case '\t':
            column_ = (column_ / 8 + 1) * 8;
            if (column_ < kTextColumns) continue;
            column_ = 0;
            ++row_;
            break;
        default: {
            uint8_t* cell = memory.at(kTextScreen + uint32_t(2 * (row_ * kTextColumns + column_)), 2);
            cell[0] = uint8_t(ch);
            cell[1] = 0x07;
            if (++column_ == kTextColumns) {
                column_ = 0;
                ++row_;
            }
            break;
        }
        }
        if (row_ == kTextRows) {
            scrollUp(memory);
            row_ = kTextRows - 1;
        }
    }
}

}  // namespace pc
