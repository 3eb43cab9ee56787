#pragma once
// VGA attribute controller at 3C0h. One port takes an index and then a data byte, in turn;
// which of the two the next write is depends on a flip-flop that a read of Input Status 1
// (3DAh) resets to "index". Bit 5 of the index byte (palette address source) must be set for
// the screen to show the picture: while it is clear the display shows only the overscan colour.
// Register 11h is the overscan (border) colour, a DAC index.
#include <array>
#include <cstddef>
#include <cstdint>

namespace pc {

class AttributeController {
public:
    static constexpr uint8_t kOverscanRegister = 0x11;

    void resetFlipFlop() { expectIndex_ = true; }
    void write(uint8_t value);

    uint8_t overscan() const { return registers_[kOverscanRegister]; }
    bool screenEnabled() const { return screenEnabled_; }
    uint8_t paletteRegister(int colour) const { return registers_[size_t(colour & 15)]; }
    // What a BIOS mode set leaves: identity colour mapping, black border, screen on.
    void reset();

private:
    std::array<uint8_t, 0x15> registers_{};
    uint8_t index_ = 0;
    bool expectIndex_ = true;
    bool screenEnabled_ = true;
};

}  // namespace pc
