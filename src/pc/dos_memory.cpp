/*
 * Keeps the allocated blocks sorted by segment and treats the gaps between them as the free
 * memory. Allocating and measuring walk the same gaps, from bottom_ to the top segment, so
 * releasing a block merges its space with its neighbours simply by removing it.
 */
#include "dos_memory.h"

#include <algorithm>

namespace pc {

namespace {
// The interrupt table, BIOS data, DOS and the extender stay out of reach whatever is asked.
constexpr uint32_t kLowestFreeSegment = 0x1000;
}  // namespace

// The request is capped at 9000h paragraphs, so bottom_ never falls below 1000h; the default 8000h
// gives 2000h.
DosMemoryArena::DosMemoryArena(uint32_t freeParagraphs)
    : bottom_(kDosMemoryTopSegment - std::min(freeParagraphs, kDosMemoryTopSegment - kLowestFreeSegment))
{
}

std::optional<uint16_t> DosMemoryArena::allocate(uint16_t paragraphs)
{
    uint32_t start = bottom_;
    auto it = blocks_.begin();
    for (;; ++it) {
        const uint32_t end = it == blocks_.end() ? kDosMemoryTopSegment : it->segment;
        if (end - start >= paragraphs) break;
        if (it == blocks_.end()) return std::nullopt;
        start = it->segment + it->paragraphs;
    }
    // Inserting before the block that closes the gap keeps the list in order, on which the walks
    // depend.
    blocks_.insert(it, {start, paragraphs});
    return uint16_t(start);
}

bool DosMemoryArena::release(uint16_t segment)
{
    return std::erase_if(blocks_, [segment](const Block& b) { return b.segment == segment; }) > 0;
}

uint16_t DosMemoryArena::largestFree() const
{
    uint32_t largest = 0, start = bottom_;
    for (const Block& b : blocks_) {
        largest = std::max(largest, b.segment - start);
        start = b.segment + b.paragraphs;
    }
    return uint16_t(std::min<uint32_t>(std::max(largest, kDosMemoryTopSegment - start), 0xFFFF));
}

}  // namespace pc
