#pragma once
// The register set passed to a software interrupt, as a protected-mode program sees it.
#include <cstdint>

namespace pc {

struct Regs {
    uint32_t eax = 0, ebx = 0, ecx = 0, edx = 0, esi = 0, edi = 0;
    uint16_t ds = 0, es = 0;
    bool carry = false;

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
    void setAh(uint8_t v) { eax = (eax & 0xFFFF00FFu) | uint32_t(v) << 8; }
};

}  // namespace pc
