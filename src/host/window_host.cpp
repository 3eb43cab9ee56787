#include "window_host.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <unistd.h>
#include <thread>
#include <vector>

#include "pc/keyboard.h"
#include "pc/machine.h"
#include "frame_layout.h"
#include "png_writer.h"

namespace host {

namespace {

SDL_Rect toSdl(const Rect& r) { return {r.x, r.y, r.width, r.height}; }

// A PC key for an SDL key press, or none for keys the PC keyboard has no code for here.
bool translateKey(const SDL_Keysym& key, pc::Key& out)
{
    struct Extended {
        SDL_Keycode sym;
        uint8_t scan;
    };
    static constexpr Extended extended[] = {
        {SDLK_UP, 0x48},    {SDLK_DOWN, 0x50},     {SDLK_LEFT, 0x4B},   {SDLK_RIGHT, 0x4D},
        {SDLK_HOME, 0x47},  {SDLK_END, 0x4F},      {SDLK_PAGEUP, 0x49}, {SDLK_PAGEDOWN, 0x51},
        {SDLK_INSERT, 0x52}, {SDLK_DELETE, 0x53},  {SDLK_F1, 0x3B},     {SDLK_F2, 0x3C},
        {SDLK_F3, 0x3D},    {SDLK_F4, 0x3E},       {SDLK_F5, 0x3F},     {SDLK_F6, 0x40},
        {SDLK_F7, 0x41},    {SDLK_F8, 0x42},       {SDLK_F9, 0x43},     {SDLK_F10, 0x44},
    };
    for (const Extended& e : extended)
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
    if (key.sym >= 33 && key.sym < 127) {
        char c = char(key.sym);
        if ((key.mod & KMOD_SHIFT) && c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
        out = {uint8_t(key.scancode & 0x7F), uint8_t(c)};
        return true;
    }
    return false;
}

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

}  // namespace

// --- sound ----------------------------------------------------------------------------------

namespace {
// Sound libraries print their own complaints while probing for a device that is not there;
// the show says in its own "Using" line what it found, so those go nowhere.
class QuietStandardError {
public:
    QuietStandardError()
    {
        std::fflush(stderr);
        saved_ = dup(STDERR_FILENO);
        const int null = open("/dev/null", O_WRONLY);
        if (saved_ >= 0 && null >= 0) dup2(null, STDERR_FILENO);
        if (null >= 0) close(null);
    }
    ~QuietStandardError()
    {
        std::fflush(stderr);
        if (saved_ < 0) return;
        dup2(saved_, STDERR_FILENO);
        close(saved_);
    }

private:
    int saved_ = -1;
};
}  // namespace

SdlSoundCard::SdlSoundCard()
{
    QuietStandardError quiet;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return;
    SDL_AudioSpec want{}, have{};
    want.freq = pc::kSoundRate;
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = 512;
    device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (device_ == 0) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return;
    }
    const char* driver = SDL_GetCurrentAudioDriver();
    const char* name = SDL_GetAudioDeviceName(0, 0);
    info_.description = std::string("SDL audio output (") + (driver ? driver : "default") + ")";
    info_.cardType = 1;
    info_.cardNames = {std::string(name ? name : "Default output") + ", 16-bit stereo at " + std::to_string(pc::kSoundRate) + " Hz"};
}

SdlSoundCard::~SdlSoundCard()
{
    if (device_ == 0) return;
    SDL_CloseAudioDevice(device_);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void SdlSoundCard::play(pc::Time, std::span<const int16_t> samples)
{
    if (device_ == 0) return;
    if (!started_) {
        // The picture is shown kSoundLead after its sound is mixed: start the sound as late.
        std::vector<int16_t> silence(size_t(pc::kSoundRate) * 2 * size_t(kSoundLead.count()) / 1000, 0);
        SDL_QueueAudio(device_, silence.data(), Uint32(silence.size() * sizeof(int16_t)));
        SDL_PauseAudioDevice(device_, 0);
        started_ = true;
    }
    SDL_QueueAudio(device_, samples.data(), Uint32(samples.size_bytes()));
}

void SdlSoundCard::stop()
{
    if (device_ == 0) return;
    SDL_PauseAudioDevice(device_, 1);
    SDL_ClearQueuedAudio(device_);
    started_ = false;
}

// --- window ---------------------------------------------------------------------------------

WindowHost::~WindowHost()
{
    if (texture_) SDL_DestroyTexture(texture_);
    if (renderer_) SDL_DestroyRenderer(renderer_);
    if (window_) SDL_DestroyWindow(window_);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

bool WindowHost::open(std::string& error)
{
    {
        QuietStandardError quiet;
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
            error = SDL_GetError();
            return false;
        }
    }
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0)) {
        error = "no display to show a window on";
        return false;
    }
    window_ = SDL_CreateWindow("Vexaline", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 1024, 768,
                               SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!window_) {
        error = SDL_GetError();
        return false;
    }
    renderer_ = SDL_CreateRenderer(window_, -1, 0);
    if (renderer_ && rendersOnTheProcessor(renderer_)) {
        // An OpenGL that rasterises on the processor costs most of a core for our few pixels;
        // SDL's own software path does the same work for a tenth of that.
        SDL_DestroyRenderer(renderer_);
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
    }
    SDL_RendererInfo info{};
    softwareRenderer_ = renderer_ && SDL_GetRendererInfo(renderer_, &info) == 0 && (info.flags & SDL_RENDERER_SOFTWARE);
    if (!renderer_) {
        error = SDL_GetError();
        return false;
    }
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
    return true;
}

