#pragma once
// SDL's key presses as the PC keyboard's.
#include <SDL.h>

#include "pc/keyboard.h"

namespace host {

// The PC key for an SDL key press: its scan code and character. False for a key the PC
// keyboard has no code for here, and for a modifier alone.
bool translateKey(const SDL_Keysym& key, pc::Key& out);

}  // namespace host
