#pragma once
// The linear address space as a protected-mode program under a DOS extender sees it: the first
// megabyte maps one to one, so the mode 13h window is at A0000h and the colour text screen at
// B8000h. Nothing outside the mapped ranges can be written.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace pc {

inline constexpr uint32_t kVgaWindow = 0xA0000;
inline constexpr uint32_t kTextScreen = 0xB8000;
inline constexpr size_t kVgaFrameBytes = 64000;
inline constexpr uint32_t kConventionalTop = 0x100000;

class Memory {
public:
    Memory() : conventional_(kConventionalTop) {}

    // Throws std::out_of_range for a range that is not mapped.
    uint8_t* at(uint32_t address, size_t bytes);
    const uint8_t* at(uint32_t address, size_t bytes) const;
    void fill(uint32_t address, uint8_t value, size_t bytes);

private:
    std::vector<uint8_t> conventional_;
};

}  // namespace pc
