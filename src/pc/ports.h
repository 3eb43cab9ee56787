#pragma once
// The VGA's I/O ports, as the show drives them and the machine answers them.
#include <cstdint>

namespace pc {

inline constexpr uint16_t kAttributeController = 0x3C0;  // index and data, by a flip-flop
inline constexpr uint16_t kDacReadIndex = 0x3C7;
inline constexpr uint16_t kDacWriteIndex = 0x3C8;
inline constexpr uint16_t kDacData = 0x3C9;       // red, green, blue in turn
inline constexpr uint16_t kInputStatus1 = 0x3DA;  // reading it resets the flip-flop
inline constexpr uint8_t kRetraceBit = 0x08;      // of kInputStatus1: vertical retrace

}  // namespace pc
