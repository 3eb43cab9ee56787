#include "window_screen.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>

#include "host/common/frame_layout.h"

namespace host {

namespace {

SDL_Rect toSdl(const Rect& r) { return {r.x, r.y, r.width, r.height}; }

// Whether an OpenGL renderer is a software rasteriser (llvmpipe and friends, as under Xvfb or in
// a virtual machine without a GPU).
bool rendersOnTheProcessor(SDL_Renderer* renderer)
{
    SDL_RendererInfo info{};
    if (SDL_GetRendererInfo(renderer, &info) != 0 || !info.name || std::strncmp(info.name, "opengl", 6) != 0)
        return false;
    using GetString = const unsigned char* (*)(unsigned);
    const auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    constexpr unsigned kGlRenderer = 0x1F01;
    const char* name = getString ? reinterpret_cast<const char*>(getString(kGlRenderer)) : nullptr;
    if (!name) return false;
    for (const char* soft : {"llvmpipe", "softpipe", "swrast", "Software Rasterizer"})
        if (std::strstr(name, soft)) return true;
    return false;
}

// Hardware drawing needs a device node; without one, asking for OpenGL only wakes a software
// rasteriser and its threads.
bool mayHaveGpu()
{
    std::error_code ec;
    return std::filesystem::exists("/dev/dri", ec) || std::filesystem::exists("/dev/nvidiactl", ec);
}

}  // namespace

bool WindowScreen::open(std::string& why)
{
    {
        QuietStandardError quiet;
        if (!video_.start(SDL_INIT_VIDEO)) {
            why = SDL_GetError();
            return false;
        }
    }
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0)) {
        why = "no display to show a window on";
        return false;
    }
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
    window_.reset(SDL_CreateWindow("Vexaline", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 1024, 768,
                                   SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI));
    if (!window_) {
        why = SDL_GetError();
        return false;
    }
    if (mayHaveGpu()) {
        renderer_.reset(SDL_CreateRenderer(window_.get(), -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC));
        // An OpenGL that rasterises on the processor costs most of a core for our few pixels.
        if (renderer_ && rendersOnTheProcessor(renderer_.get())) renderer_.reset();
    }
    SDL_RendererInfo info{};
    if (renderer_ && SDL_GetRendererInfo(renderer_.get(), &info) == 0 && (info.flags & SDL_RENDERER_SOFTWARE))
        renderer_.reset();
    if (!renderer_) {
        // The window's own pixels, handed to the display server as they are; SDL would
        // otherwise put a renderer of its own in between.
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        if (!SDL_GetWindowSurface(window_.get())) {
            why = SDL_GetError();
            return false;
        }
    }
    vsync_ = renderer_ && (info.flags & SDL_RENDERER_PRESENTVSYNC);
    SDL_DisplayMode mode{};
    const int hz = SDL_GetWindowDisplayMode(window_.get(), &mode) == 0 ? mode.refresh_rate : 0;
    if (hz > 0 || vsync_) {
        // With vertical sync a present blocks until the next refresh: ask a little before it,
        // so that the wait is short and the show and its sound are never held back.
        const auto period =
            std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / (hz > 0 ? hz : 60)));
        presentSpacing_ =
            vsync_ ? period - std::min(period / 2, Clock::duration(std::chrono::milliseconds(2))) : period * 9 / 10;
    }
    return true;
}