WindowHost::Clock::time_point WindowHost::wallFor(pc::Time t) const
{
    return wallStart_ + std::chrono::microseconds(pc::toMicroseconds(t - virtualStart_));
}

void WindowHost::scanOut(pc::Machine& machine, int64_t, pc::Time at)
{
    pc::capturePicture(machine, queue_.push(at));
}

void WindowHost::toggleFullscreen()
{
    const bool full = SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP;
    SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
    needRedraw_ = true;
}

void WindowHost::pumpEvents(pc::Machine& machine)
{
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        switch (e.type) {
        case SDL_QUIT: quit_ = true; break;
        case SDL_WINDOWEVENT:
            if (e.window.event == SDL_WINDOWEVENT_CLOSE) quit_ = true;
            needRedraw_ = true;
            break;
        case SDL_KEYDOWN: {
            const SDL_Keysym& k = e.key.keysym;
            if ((k.sym == SDLK_RETURN && (k.mod & KMOD_ALT)) || k.sym == SDLK_F11) {
                if (!e.key.repeat) toggleFullscreen();
                break;
            }
            if (k.sym == SDLK_F12) {
                if (!e.key.repeat) saveScreenshot();
                break;
            }
            pc::Key key;
            if (translateKey(k, key)) machine.keyboard().press(key);
            break;
        }
        default: break;
        }
    }
}

void WindowHost::saveScreenshot()
{
    if (!haveShown_) return;
    // The next free number: earlier screenshots, of this run or another, are kept.
    std::string name;
    for (;;) {
        char candidate[32];
        std::snprintf(candidate, sizeof candidate, "vexaline-%04d.png", ++screenshots_);
        std::error_code ec;
        if (!std::filesystem::exists(candidate, ec)) {
            name = candidate;
            break;
        }
    }
    std::string why;
    if (host::writePng(name, shown_.rgb, shown_.width, shown_.height, why))
        std::fprintf(stderr, "vexaline: saved %s (%dx%d)\n", name.c_str(), shown_.width, shown_.height);
    else
        std::fprintf(stderr, "vexaline: cannot write %s: %s\n", name.c_str(), why.c_str());
}

