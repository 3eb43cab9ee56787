#pragma once
// The video BIOS (int 10h) and the state it keeps: the current mode and the text cursor.
// Function 00h sets mode 03h (80x25 colour text) or 13h (320x200, 256 colours): it clears
// video memory, loads the VGA's standard 256-colour table into the DAC and resets the
// attribute controller. Console output reaches the text screen by teletype. The current mode
// may also be the VESA mode 111h, which the card's VBE functions set (vbe_bios.h); a mode set
// through function 00h leaves it.
#include <array>
#include <cstdint>
#include <string_view>

#include "registers.h"
#include "vga_dac.h"

namespace pc {

class Memory;
class AttributeController;

inline constexpr int kTextColumns = 80;
inline constexpr int kTextRows = 25;

// The table a VGA BIOS loads for mode 13h: 16 CGA colours, 16 greys, then 216 colours as
// 24 hues at three saturations and three intensities, then 8 blacks.
std::array<Rgb6, 256> defaultVgaPalette();

class VideoBios {
public:
    uint16_t mode() const { return mode_; }

    // Returns false for a call this BIOS does not know (registers left as they were).
    bool interrupt(Regs& regs, Memory& memory, VgaDac& dac, AttributeController& attributes);
    void setMode(uint8_t mode, Memory& memory, VgaDac& dac, AttributeController& attributes);
    // The VBE has set one of its modes; the cursor goes home as at any mode set.
    void enterHiColourMode(uint16_t mode)
    {
        mode_ = mode;
        row_ = column_ = 0;
    }
    // Text through the teletype: CR, LF, backspace, tab and bell as a DOS console treats them;
    // in graphics modes the text is not drawn.
    void teletype(std::string_view text, Memory& memory);

private:
    void scrollUp(Memory& memory);

    uint16_t mode_ = 0x03;
    int row_ = 0;
    int column_ = 0;
};

}  // namespace pc
