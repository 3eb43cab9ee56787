#include "memory.h"

#include <cstring>
#include <stdexcept>
#include <string>

namespace pc {

const uint8_t* Memory::at(uint32_t address, size_t bytes) const
{
    if (size_t(address) + bytes > conventional_.size())
        throw std::out_of_range("access outside mapped memory at " + std::to_string(address));
    return conventional_.data() + address;
}

uint8_t* Memory::at(uint32_t address, size_t bytes)
{
    return const_cast<uint8_t*>(static_cast<const Memory*>(this)->at(address, bytes));
}

void Memory::fill(uint32_t address, uint8_t value, size_t bytes) { std::memset(at(address, bytes), value, bytes); }

}  // namespace pc
