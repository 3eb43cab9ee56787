#pragma once
// DOS's conventional memory below A0000h, handed out in paragraphs (16 bytes) as DOS function
// 48h would: first fit, from the lowest free segment up. The DOS extender's own code and the
// program's image sit below the free area, so only its top `freeParagraphs` are offered.
#include <cstdint>
#include <optional>
#include <vector>

namespace pc {

inline constexpr uint32_t kDosMemoryTopSegment = 0xA000;
inline constexpr uint32_t kDefaultFreeDosParagraphs = 0x8000;  // 512 KB

class DosMemoryArena {
public:
    explicit DosMemoryArena(uint32_t freeParagraphs = kDefaultFreeDosParagraphs);

    // The block's segment, or nothing when no free run is long enough.
    std::optional<uint16_t> allocate(uint16_t paragraphs);
    // False when `segment` starts no allocated block.
    bool release(uint16_t segment);
    uint16_t largestFree() const;

private:
    struct Block {
        uint32_t segment;
        uint32_t paragraphs;
    };
    uint32_t bottom_;
    std::vector<Block> blocks_;  // by segment
};

}  // namespace pc