void WindowScreen::toggleFullscreen()
{
    const bool full = SDL_GetWindowFlags(window_.get()) & SDL_WINDOW_FULLSCREEN_DESKTOP;
    SDL_SetWindowFullscreen(window_.get(), full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
}

void WindowScreen::present(const pc::Picture& p, bool redraw)
{
    if (renderer_)
        presentOnRenderer(p);
    else
        presentOnSurface(p, redraw);
}

void WindowScreen::presentOnSurface(const pc::Picture& p, bool redraw)
{
    SDL_Surface* surface = SDL_GetWindowSurface(window_.get());
    if (!surface) return;
    const int w = surface->w, h = surface->h;
    const FrameLayout layout = layoutFrame(w, h);
    // The black and the border are drawn again only when they change: most frames change only
    // the picture.
    const bool whole =
        redraw || w != drawnWidth_ || h != drawnHeight_ || !std::equal(p.border, p.border + 3, drawnBorder_);
    const SDL_PixelFormat* f = surface->format;
    const bool direct = f->BytesPerPixel == 4 && f->Rloss == 0 && f->Gloss == 0 && f->Bloss == 0;
    SDL_Surface* target = surface;
    if (!direct) {
        if (!shadow_ || shadow_->w != w || shadow_->h != h)
            shadow_.reset(SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_XRGB8888));
        if (!shadow_) return;
        target = shadow_.get();
    }
    if (whole) {
        std::array<SDL_Rect, 4> bars{}, strips{};
        const auto blackBars = layout.blackBars(w, h);
        const auto borderStrips = layout.borderStrips();
        for (size_t i = 0; i < 4; ++i) {
            bars[i] = toSdl(blackBars[i]);
            strips[i] = toSdl(borderStrips[i]);
        }
        SDL_FillRects(target, bars.data(), 4, SDL_MapRGB(target->format, 0, 0, 0));
        SDL_FillRects(target, strips.data(), 4, SDL_MapRGB(target->format, p.border[0], p.border[1], p.border[2]));
    }
    if (SDL_MUSTLOCK(target) && SDL_LockSurface(target) != 0) return;
    const SDL_PixelFormat* t = target->format;
    const PixelLayout pixels{t->Rshift, t->Gshift, t->Bshift, t->Amask};
    auto* origin =
        static_cast<uint8_t*>(target->pixels) + size_t(layout.y) * size_t(target->pitch) + size_t(layout.x) * 4;
    scaler_.scale(p, pixels, origin, size_t(target->pitch), layout.width, layout.height);
    if (SDL_MUSTLOCK(target)) SDL_UnlockSurface(target);
    SDL_Rect picture = toSdl(layout.picture());
    if (!direct) {
        SDL_Rect source = whole ? SDL_Rect{0, 0, w, h} : picture, dest = source;
        SDL_BlitSurface(target, &source, surface, &dest);
    }
    if (whole)
        SDL_UpdateWindowSurface(window_.get());
    else
        SDL_UpdateWindowSurfaceRects(window_.get(), &picture, 1);
    drawnWidth_ = w;
    drawnHeight_ = h;
    std::copy(p.border, p.border + 3, drawnBorder_);
}

void WindowScreen::presentOnRenderer(const pc::Picture& p)
{
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(renderer_.get(), &w, &h);
    const FrameLayout layout = layoutFrame(w, h);
    // The picture goes up at its own size; the GPU enlarges it, nearest neighbour.
    if (!texture_ || textureWidth_ != p.width || textureHeight_ != p.height) {
        texture_.reset(SDL_CreateTexture(renderer_.get(), SDL_PIXELFORMAT_XRGB8888, SDL_TEXTUREACCESS_STREAMING,
                                         p.width, p.height));
        textureWidth_ = p.width;
        textureHeight_ = p.height;
    }
    void* pixels = nullptr;
    int pitch = 0;
    if (texture_ && SDL_LockTexture(texture_.get(), nullptr, &pixels, &pitch) == 0) {
        scaler_.scale(p, PixelLayout{}, static_cast<uint8_t*>(pixels), size_t(pitch), p.width, p.height);
        SDL_UnlockTexture(texture_.get());
    }
    // Every window pixel is drawn exactly once: black bars outside, the border as four strips
    // around the picture, then the picture.
    SDL_Rect bars[4], strips[4];
    const auto blackBars = layout.blackBars(w, h);
    const auto borderStrips = layout.borderStrips();
    for (size_t i = 0; i < 4; ++i) {
        bars[i] = toSdl(blackBars[i]);
        strips[i] = toSdl(borderStrips[i]);
    }
    SDL_SetRenderDrawColor(renderer_.get(), 0, 0, 0, 255);
    SDL_RenderFillRects(renderer_.get(), bars, 4);
    SDL_SetRenderDrawColor(renderer_.get(), p.border[0], p.border[1], p.border[2], 255);
    SDL_RenderFillRects(renderer_.get(), strips, 4);
    const SDL_Rect picture = toSdl(layout.picture());
    if (texture_) SDL_RenderCopy(renderer_.get(), texture_.get(), nullptr, &picture);
    SDL_RenderPresent(renderer_.get());
}

}  // namespace host
