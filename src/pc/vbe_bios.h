#pragma once
// The SVGA card's VESA BIOS Extension (VBE 2.0), int 10h with AH = 4Fh, reached in real mode
// (through DPMI 0300h: its records live in conventional memory at ES:DI). It offers one mode
// beyond the VGA's, 111h: 640x480 with 16 bits a pixel (5:6:5), 1280 bytes a scan line, only
// through the linear frame buffer at kFrameBufferPhysical. AX comes back 004Fh on success,
// 014Fh for a call that failed, 034Fh for one that is invalid in the current mode.
//   4F00h controller information into the VbeInfoBlock at ES:DI (512 bytes when its first
//         four bytes say "VBE2", else 256): signature "VESA", version 2.0, TotalMemory;
//   4F01h CX = 111h: the ModeInfoBlock at ES:DI (256 bytes) with PhysBasePtr;
//   4F02h BX = mode, bit 14 the linear frame buffer (required for 111h), bit 15 keep memory;
//         03h and 13h are the VGA's own modes;
//   4F07h BL = 00h or 80h: display start CX (pixel in line), DX (scan line), latched at the
//         next vertical retrace, as the CRTC latches its start address; BL = 01h reads it.
#include <cstdint>

#include "registers.h"

namespace pc {

class Memory;
class VideoBios;
class VgaDac;
class AttributeController;

inline constexpr uint16_t kHiColourMode = 0x111;
inline constexpr int kHiColourWidth = 640;
inline constexpr int kHiColourHeight = 480;
inline constexpr uint32_t kHiColourLineBytes = 1280;

class VbeBios {
public:
    void interrupt(Regs& regs, Memory& memory, VideoBios& bios, VgaDac& dac, AttributeController& attributes);
    // The start the display scans out from now, in bytes into video memory.
    uint32_t displayStart() const { return shownLine_ * kHiColourLineBytes + shownPixel_ * 2; }
    // At each vertical retrace: a start set since the last one takes effect.
    void latchDisplayStart()
    {
        shownPixel_ = pixel_;
        shownLine_ = line_;
    }

private:
    void controllerInfo(Regs& regs, Memory& memory);
    void modeInfo(Regs& regs, Memory& memory);
    void setMode(Regs& regs, Memory& memory, VideoBios& bios, VgaDac& dac, AttributeController& attributes);
    void displayStartCall(Regs& regs, const Memory& memory, const VideoBios& bios);

    uint32_t pixel_ = 0, line_ = 0;            // as last set
    uint32_t shownPixel_ = 0, shownLine_ = 0;  // as the display uses it
};

}  // namespace pc
