#pragma once
// VGA DAC: the 256-entry colour table behind ports 3C7h, 3C8h and 3C9h.
//
// A write to 3C8h selects the entry that the next three writes to 3C9h set, red first; the
// three values are latched and stored together on the third write, and the write index then
// moves on to the next entry by itself. A write to 3C7h selects the entry that the next three
// reads of 3C9h return, with the same automatic advance. The DAC keeps six bits per component:
// a written byte loses its top two bits, and reads return 0..63.
#include <array>
#include <cstddef>
#include <cstdint>

namespace pc {

struct Rgb6 {
    uint8_t r = 0, g = 0, b = 0;
    bool operator==(const Rgb6&) const = default;
};

class VgaDac {
public:
    void setReadIndex(uint8_t index);
    void setWriteIndex(uint8_t index);
    void writeData(uint8_t value);
    uint8_t readData();

    const Rgb6& entry(int index) const { return table_[size_t(index)]; }
    void setEntry(int index, Rgb6 colour) { table_[size_t(index)] = colour; }
    const std::array<Rgb6, 256>& table() const { return table_; }

    // 6-bit DAC value to 8-bit output intensity.
    static constexpr uint8_t widen(uint8_t v) { return uint8_t(v << 2 | v >> 4); }

private:
    std::array<Rgb6, 256> table_{};
    uint8_t readIndex_ = 0, readComponent_ = 0;
    uint8_t writeIndex_ = 0, writeComponent_ = 0;
    std::array<uint8_t, 3> latch_{};
};

}  // namespace pc
