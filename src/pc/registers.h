#pragma once
// The register set passed to a software interrupt, as a protected-mode program sees it, and
// the record through which DPMI function 0300h hands registers to a real-mode service.
#include <cstddef>
#include <cstdint>

namespace pc {

struct Regs {
    uint32_t eax = 0, ebx = 0, ecx = 0, edx = 0, esi = 0, edi = 0;
    uint16_t ds = 0, es = 0;
    bool carry = false;
    // ES:EDI when it points at the program's own data (the flat model has ES = DS): the host's
    // pointers do not fit a 32-bit register, so such an operand travels as a pointer.
    void* programData = nullptr;

    uint16_t ax() const { return uint16_t(eax); }
    uint8_t ah() const { return uint8_t(eax >> 8); }
    uint8_t al() const { return uint8_t(eax); }
    uint16_t bx() const { return uint16_t(ebx); }
    uint8_t bh() const { return uint8_t(ebx >> 8); }
    uint8_t bl() const { return uint8_t(ebx); }
    uint16_t cx() const { return uint16_t(ecx); }
    uint16_t dx() const { return uint16_t(edx); }
    void setAx(uint16_t v) { eax = (eax & 0xFFFF0000u) | v; }
    void setAl(uint8_t v) { eax = (eax & 0xFFFFFF00u) | v; }
    void setBx(uint16_t v) { ebx = (ebx & 0xFFFF0000u) | v; }
    void setCx(uint16_t v) { ecx = (ecx & 0xFFFF0000u) | v; }
    void setDx(uint16_t v) { edx = (edx & 0xFFFF0000u) | v; }
};

// DPMI function 0300h's real-mode call structure, field for field at the offsets the DPMI
// host reads. A zero SS:SP asks the host for a real-mode stack of its own.
struct RealModeCallStructure {
    uint32_t edi, esi, ebp, reserved, ebx, edx, ecx, eax;
    uint16_t flags, es, ds, fs, gs, ip, cs, sp, ss;
};
static_assert(offsetof(RealModeCallStructure, eax) == 0x1C && offsetof(RealModeCallStructure, flags) == 0x20 &&
              offsetof(RealModeCallStructure, ss) == 0x30);

}  // namespace pc
