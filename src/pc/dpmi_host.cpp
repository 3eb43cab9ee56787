/*
 * Serves the program's interrupt 31h calls by reading and writing the caller's registers. DOS
 * memory comes from the arena, and each block gets a descriptor that ties its selector to its
 * segment and length; linearAddress later uses that descriptor to check and translate block
 * copies. Simulated interrupts and physical mappings are passed on to the machine. Errors are
 * reported in the registers, except for a bad selector access, which throws.
 */
#include "dpmi_host.h"

#include <algorithm>
#include <stdexcept>
#include <string>

#include "machine.h"

namespace pc {

namespace {
constexpr uint16_t kUnsupportedFunction = 0x8001, kInvalidValue = 0x8021, kInvalidSelector = 0x8022;
constexpr uint16_t kDosInsufficientMemory = 0x0008;
// Local descriptor table selectors at privilege level 3, past the extender's own.
constexpr uint16_t kFirstSelector = 0x0107, kSelectorStep = 8;

void fail(Regs& regs, uint16_t code)
{
    regs.carry = true;
    regs.setAx(code);
}
}  // namespace

DpmiHost::DpmiHost(uint32_t freeDosParagraphs, bool mapsPhysicalMemory)
    : dosMemory_(freeDosParagraphs), mapsPhysicalMemory_(mapsPhysicalMemory), nextSelector_(kFirstSelector)
{
}

void DpmiHost::interrupt(Regs& regs, Machine& machine)
{
    // Cleared up front, so a service touches carry only when it fails.
    regs.carry = false;
    switch (regs.ax()) {
    case 0x0100: allocateDosMemory(regs); break;
    case 0x0101: freeDosMemory(regs); break;
    case 0x0300: simulateRealModeInterrupt(regs, machine); break;
    case 0x0800: mapPhysicalAddress(regs, machine); break;
    default: fail(regs, kUnsupportedFunction); break;
    }
}

uint32_t DpmiHost::linearAddress(uint16_t selector, uint32_t offset, size_t bytes) const
{
    const auto it = std::find_if(descriptors_.begin(), descriptors_.end(),
                                 [selector](const Descriptor& d) { return d.selector == selector; });
    // A range that ends exactly at the limit passes: in a block of 2 paragraphs, offset 30 with 2
    // bytes is accepted and with 3 is not.
    if (it == descriptors_.end() || size_t(offset) + bytes > it->bytes)
        throw std::out_of_range("general protection fault: selector " + std::to_string(selector) + " offset " +
                                std::to_string(offset));
    // Segment 2000h with offset 10h gives 20010h.
    return uint32_t(it->segment) * 16 + offset;
}

void DpmiHost::allocateDosMemory(Regs& regs)
{
    const uint16_t paragraphs = regs.bx();
    // Zero paragraphs are refused before the arena is asked, since its first-fit test would accept
    // a block of no length.
    const auto segment = paragraphs == 0 ? std::nullopt : dosMemory_.allocate(paragraphs);
    if (!segment) {
        fail(regs, paragraphs == 0 ? kInvalidValue : kDosInsufficientMemory);
        regs.setBx(dosMemory_.largestFree());
        return;
    }
    const uint16_t selector = nextSelector_;
    // Selectors run 0107h, 010Fh, 0117h and so on. Freeing one does not move the count back, so
    // the next allocation gets a different selector.
    nextSelector_ = uint16_t(nextSelector_ + kSelectorStep);
    descriptors_.push_back({selector, *segment, uint32_t(paragraphs) * 16});
    regs.setAx(*segment);
    regs.setDx(selector);
}

void DpmiHost::freeDosMemory(Regs& regs)
{
    const uint16_t selector = regs.dx();
    const auto it = std::find_if(descriptors_.begin(), descriptors_.end(),
                                 [selector](const Descriptor& d) { return d.selector == selector; });
    if (it == descriptors_.end()) return fail(regs, kInvalidSelector);
    // The segment must be released first: erasing the descriptor invalidates the iterator it is
    // read from.
    dosMemory_.release(it->segment);
    descriptors_.erase(it);
}

void DpmiHost::simulateRealModeInterrupt(Regs& regs, Machine& machine)
{
    auto* call = static_cast<RealModeCallStructure*>(regs.programData);
    // Stack words to copy would need the caller's stack, which this host does not model.
    if (!call || regs.cx() != 0) return fail(regs, kInvalidValue);
    // The service works on its own register set, so the caller's registers stay as they were and
    // the results go back only through the structure.
    Regs real;
    real.eax = call->eax;
    real.ebx = call->ebx;
    real.ecx = call->ecx;
    real.edx = call->edx;
    real.esi = call->esi;
    real.edi = call->edi;
    real.es = call->es;
    real.ds = call->ds;
    real.carry = (call->flags & 1) != 0;
    // A failure of the service itself shows in the structure's flags; the caller's carry stays
    // clear, because the simulation as such succeeded.
    machine.realModeInterrupt(regs.bl(), real);
    call->eax = real.eax;
    call->ebx = real.ebx;
    call->ecx = real.ecx;
    call->edx = real.edx;
    call->esi = real.esi;
    call->edi = real.edi;
    call->es = real.es;
    call->ds = real.ds;
    // Only bit 0, the carry, is replaced: flags of 0202h become 0203h when the service sets carry.
    call->flags = uint16_t((call->flags & ~1u) | (real.carry ? 1u : 0u));
}

void DpmiHost::mapPhysicalAddress(Regs& regs, Machine& machine)
{
    if (!mapsPhysicalMemory_) return fail(regs, kUnsupportedFunction);
    // BX holds the high half: BX = E000h and CX = 0 mean physical address E0000000h. The size is
    // joined from SI and DI in the same way, with the upper halves of ESI and EDI masked off.
    const uint32_t physical = uint32_t(regs.bx()) << 16 | regs.cx();
    const uint32_t bytes = uint32_t(regs.esi & 0xFFFF) << 16 | (regs.edi & 0xFFFF);
    const auto linear = machine.memory().mapPhysical(physical, bytes);
    if (!linear) return fail(regs, kInvalidValue);
    regs.setBx(uint16_t(*linear >> 16));
    regs.setCx(uint16_t(*linear));
}

}  // namespace pc
