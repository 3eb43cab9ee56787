#pragma once
// The DOS extender's DPMI host, interrupt 31h, with the four services a 1997 protected-mode
// program used to reach real-mode BIOS extensions:
//   0100h allocate DOS memory: BX paragraphs -> AX real-mode segment, DX a selector for it;
//         on failure carry, AX = 0008h and BX = the largest free block;
//   0101h free DOS memory: DX the selector from 0100h;
//   0300h simulate a real-mode interrupt: BL the interrupt, BH flags (0), CX stack words to
//         copy (0), ES:EDI the program's RealModeCallStructure, which comes back holding the
//         registers as the real-mode service left them;
//   0800h map physical memory: BX:CX the physical address, SI:DI the size -> BX:CX linear.
// Failures set the carry flag and put a DPMI error code in AX. Anything else: carry, 8001h.
#include <cstdint>
#include <vector>

#include "dos_memory.h"
#include "registers.h"

namespace pc {

class Machine;

class DpmiHost {
public:
    DpmiHost(uint32_t freeDosParagraphs, bool mapsPhysicalMemory);

    void interrupt(Regs& regs, Machine& machine);
    // The linear address of `bytes` at `offset` in the segment of `selector`; a selector this
    // host did not hand out, or a range past its limit, is a general protection fault and
    // throws std::out_of_range.
    uint32_t linearAddress(uint16_t selector, uint32_t offset, size_t bytes) const;

private:
    struct Descriptor {
        uint16_t selector;
        uint16_t segment;
        uint32_t bytes;
    };

    void allocateDosMemory(Regs& regs);
    void freeDosMemory(Regs& regs);
    void simulateRealModeInterrupt(Regs& regs, Machine& machine);
    void mapPhysicalAddress(Regs& regs, Machine& machine);

    DosMemoryArena dosMemory_;
    bool mapsPhysicalMemory_;
    std::vector<Descriptor> descriptors_;
    uint16_t nextSelector_;
};

}  // namespace pc
