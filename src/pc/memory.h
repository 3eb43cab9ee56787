#pragma once
// The linear address space as a protected-mode program under a DOS extender sees it: the first
// megabyte maps one to one, so the mode 13h window is at A0000h and the colour text screen at
// B8000h. Above it lies nothing until the program asks the DPMI host to map a physical range
// (the SVGA card's linear frame buffer); the host places each mapping at a linear address of
// its own choosing, from 40000000h up, which is not the physical address. Nothing outside the
// mapped ranges can be read or written.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace pc {

inline constexpr uint32_t kVgaWindow = 0xA0000;
inline constexpr uint32_t kTextScreen = 0xB8000;
// Mode 13h's picture in the window: one byte a pixel, row after row.
inline constexpr int32_t kVgaFrameWidth = 320, kVgaFrameHeight = 200;
inline constexpr size_t kVgaFrameBytes = size_t(kVgaFrameWidth) * kVgaFrameHeight;
inline constexpr uint32_t kConventionalTop = 0x100000;
// Where the SVGA card decodes its video memory on the bus (the PhysBasePtr it reports).
inline constexpr uint32_t kFrameBufferPhysical = 0xE0000000;
inline constexpr uint32_t kFirstMappedLinear = 0x40000000;
inline constexpr size_t kDefaultVideoMemory = 2 * 1024 * 1024;

class Memory {
public:
    explicit Memory(size_t videoMemoryBytes = kDefaultVideoMemory)
        : conventional_(kConventionalTop), video_(videoMemoryBytes)
    {
    }

    // Throws std::out_of_range for a range that is not mapped, or that runs past the card's
    // video memory inside a frame-buffer mapping.
    uint8_t* at(uint32_t address, size_t bytes);
    const uint8_t* at(uint32_t address, size_t bytes) const;
    void fill(uint32_t address, uint8_t value, size_t bytes);

    // The card's own memory, as its display hardware reads it.
    uint8_t* videoMemory() { return video_.data(); }
    const uint8_t* videoMemory() const { return video_.data(); }
    size_t videoMemoryBytes() const { return video_.size(); }

    // Maps `bytes` of physical address space from `physical` on (DPMI 0800h) and returns the
    // linear address. Ranges inside the first megabyte, empty ranges and ranges that wrap the
    // 4 GB space are refused, as a DPMI host refuses them.
    std::optional<uint32_t> mapPhysical(uint32_t physical, uint32_t bytes);

private:
    struct Mapping {
        uint32_t linear;
        uint32_t physical;
        uint32_t bytes;
    };

    std::vector<uint8_t> conventional_;
    std::vector<uint8_t> video_;
    std::vector<Mapping> mappings_;
    uint32_t nextLinear_ = kFirstMappedLinear;
};

}  // namespace pc
