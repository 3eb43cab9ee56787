/*
 * Turns a linear address and length into a host pointer, trying the first megabyte, then the
 * mappings in the order they were made. mapPhysical adds to that list, so video memory has no
 * linear address until it succeeds. Both kinds of pointer lead straight into the backing buffers,
 * with no copy between.
 */
#include "memory.h"

#include <cstring>
#include <stdexcept>
#include <string>

namespace pc {

namespace {
constexpr uint32_t kPageBytes = 4096;

[[noreturn]] void unmapped(uint32_t address)
{
    throw std::out_of_range("access outside mapped memory at " + std::to_string(address));
}
}  // namespace

const uint8_t* Memory::at(uint32_t address, size_t bytes) const
{
    if (size_t(address) + bytes <= conventional_.size()) return conventional_.data() + address;
    for (const Mapping& m : mappings_) {
        // Checked against the bytes requested, not the whole pages reserved, so the last page's
        // remainder stays unreachable.
        if (address < m.linear || size_t(address) + bytes > size_t(m.linear) + m.bytes) continue;
        // Only the card's memory answers behind a mapping; the rest of its aperture is empty.
        const size_t physical = size_t(m.physical) + (address - m.linear);
        if (physical < kFrameBufferPhysical || physical + bytes > kFrameBufferPhysical + video_.size()) break;
        return video_.data() + (physical - kFrameBufferPhysical);
    }
    unmapped(address);
}

uint8_t* Memory::at(uint32_t address, size_t bytes)
{
    return const_cast<uint8_t*>(static_cast<const Memory*>(this)->at(address, bytes));
}

void Memory::fill(uint32_t address, uint8_t value, size_t bytes) { std::memset(at(address, bytes), value, bytes); }

std::optional<uint32_t> Memory::mapPhysical(uint32_t physical, uint32_t bytes)
{
    if (physical < kConventionalTop || bytes == 0 || uint64_t(physical) + bytes > 0x100000000ull) return std::nullopt;
    // Whole pages are mapped; the linear address keeps the offset within the first page.
    const uint32_t offset = physical % kPageBytes;
    // Offset 16 with 4096 bytes touches two pages: (16 + 4096 + 4095) / 4096 = 2, so span is 8192.
    const uint64_t span = (uint64_t(offset) + bytes + kPageBytes - 1) / kPageBytes * kPageBytes;
    if (uint64_t(nextLinear_) + span > 0x100000000ull) return std::nullopt;
    const uint32_t linear = nextLinear_ + offset;
    mappings_.push_back({linear, physical, bytes});
    // Advancing by whole pages keeps nextLinear_ page-aligned, which adding the offset relies on.
    nextLinear_ += uint32_t(span);
    return linear;
}

}  // namespace pc
