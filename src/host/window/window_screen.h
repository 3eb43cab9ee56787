#pragma once
// The window and how a picture reaches it: a GPU draws through SDL's renderer and enlarges the
// picture itself; without one, the picture is enlarged here straight into the window's own
// pixels. Either way black bars fill what the picture and its border leave of the window.
#include <chrono>
#include <cstdint>
#include <string>

#include "host/sdl/sdl_owners.h"
#include "pc/picture.h"
#include "picture_scaler.h"

namespace host {

class WindowScreen {
public:
    using Clock = std::chrono::steady_clock;

    // Returns false with a reason when no window can be opened.
    bool open(std::string& why);
    bool isOpen() const { return window_ != nullptr; }

    // `redraw`: the window needs all of it drawn again (it was exposed, resized, made full
    // screen), not only what changed since the last picture.
    void present(const pc::Picture& picture, bool redraw);
    void toggleFullscreen();

    // A present waits for the display's next refresh.
    bool vsync() const { return vsync_; }
    // How far apart presents go: the display's refresh period, less a little.
    Clock::duration presentSpacing() const { return presentSpacing_; }

private:
    void presentOnSurface(const pc::Picture& picture, bool redraw);
    void presentOnRenderer(const pc::Picture& picture);

    SdlSubsystem video_;
    SdlHandle<SDL_Window> window_;
    SdlHandle<SDL_Renderer> renderer_;
    SdlHandle<SDL_Texture> texture_;
    SdlHandle<SDL_Surface> shadow_;  // for a window whose pixels are not 32-bit
    int textureWidth_ = 0, textureHeight_ = 0;
    PictureScaler scaler_;
    bool vsync_ = false;
    Clock::duration presentSpacing_{};
    // What the window shows now, for a redraw of only what changed.
    int drawnWidth_ = -1, drawnHeight_ = -1;
    uint8_t drawnBorder_[3] = {0, 0, 0};
};

}  // namespace host
