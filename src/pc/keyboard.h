#pragma once
// The BIOS keyboard buffer: 16-bit key codes (scan code high, character low) waiting to be
// read. Like the BIOS it holds at most 15 keys and drops further ones.
#include <cstdint>
#include <deque>

namespace pc {

struct Key {
    uint8_t scan = 0;
    uint8_t ascii = 0;  // 0 for an extended key (cursor keys, function keys)
};

namespace keys {
inline constexpr Key kEscape{0x01, 27};
inline constexpr Key kSpace{0x39, ' '};
inline constexpr Key kEnter{0x1C, 13};
inline constexpr Key kUp{0x48, 0};
inline constexpr Key kF1{0x3B, 0};
}  // namespace keys

class KeyboardBuffer {
public:
    static constexpr size_t kCapacity = 15;

    void press(Key key)
    {
        if (keys_.size() < kCapacity) keys_.push_back(key);
    }
    bool empty() const { return keys_.empty(); }
    Key pop()
    {
        Key k = keys_.front();
        keys_.pop_front();
        return k;
    }

private:
    std::deque<Key> keys_;
};

}  // namespace pc
