#include "vbe_bios.h"

#include <cstring>

#include "memory.h"
#include "vga_attribute.h"
#include "video_bios.h"

namespace pc {

namespace {

constexpr uint16_t kOk = 0x004F, kFailed = 0x014F, kInvalidInMode = 0x034F;
constexpr uint32_t kPageBytes = kHiColourLineBytes * kHiColourHeight;
constexpr char kOemString[] = "Vexaline virtual SVGA";
constexpr char kVendor[] = "Vexaline";
constexpr char kProduct[] = "Virtual SVGA";
constexpr char kRevision[] = "1.0";

// Little-endian stores into a record, as the BIOS leaves its fields.
void put16(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
void put32(uint8_t* p, uint32_t v)
{
    put16(p, v);
    put16(p + 2, v >> 16);
}
uint32_t farPointer(uint16_t segment, uint32_t offset) { return uint32_t(segment) << 16 | offset; }
uint32_t realAddress(const Regs& regs) { return uint32_t(regs.es) * 16 + (regs.edi & 0xFFFF); }

}  // namespace

void VbeBios::interrupt(Regs& regs, Memory& memory, VideoBios& bios, VgaDac& dac, AttributeController& attributes)
{
    switch (regs.al()) {
    case 0x00: controllerInfo(regs, memory); break;
    case 0x01: modeInfo(regs, memory); break;
    case 0x02: setMode(regs, memory, bios, dac, attributes); break;
    case 0x07: displayStartCall(regs, memory, bios); break;
    default: break;  // AL is not 4Fh on return: the function is not supported
    }
}

void VbeBios::controllerInfo(Regs& regs, Memory& memory)
{
    const uint32_t address = realAddress(regs);
    uint8_t* block = memory.at(address, 256);
    const bool vbe2 = std::memcmp(block, "VBE2", 4) == 0;
    if (vbe2) block = memory.at(address, 512);
    std::memset(block, 0, vbe2 ? 512 : 256);
    // Pointers in the record are real-mode far pointers into the record itself: the mode list
    // in the reserved area, the strings in the OEM area (or after the list in the short form).
    const uint16_t segment = regs.es;
    const uint32_t base = regs.edi & 0xFFFF;
    std::memcpy(block, "VESA", 4);
    put16(block + 0x04, 0x0200);
    put32(block + 0x0A, 0);  // capabilities: a fixed 6-bit DAC, VGA compatible
    put32(block + 0x0E, farPointer(segment, base + 0x22));
    put16(block + 0x22, kHiColourMode);
    put16(block + 0x24, 0xFFFF);
    put16(block + 0x12, uint32_t(memory.videoMemoryBytes() / 65536));
    uint32_t strings = vbe2 ? 0x100 : 0x30;
    auto placeString = [&](const char* text, uint32_t field) {
        const size_t n = std::strlen(text) + 1;
        std::memcpy(block + strings, text, n);
        put32(block + field, farPointer(segment, base + strings));
        strings += uint32_t(n);
    };
    placeString(kOemString, 0x06);
    if (vbe2) {
        put16(block + 0x14, 0x0100);
        placeString(kVendor, 0x16);
        placeString(kProduct, 0x1A);
        placeString(kRevision, 0x1E);
    }
    regs.setAx(kOk);
}

void VbeBios::modeInfo(Regs& regs, Memory& memory)
{
    if (regs.cx() != kHiColourMode) return regs.setAx(kFailed);
    uint8_t* block = memory.at(realAddress(regs), 256);
    std::memset(block, 0, 256);
    // Supported, extended information, BIOS output, colour, graphics, no banked window,
    // linear frame buffer.
    put16(block + 0x00, 0x00DB);
    put16(block + 0x10, kHiColourLineBytes);
    put16(block + 0x12, kHiColourWidth);
    put16(block + 0x14, kHiColourHeight);
    block[0x16] = 8;  // character cell
    block[0x17] = 16;
    block[0x18] = 1;   // planes
    block[0x19] = 16;  // bits a pixel
    block[0x1A] = 1;   // banks
    block[0x1B] = 6;   // memory model: direct colour
    const size_t pages = memory.videoMemoryBytes() / kPageBytes;
    block[0x1D] = uint8_t(pages > 0 ? pages - 1 : 0);
    block[0x1E] = 1;
    const uint8_t fields[] = {5, 11, 6, 5, 5, 0, 0, 0};  // red, green, blue, reserved: size, position
    std::memcpy(block + 0x1F, fields, sizeof fields);
    put32(block + 0x28, kFrameBufferPhysical);
    regs.setAx(kOk);
}

void VbeBios::setMode(Regs& regs, Memory& memory, VideoBios& bios, VgaDac& dac, AttributeController& attributes)
{
    const uint16_t mode = regs.bx() & 0x1FF;
    const bool linear = (regs.bx() & 0x4000) != 0;
    const bool keepMemory = (regs.bx() & 0x8000) != 0;
    if (mode == 0x03 || mode == 0x13) {
        bios.setMode(uint8_t(mode), memory, dac, attributes);
        return regs.setAx(kOk);
    }
    if (mode != kHiColourMode || !linear || memory.videoMemoryBytes() < kPageBytes) return regs.setAx(kFailed);
    bios.enterHiColourMode(kHiColourMode);
    if (!keepMemory) std::memset(memory.videoMemory(), 0, memory.videoMemoryBytes());
    attributes.reset();
    pixel_ = line_ = shownPixel_ = shownLine_ = 0;
    regs.setAx(kOk);
}

void VbeBios::displayStartCall(Regs& regs, const Memory& memory, const VideoBios& bios)
{
    if (bios.mode() != kHiColourMode) return regs.setAx(kInvalidInMode);
    switch (regs.bl()) {
    case 0x00:
    case 0x80: {
        const uint32_t pixel = regs.cx(), line = regs.dx();
        // The whole screen from the new start must lie in video memory.
        if (pixel >= uint32_t(kHiColourWidth) ||
            size_t(line) * kHiColourLineBytes + pixel * 2 + kPageBytes > memory.videoMemoryBytes())
            return regs.setAx(kFailed);
        pixel_ = pixel;
        line_ = line;
        return regs.setAx(kOk);
    }
    case 0x01:
        regs.setBx(0);  // BH = 0
        regs.setCx(uint16_t(pixel_));
        regs.setDx(uint16_t(line_));
        return regs.setAx(kOk);
    default: return regs.setAx(kFailed);
    }
}

}  // namespace pc
