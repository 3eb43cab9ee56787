/*
 * Streams colours through the table a component at a time, with separate read and write positions,
 * so reads do not disturb a half-written colour.
 */
#include "vga_dac.h"

namespace pc {

void VgaDac::setReadIndex(uint8_t index)
{
    readIndex_ = index;
    readComponent_ = 0;
}

void VgaDac::setWriteIndex(uint8_t index)
{
    writeIndex_ = index;
    // One or two bytes already latched are abandoned here; their entry keeps its old colour.
    writeComponent_ = 0;
}

void VgaDac::writeData(uint8_t value)
{
    latch_[writeComponent_] = value & 0x3F;
    if (++writeComponent_ == 3) {
        table_[writeIndex_] = {latch_[0], latch_[1], latch_[2]};
        writeComponent_ = 0;
        ++writeIndex_;  // wraps from 255 to 0 like the hardware
    }
}

uint8_t VgaDac::readData()
{
    const Rgb6& e = table_[readIndex_];
    const uint8_t v = readComponent_ == 0 ? e.r : readComponent_ == 1 ? e.g : e.b;
    if (++readComponent_ == 3) {
        readComponent_ = 0;
        ++readIndex_;
    }
    return v;
}

}  // namespace pc
