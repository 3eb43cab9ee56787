/*
 * Turns alternating index and data bytes into register values and the screen-enable flag.
 */
#include "vga_attribute.h"

namespace pc {

void AttributeController::write(uint8_t value)
{
    if (expectIndex_) {
        index_ = value & 0x1F;
        screenEnabled_ = (value & 0x20) != 0;
    } else if (index_ < registers_.size()) {
        registers_[index_] = value;
    }
    // Flips even after data for index 15h to 1Fh was dropped, keeping pairs aligned.
    expectIndex_ = !expectIndex_;
}

void AttributeController::reset()
{
    registers_.fill(0);
    for (uint8_t i = 0; i < 16; ++i) registers_[i] = i;
    index_ = 0;
    expectIndex_ = true;
    screenEnabled_ = true;
}

}  // namespace pc
