#include "window_host.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <thread>
#include <unistd.h>
#include <vector>

#include "host/common/frame_layout.h"
#include "host/common/png_writer.h"
#include "pc/keyboard.h"
#include "pc/machine.h"

namespace host {

namespace {

SDL_Rect toSdl(const Rect& r) { return {r.x, r.y, r.width, r.height}; }

// Where F12's numbers end: the names keep their four digits.
constexpr int kLastScreenshot = 9999;

// The clock that follows the device may run this much faster or slower than the wall clock.
constexpr double kMaxSpeedChange = 0.1;

// The frames of the lead, at the fastest the clock runs, all wait for their moment.
static_assert(double(kSoundLead.count()) / 1000.0 * (1.0 + kMaxSpeedChange) * double(pc::kDotClockHz) /
                      double(pc::kFramePeriod) +
                  4.0 <=
              double(kFramesWaiting));

// A PC key for an SDL key press, or none for keys the PC keyboard has no code for here.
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

// --- SDL owners -----------------------------------------------------------------------------

bool SdlSubsystem::start(Uint32 flags)
{
    stop();
    if (SDL_InitSubSystem(flags) != 0) return false;
    flags_ = flags;
    return true;
}

void SdlSubsystem::stop()
{
    if (flags_) SDL_QuitSubSystem(flags_);
    flags_ = 0;
}

void SdlAudioDevice::open(const SDL_AudioSpec& want)
{
    close();
    SDL_AudioSpec have{};
    id_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
}

void SdlAudioDevice::close()
{
    if (id_) SDL_CloseAudioDevice(id_);
    id_ = 0;
}

// --- sound ----------------------------------------------------------------------------------

SdlSoundCard::SdlSoundCard()
{
    QuietStandardError quiet;
    if (!audio_.start(SDL_INIT_AUDIO)) return;
    SDL_AudioSpec want{};
    want.freq = pc::kSoundRate;
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = 512;
    device_.open(want);
    if (!isOpen()) {
        audio_.stop();
        return;
    }
    const char* driver = SDL_GetCurrentAudioDriver();
    const char* name = SDL_GetAudioDeviceName(0, 0);
    info_.description = std::string("SDL audio output (") + (driver ? driver : "default") + ")";
    info_.cardType = 1;
    info_.cardNames = {std::string(name ? name : "Default output") + ", 16-bit stereo at " +
                       std::to_string(pc::kSoundRate) + " Hz"};
}

void SdlSoundCard::queueLead()
{
    const std::vector<int16_t> silence(size_t(pc::kSoundRate) * 2 * size_t(kSoundLead.count()) / 1000, 0);
    SDL_QueueAudio(device_.id(), silence.data(), Uint32(silence.size() * sizeof(int16_t)));
}

void SdlSoundCard::play(pc::Time at, std::span<const int16_t> samples)
{
    if (!isOpen()) return;
    if (!started_) {
        // The picture is shown kSoundLead after its sound is mixed: start the sound as late.
        queueLead();
        SDL_PauseAudioDevice(device_.id(), 0);
        started_ = true;
    } else if (SDL_GetQueuedAudioSize(device_.id()) == 0) {
        // The program was held up for longer than the lead and the device has played all it
        // had: lay the lead down again, once, rather than stutter from here on.
        queueLead();
        ++restarts_;
    }
    SDL_QueueAudio(device_.id(), samples.data(), Uint32(samples.size_bytes()));
    queuedEnd_ = pc::sampleTime(at, int64_t(samples.size() / 2), pc::kSoundRate);
}

SdlSoundCard::Position SdlSoundCard::position() const
{
    const Uint32 queued = isOpen() ? SDL_GetQueuedAudioSize(device_.id()) / 4 : 0;
    return {queuedEnd_ - pc::sampleTime(0, int64_t(queued), pc::kSoundRate), queued == 0};
}

void SdlSoundCard::stop() { started_ = false; }

// --- window ---------------------------------------------------------------------------------

namespace {

// Hardware drawing needs a device node; without one, asking for OpenGL only wakes a software
// rasteriser and its threads.
bool mayHaveGpu()
{
    std::error_code ec;
    return std::filesystem::exists("/dev/dri", ec) || std::filesystem::exists("/dev/nvidiactl", ec);
}

// The clock that follows the device: a proportional and an integral term on the smoothed
// distance between where the device is and where the clock says it should be. Critically
// damped at about a second; the limits hold a device that takes no sound, or all of it at
// once, to a tenth off real time.
constexpr double kSmoothingSeconds = 0.3;
constexpr double kProportional = 2.0;  // per second
constexpr double kIntegral = 1.0;      // per second squared
constexpr double kMaxDrift = 0.08;

double secondsOf(pc::Time t) { return double(t) / double(pc::kDotClockHz); }

}  // namespace

bool WindowHost::open(std::string& error)
{
    {
        QuietStandardError quiet;
        if (!video_.start(SDL_INIT_VIDEO)) {
            error = SDL_GetError();
            return false;
        }
    }
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0)) {
        error = "no display to show a window on";
        return false;
    }
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
    window_.reset(SDL_CreateWindow("Vexaline", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 1024, 768,
                                   SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI));
    if (!window_) {
        error = SDL_GetError();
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
            error = SDL_GetError();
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

WindowHost::Clock::time_point WindowHost::wallFor(pc::Time t) const
{
    return anchorWall_ + std::chrono::duration_cast<Clock::duration>(
                             std::chrono::duration<double>(secondsOf(t - anchorAt_) / speed_));
}

pc::Time WindowHost::virtualAt(Clock::time_point wall) const
{
    const double seconds = std::chrono::duration<double>(wall - anchorWall_).count();
    return anchorAt_ + pc::Time(seconds * speed_ * double(pc::kDotClockHz));
}

void WindowHost::anchor(Clock::time_point wall, pc::Time at, double speed)
{
    anchorWall_ = wall;
    anchorAt_ = at;
    speed_ = speed;
}

void WindowHost::followDevice(Clock::time_point wall)
{
    if (!card_ || !card_->flowing()) {
        // Between sounds the wall clock paces the show at its own rate.
        if (following_) anchor(wall, virtualAt(wall), 1.0);
        following_ = false;
        return;
    }
    const SdlSoundCard::Position device = card_->position();
    if (device.dry) return;  // catching up after a stall: run until the card restarts
    if (!following_ || card_->restarts() != restartsSeen_) {
        if (following_) {
            const auto held = std::chrono::duration_cast<std::chrono::milliseconds>(longestHold_);
            if (held >= kSoundLead / 2)
                std::fprintf(stderr, "vexaline: the sound ran out: the program was held up for %lld ms",
                             static_cast<long long>(held.count()));
            else
                std::fprintf(stderr,
                             "vexaline: the sound ran out, though the program was not held up: the sound "
                             "output's clock runs further from the system's than the show can follow");
            std::fprintf(stderr, "; it starts again %lld ms ahead, and the picture skips to it\n",
                         static_cast<long long>(kSoundLead.count()));
        }
        longestHold_ = {};
        restartsSeen_ = card_->restarts();
        following_ = true;
        errorAverage_ = 0.0;
        lastControl_ = wall;
        anchor(wall, device.at, 1.0 + drift_);
        return;
    }
    const double dt = std::chrono::duration<double>(wall - lastControl_).count();
    lastControl_ = wall;
    // Positive: the device is ahead of the clock, so the clock must run faster.
    const double error = secondsOf(device.at - virtualAt(wall));
    errorAverage_ += (error - errorAverage_) * std::min(1.0, dt / kSmoothingSeconds);
    drift_ = std::clamp(drift_ + kIntegral * errorAverage_ * dt, -kMaxDrift, kMaxDrift);
    const double speed =
        std::clamp(1.0 + kProportional * errorAverage_ + drift_, 1.0 - kMaxSpeedChange, 1.0 + kMaxSpeedChange);
    anchor(wall, virtualAt(wall), speed);
}

void WindowHost::scanOut(pc::Machine& machine, int64_t frame, pc::Time at)
{
    pc::capturePicture(machine, queue_.push(at, frame));
}

void WindowHost::toggleFullscreen()
{
    const bool full = SDL_GetWindowFlags(window_.get()) & SDL_WINDOW_FULLSCREEN_DESKTOP;
    SDL_SetWindowFullscreen(window_.get(), full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
    needRedraw_ = true;
}

void WindowHost::handleEvent(const SDL_Event& e, pc::Machine* machine)
{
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
        if (!translateKey(k, key)) break;  // a modifier alone is no key press
        if (machine)
            machine->keyboard().press(key);
        else if (!e.key.repeat)
            keyPressed_ = true;
        break;
    }
    default: break;
    }
}

void WindowHost::saveScreenshot()
{
    if (!haveShown_) return;
    // The next free number: earlier pictures, of this run or another, are kept. The file is
    // made new, never opened through a name that is there, a link included.
    char name[32];
    int fd = -1;
    while (fd < 0) {
        if (screenshots_ >= kLastScreenshot) {
            std::fprintf(stderr,
                         "vexaline: cannot save the picture: vexaline-0001.png to vexaline-%04d.png are taken\n",
                         kLastScreenshot);
            return;
        }
        std::snprintf(name, sizeof name, "vexaline-%04d.png", ++screenshots_);
        fd = ::open(name, O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) {
            std::fprintf(stderr, "vexaline: cannot write %s: %s\n", name, std::strerror(errno));
            return;
        }
    }
    std::string why;
    std::FILE* f = fdopen(fd, "wb");
    bool written = f != nullptr;
    if (!f) {
        why = std::strerror(errno);
        ::close(fd);
    } else {
        written = host::writePng(f, shown_.rgb, shown_.width, shown_.height, why);
        if (std::fclose(f) != 0 && written) {
            written = false;
            why = std::strerror(errno);
        }
    }
    if (!written) {
        // Half a picture is none; the file is the one just made.
        ::unlink(name);
        std::fprintf(stderr, "vexaline: cannot write %s: %s\n", name, why.c_str());
        return;
    }
    const std::string what =
        shownFrame_ > 0 ? "display frame " + std::to_string(shownFrame_) : std::string("the screen after the show");
    std::fprintf(stderr, "vexaline: saved %s (%s, %dx%d)\n", name, what.c_str(), shown_.width, shown_.height);
}

void WindowHost::present(const pc::Picture& p)
{
    if (renderer_)
        presentOnRenderer(p);
    else
        presentOnSurface(p);
}

void WindowHost::presentOnSurface(const pc::Picture& p)
{
    SDL_Surface* surface = SDL_GetWindowSurface(window_.get());
    if (!surface) return;
    const int w = surface->w, h = surface->h;
    const FrameLayout layout = layoutFrame(w, h);
    // The black and the border are drawn again only when they change: most frames change only
    // the picture.
    const bool whole =
        needRedraw_ || w != drawnWidth_ || h != drawnHeight_ || !std::equal(p.border, p.border + 3, drawnBorder_);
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

void WindowHost::presentOnRenderer(const pc::Picture& p)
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

namespace {
bool samePicture(const pc::Picture& a, const pc::Picture& b)
{
    return a.rgb == b.rgb && a.width == b.width && std::equal(a.border, a.border + 3, b.border);
}
}  // namespace

void WindowHost::takeDueFrames(Clock::time_point wall)
{
    int64_t frame = 0;
    if (!queue_.takeNewestDue([&](pc::Time at) { return wallFor(at) <= wall; }, pending_, &frame)) return;
    // A picture like the one on screen costs nothing to show again: the screen shows this frame
    // already.
    havePending_ = !haveShown_ || !samePicture(pending_, shown_);
    if (havePending_)
        pendingFrame_ = frame;
    else
        shownFrame_ = frame;
}

void WindowHost::showPending()
{
    if (!havePending_) return;
    std::swap(shown_, pending_);
    shownFrame_ = pendingFrame_;
    haveShown_ = true;
    havePending_ = false;
}

void WindowHost::presentIfDue(Clock::time_point wall)
{
    // Never more often than the display refreshes: a picture it never shows costs all the same.
    if (!(havePending_ || (haveShown_ && needRedraw_)) || wall < nextPresent_) return;
    showPending();
    present(shown_);
    needRedraw_ = false;
    nextPresent_ = (vsync_ ? Clock::now() : wall) + presentSpacing_;
}

bool WindowHost::pace(pc::Machine& machine, pc::Time now)
{
    if (!started_) {
        started_ = true;
        anchor(Clock::now(), now, 1.0);
    }
    for (;;) {
        SDL_Event e;
        while (SDL_PollEvent(&e)) handleEvent(e, &machine);
        if (quit_) return false;
        const Clock::time_point wall = Clock::now();
        // The longest the show went without coming here lately: while it is away, nothing is
        // queued, and a hold longer than the lead runs the sound dry.
        if (lastVisit_ != Clock::time_point{}) {
            const Clock::duration hold = wall - lastVisit_;
            if (hold > longestHold_ || wall - longestHoldAt_ > std::chrono::seconds(1)) {
                longestHold_ = hold;
                longestHoldAt_ = wall;
            }
        }
        lastVisit_ = wall;
        followDevice(wall);
        takeDueFrames(wall);
        presentIfDue(wall);
        // Virtual time may run the lead ahead of what is presented: that much sound is queued.
        const Clock::time_point until = wallFor(now) - kSoundLead;
        const bool dry = following_ && card_->position().dry;
        if (wall >= until || dry) return true;
        Clock::time_point wake = std::min(until, wall + std::chrono::milliseconds(10));
        if (!queue_.empty()) wake = std::min(wake, wallFor(queue_.nextAt()));
        if (havePending_ || needRedraw_) wake = std::min(wake, std::max(nextPresent_, wall));
        std::this_thread::sleep_until(wake);
        // Sleeping is not being held up.
        lastVisit_ = std::max(wake, wall);
    }
}

void WindowHost::holdLastScreen(const pc::Machine& machine)
{
    if (quit_ || !window_) return;
    // The last pictures and sound, each at its moment: the program's end is presented when
    // the clock reaches it.
    const Clock::time_point end = started_ ? wallFor(machine.now()) : Clock::now();
    for (;;) {
        SDL_Event e;
        while (SDL_PollEvent(&e)) handleEvent(e, nullptr);
        if (quit_) return;
        const Clock::time_point wall = Clock::now();
        takeDueFrames(wall);
        presentIfDue(wall);
        if (wall >= end && queue_.empty()) break;
        Clock::time_point wake = std::min(end, wall + std::chrono::milliseconds(10));
        if (!queue_.empty()) wake = std::min(wake, wallFor(queue_.nextAt()));
        std::this_thread::sleep_until(std::max(wake, wall));
    }
    // The screen as the program left it at its end, as the PC showed it back at the prompt.
    // Most often it is the last display frame, on screen or about to be.
    pc::Picture last;
    pc::capturePicture(machine, last);
    if (!(havePending_ && samePicture(last, pending_))) {
        havePending_ = !haveShown_ || !samePicture(last, shown_);
        if (havePending_) {
            std::swap(pending_, last);
            pendingFrame_ = 0;
        }
    }
    keyPressed_ = false;
    while (!quit_ && !keyPressed_) {
        if (havePending_ || (haveShown_ && needRedraw_)) {
            showPending();
            present(shown_);
            needRedraw_ = false;
        }
        // Nothing moves now: sleep until something happens (a timeout, so that a signal's quit
        // is seen even where it does not wake the wait).
        SDL_Event e;
        if (SDL_WaitEventTimeout(&e, 250)) {
            handleEvent(e, nullptr);
            while (SDL_PollEvent(&e)) handleEvent(e, nullptr);
        }
    }
}

void WindowHost::console(pc::Stream stream, std::string_view text)
{
    std::FILE* f = stream == pc::Stream::Out ? stdout : stderr;
    std::fwrite(text.data(), 1, text.size(), f);
    std::fflush(f);
}

}  // namespace host
