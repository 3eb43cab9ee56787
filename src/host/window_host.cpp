#include "window_host.h"

#include <algorithm>
#include <cstdio>
#include <thread>
#include <vector>

#include "pc/keyboard.h"
#include "pc/machine.h"

namespace host {

namespace {

// How far virtual time may run ahead of the wall clock: the sound queued for the card.
constexpr auto kLead = std::chrono::milliseconds(60);
constexpr int kAudioRate = 44100;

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

}  // namespace

// --- sound ----------------------------------------------------------------------------------

SdlSoundCard::SdlSoundCard()
{
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return;
    SDL_AudioSpec want{}, have{};
    want.freq = kAudioRate;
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
    info_.cardNames = {std::string(name ? name : "Default output") + ", 16-bit stereo at 44100 Hz"};
}

SdlSoundCard::~SdlSoundCard()
{
    if (device_ == 0) return;
    SDL_CloseAudioDevice(device_);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void SdlSoundCard::play(pc::Time, const int16_t* frames, size_t count, int rate)
{
    if (device_ == 0 || rate != kAudioRate) return;
    if (!started_) {
        // The picture is shown kLead after its sound is mixed: start the sound as late.
        std::vector<int16_t> silence(size_t(kAudioRate) * 2 * size_t(kLead.count()) / 1000, 0);
        SDL_QueueAudio(device_, silence.data(), Uint32(silence.size() * sizeof(int16_t)));
        SDL_PauseAudioDevice(device_, 0);
        started_ = true;
    }
    SDL_QueueAudio(device_, frames, Uint32(count * 4));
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
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        error = SDL_GetError();
        return false;
    }
    window_ = SDL_CreateWindow("Vexaline", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 1024, 768,
                               SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!window_) {
        error = SDL_GetError();
        return false;
    }
    renderer_ = SDL_CreateRenderer(window_, -1, 0);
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
    if (queueCount_ == queue_.size()) {  // far behind: drop the oldest
        queueHead_ = (queueHead_ + 1) % queue_.size();
        --queueCount_;
    }
    QueuedFrame& slot = queue_[(queueHead_ + queueCount_) % queue_.size()];
    pc::capturePicture(machine, slot.picture);
    slot.at = at;
    ++queueCount_;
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
            pc::Key key;
            if (translateKey(k, key)) machine.keyboard().press(key);
            break;
        }
        default: break;
        }
    }
}

void WindowHost::present(const pc::Picture& p)
{
    if (!texture_ || textureWidth_ != p.width || textureHeight_ != p.height) {
        if (texture_) SDL_DestroyTexture(texture_);
        texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB24, SDL_TEXTUREACCESS_STREAMING, p.width, p.height);
        textureWidth_ = p.width;
        textureHeight_ = p.height;
    }
    if (texture_) SDL_UpdateTexture(texture_, nullptr, p.rgb.data(), p.width * 3);

    // The picture fills a 4:3 area, as on a monitor, with the overscan colour around it.
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(renderer_, &w, &h);
    const int border = std::max(2, h / 40);
    int pw = w - 2 * border, ph = h - 2 * border;
    if (pw * 3 > ph * 4)
        pw = ph * 4 / 3;
    else
        ph = pw * 3 / 4;
    const SDL_Rect picture{(w - pw) / 2, (h - ph) / 2, pw, ph};
    const SDL_Rect frame{picture.x - border, picture.y - border, pw + 2 * border, ph + 2 * border};
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    SDL_SetRenderDrawColor(renderer_, p.border[0], p.border[1], p.border[2], 255);
    SDL_RenderFillRect(renderer_, &frame);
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
    const Clock::time_point until = wallFor(now) - kLead;
    for (;;) {
        pumpEvents(machine);
        if (quit_) return false;
        const Clock::time_point wall = Clock::now();
        // Show the newest frame that is due; older due ones were never on screen long enough.
        bool newFrame = false;
        while (queueCount_ > 0 && wallFor(queue_[queueHead_].at) <= wall) {
            std::swap(shown_, queue_[queueHead_].picture);
            queueHead_ = (queueHead_ + 1) % queue_.size();
            --queueCount_;
            newFrame = haveShown_ = true;
        }
        if (haveShown_ && (newFrame || needRedraw_)) {
            present(shown_);
            needRedraw_ = false;
        }
        if (wall >= until) return true;
        Clock::time_point wake = until;
        if (queueCount_ > 0) wake = std::min(wake, wallFor(queue_[queueHead_].at));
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
