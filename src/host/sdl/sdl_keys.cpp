/*
 * Tries a table of keys that carry no character, then a few keys with fixed codes, then printable
 * ASCII, and returns at the first match; when nothing matches, `out` is left as it was.
 */
#include "sdl_keys.h"

#include <cstdint>

namespace host {

bool translateKey(const SDL_Keysym& key, pc::Key& out)
{
    struct Extended {
        SDL_Keycode sym;
        uint8_t scan;
    };
    static constexpr Extended kExtended[] = {
        {SDLK_UP, 0x48},  {SDLK_DOWN, 0x50},   {SDLK_LEFT, 0x4B},     {SDLK_RIGHT, 0x4D},  {SDLK_HOME, 0x47},
        {SDLK_END, 0x4F}, {SDLK_PAGEUP, 0x49}, {SDLK_PAGEDOWN, 0x51}, {SDLK_INSERT, 0x52}, {SDLK_DELETE, 0x53},
        {SDLK_F1, 0x3B},  {SDLK_F2, 0x3C},     {SDLK_F3, 0x3D},       {SDLK_F4, 0x3E},     {SDLK_F5, 0x3F},
        {SDLK_F6, 0x40},  {SDLK_F7, 0x41},     {SDLK_F8, 0x42},       {SDLK_F9, 0x43},     {SDLK_F10, 0x44},
    };
    for (const Extended& e : kExtended)
        if (key.sym == e.sym) {
            out = {e.scan, 0};
            return true;
        }
    switch (key.sym) {
    case SDLK_ESCAPE: out = pc::keys::kEscape; return true;
    case SDLK_RETURN:
    case SDLK_KP_ENTER: out = pc::keys::kEnter; return true;
    case SDLK_SPACE: out = pc::keys::kSpace; return true;
    case SDLK_BACKSPACE: out = {0x0E, 8}; return true;
    case SDLK_TAB: out = {0x0F, 9}; return true;
    default: break;
    }
    // In this range SDL's keycode is the ASCII code of the unshifted character, so the cast below
    // loses nothing.
    if (key.sym >= 33 && key.sym < 127) {
        char c = char(key.sym);
        // The keycode ignores Shift, so capitals are made here: 'a' gives 97 - 97 + 65 = 65, 'A'.
        if ((key.mod & KMOD_SHIFT) && c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
        out = {uint8_t(key.scancode & 0x7F), uint8_t(c)};
        return true;
    }
    return false;
}

}  // namespace host