void WindowHost::present(const pc::Picture& p)
{
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(renderer_, &w, &h);
    const FrameLayout layout = layoutFrame(w, h);
    const int pw = layout.width, ph = layout.height;
    const SDL_Rect picture = toSdl(layout.picture());

    // A renderer on the processor scales slowly and converts formats pixel by pixel, so the
    // picture is enlarged here, nearest neighbour, into a texture of the window's size; a GPU
    // gets the picture at its own size and scales it for free.
    const int tw = softwareRenderer_ ? pw : p.width, th = softwareRenderer_ ? ph : p.height;
    if (!texture_ || textureWidth_ != tw || textureHeight_ != th) {
        if (texture_) SDL_DestroyTexture(texture_);
        texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_XRGB8888, SDL_TEXTUREACCESS_STREAMING, tw, th);
        textureWidth_ = tw;
        textureHeight_ = th;
    }
    void* pixels = nullptr;
    int pitch = 0;
    if (texture_ && SDL_LockTexture(texture_, nullptr, &pixels, &pitch) == 0) {
        row_.resize(size_t(p.width));
        columns_.resize(size_t(tw));
        for (int x = 0; x < tw; ++x) columns_[size_t(x)] = x * p.width / tw;
        int sourceRow = -1;
        for (int y = 0; y < th; ++y) {
            auto* out = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(pixels) + size_t(y) * size_t(pitch));
            const int sy = y * p.height / th;
            if (sy == sourceRow) {  // a repeated row is a copy of the one above
                std::memcpy(out, reinterpret_cast<uint8_t*>(out) - pitch, size_t(tw) * 4);
                continue;
            }
            sourceRow = sy;
            const uint8_t* in = &p.rgb[size_t(sy) * size_t(p.width) * 3];
            for (int x = 0; x < p.width; ++x, in += 3)
                row_[size_t(x)] = uint32_t(in[0]) << 16 | uint32_t(in[1]) << 8 | in[2];
            for (int x = 0; x < tw; ++x) out[x] = row_[size_t(columns_[size_t(x)])];
        }
        SDL_UnlockTexture(texture_);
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
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderFillRects(renderer_, bars, 4);
    SDL_SetRenderDrawColor(renderer_, p.border[0], p.border[1], p.border[2], 255);
    SDL_RenderFillRects(renderer_, strips, 4);
    if (texture_) SDL_RenderCopy(renderer_, texture_, nullptr, &picture);
    SDL_RenderPresent(renderer_);
}

bool WindowHost::pace(pc::Machine& machine, pc::Time now)
{
    if (!started_) {
        started_ = true;
        wallStart_ = Clock::now();
        virtualStart_ = now;
    }
    const Clock::time_point until = wallFor(now) - kSoundLead;
    for (;;) {
        pumpEvents(machine);
        if (quit_) return false;
        const Clock::time_point wall = Clock::now();
        // Show the newest frame that is due; older due ones were never on screen long enough.
        bool newFrame = false;
        if (queue_.takeNewestDue([&](pc::Time at) { return wallFor(at) <= wall; }, next_)) {
            // A picture like the one on screen costs nothing to show again.
            const bool same = haveShown_ && next_.rgb == shown_.rgb && next_.width == shown_.width &&
                              std::equal(next_.border, next_.border + 3, shown_.border);
            if (!same) {
                std::swap(shown_, next_);
                newFrame = haveShown_ = true;
            }
        }
        if (haveShown_ && (newFrame || needRedraw_)) {
            present(shown_);
            needRedraw_ = false;
        }
        if (wall >= until) return true;
        Clock::time_point wake = until;
        if (!queue_.empty()) wake = std::min(wake, wallFor(queue_.nextAt()));
        std::this_thread::sleep_until(std::min(wake, wall + std::chrono::milliseconds(10)));
    }
}

void WindowHost::console(pc::Stream stream, std::string_view text)
{
    std::FILE* f = stream == pc::Stream::Out ? stdout : stderr;
    std::fwrite(text.data(), 1, text.size(), f);
    std::fflush(f);
}

}  // namespace host
