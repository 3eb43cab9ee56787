/*
 * Keeps one sound and timer service in a function-local static and runs it on the current machine.
 * Detection picks a card, initSound marks the service as running, and loading, timer start and
 * playback refuse to work before that. The machine's timer then drives the frame callback, while
 * the XmPlayer raises the sync callback; both go through small handlers that look the service up
 * when they fire. closeSound takes playback and timer down again, and is also registered as a
 * shutdown hook.
 */
#include "midas.h"

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "pc/bus.h"
#include "pc/data_file.h"
#include "pc/machine.h"
#include "pc/ports.h"
#include "xm_player.h"

namespace music {

struct ModuleData {
    XmModule xm;
};

namespace {

// Each reading is compared with the one before it, so four attempts give at most three
// comparisons.
constexpr int kMeasureAttempts = 4;
constexpr int32_t kAgreementTicks = 2;

// A sound card that is always there and hears nothing.
class SilentCard : public pc::SoundCard {
public:
    SilentCard() { info_.description = "Silent device (no sound output)"; }
    const pc::SoundCardInfo& info() const override { return info_; }
    void play(pc::Time, std::span<const int16_t>) override {}
    // Lets the player turn its volume to 0 and skip the mixing, while its sample counts still move
    // the song along.
    bool discardsSamples() const override { return true; }

private:
    pc::SoundCardInfo info_;
};

struct Service {
    bool wantRetraceSync = true;
    int fallbackRefresh = kFallbackRefreshHz;
    bool syncPossible = false;

    SilentCard silent;
    // Borrowed: points at a card from the machine's configuration or at `silent` above.
    pc::SoundCard* card = nullptr;
    bool running = false;
    pc::Machine::HookId shutdownHook = 0;

    FrameCallback frameCallback = nullptr;
    // Owns the loaded modules. A Module handle is the address of one of these, which stays the
    // same when the vector grows.
    std::vector<std::unique_ptr<ModuleData>> modules;
    std::unique_ptr<XmPlayer> player;
    Module playing = nullptr;
    SyncCallback sync = nullptr;

    Failure loadFailure, exitFailure;
};

Service& service()
{
    static Service s;
    return s;
}

// The first loop leaves a retrace already under way and the second waits for the next to begin.
// Without the first, a call made during a retrace would return at once and two calls in a row
// would not span a whole frame.
void waitRetraceStart()
{
    while (pc::inp(pc::kInputStatus1) & pc::kRetraceBit) {
    }
    while (!(pc::inp(pc::kInputStatus1) & pc::kRetraceBit)) {
    }
}

}  // namespace

const char* errorText(int code)
{
    switch (code) {
    case Error::Ok: return "OK";
    case Error::OutOfMemory: return "Not enough memory";
    case Error::FileOpen: return "Unable to open file";
    case Error::FileRead: return "Unable to read file";
    case Error::InvalidModule: return "Invalid module file";
    case Error::NotInitialized: return "Sound system not initialized";
    case Error::AlreadyInitialized: return "Sound system already initialized";
    case Error::NoSoundDevice: return "No sound device";
    case Error::PlayerRefused: return "Unable to play module";
    case Error::InvalidHandle: return "Invalid handle";
    case Error::UnsupportedCallback: return "Unsupported timer callback";
    default: return "Undefined error";
    }
}

// Only replaces the members: the timer and the shutdown hook are not given back here, so
// closeSound must have run before.
void resetService() { service() = Service{}; }

// Resets the settings and the recorded failures only; the device, the modules and a running player
// stay as they are.
void setDefaults()
{
    Service& s = service();
    s.wantRetraceSync = true;
    s.fallbackRefresh = kFallbackRefreshHz;
    s.loadFailure = {};
    s.exitFailure = {};
}

const Failure& loadFailure() { return service().loadFailure; }
const Failure& exitFailure() { return service().exitFailure; }

const SoundDevice* detectSoundDevice()
{
    Service& s = service();
    pc::Machine& m = pc::machine();
    s.card = nullptr;
    // The first entry that is not null wins; the silent card is used only when there is none and
    // the configuration allows it.
    for (pc::SoundCard* card : m.config().soundCards)
        if (card) {
            s.card = card;
            break;
        }
    if (!s.card && m.config().silentSoundDevice) s.card = &s.silent;
    if (!s.card) return nullptr;
    return &s.card->info();
}

const SoundDevice* soundDeviceInUse() { return service().card ? &service().card->info() : nullptr; }

// Times whole frames until two readings in a row differ by at most 2 ticks, then reports the later
// one. Readings of 17000, 17010 and 17011 fail on the first pair and give 17011 on the second.
// Without agreement it still returns Ok, with a period worked out from the fallback rate, so
// callers learn the difference from canSyncToRetrace.
int measureFramePeriod(int32_t* period)
{
    Service& s = service();
    pc::Machine& m = pc::machine();
    int64_t previous = -1;
    for (int attempt = 0; attempt < kMeasureAttempts; ++attempt) {
        waitRetraceStart();
        const int64_t t0 = m.readTimerCount();
        waitRetraceStart();
        const int64_t measured = m.readTimerCount() - t0;
        if (previous >= 0 && std::llabs(measured - previous) <= kAgreementTicks) {
            s.syncPossible = true;
            *period = int32_t(measured);
            return Error::Ok;
        }
        previous = measured;
    }
    s.syncPossible = false;
    *period = int32_t(pc::kPitHz / s.fallbackRefresh);
    return Error::Ok;
}

bool canSyncToRetrace() { return service().syncPossible; }

int initSound()
{
    Service& s = service();
    if (!s.card) return Error::NoSoundDevice;
    if (s.running) return Error::AlreadyInitialized;
    s.running = true;
    // Whatever way the program ends, the timer interrupt must be given back.
    s.shutdownHook = pc::machine().addShutdownHook([] { closeSound(); });
    return Error::Ok;
}

int loadModule(const char* fileName, bool /*uploadSamples*/, void (* /*sampleCallback*/)(), Module* module)
{
    Failure& failure = service().loadFailure;
    // Cleared first, so that a load that succeeds leaves no older failure behind.
    failure = {};
    const auto refuse = [&](Error code, Cause cause = Cause::None) {
        // The size limit is filled in only for a module that was too large; a null name is
        // recorded as an empty string.
        failure = {code, cause, fileName ? fileName : "", cause == Cause::ModuleTooLarge ? pc::kMaxFileBytes : 0};
        return code;
    };
    if (!service().running) return refuse(Error::NotInitialized);
    // Only a regular file is a module: a folder, a FIFO or a device does not open.
    const pc::DataFile file = pc::openDataFile(fileName);
    if (!file) return refuse(Error::FileOpen);
    auto data = std::make_unique<ModuleData>();
    switch (loadXmFile(file, data->xm)) {
    case LoadResult::Ok: break;
    case LoadResult::ReadFailed: return refuse(Error::FileRead);
    // Shares its code with a real lack of memory, so the cause is what tells the two apart.
    case LoadResult::TooLarge: return refuse(Error::OutOfMemory, Cause::ModuleTooLarge);
    case LoadResult::Invalid: return refuse(Error::InvalidModule);
    }
    *module = data.get();
    service().modules.push_back(std::move(data));
    return Error::Ok;
}

int syncTimerToRetrace(int32_t /*period*/, FrameCallback beforeRetrace, FrameCallback atRetrace,
                       FrameCallback inRetrace)
{
    Service& s = service();
    if (!s.running) return Error::NotInitialized;
    // Only the callback before the retrace can be served, so a request for either of the others is
    // refused before anything is changed.
    if (atRetrace || inRetrace) return Error::UnsupportedCallback;
    pc::Machine& m = pc::machine();
    s.frameCallback = beforeRetrace;
    // Reads the callback at each tick instead of capturing it, so a cleared callback simply makes
    // the tick do nothing.
    m.systemTimer().setHandler([] {
        if (FrameCallback cb = service().frameCallback) cb();
    });
    if (s.syncPossible && s.wantRetraceSync)
        m.systemTimer().startRetraceLocked(m.now());
    else
        m.systemTimer().startPeriodic(m.now(), pc::kPitHz / s.fallbackRefresh);
    return Error::Ok;
}

PlayHandle playModule(Module module, int /*extraChannels*/)
{
    Service& s = service();
    if (!s.running || !module) return 0;
    s.player = std::make_unique<XmPlayer>(pc::machine(), *s.card, module->xm);
    // Set before start so that marks on the very first row have a handler. It looks up `sync` when
    // a mark fires, because setSyncCallback can only be called once a player exists.
    s.player->setSyncHandler([](uint32_t value, uint32_t position, uint32_t row) {
        if (SyncCallback cb = service().sync) cb(value, position, row);
    });
    if (!s.player->start()) {
        s.player.reset();
        return 0;
    }
    s.playing = module;
    // There is one player at a time, so 1 is the only valid handle and 0 means refusal.
    return 1;
}

int setSyncCallback(PlayHandle handle, SyncCallback callback)
{
    Service& s = service();
    if (handle != 1 || !s.player) return Error::InvalidHandle;
    s.sync = callback;
    return Error::Ok;
}

void stopModule(Module module)
{
    Service& s = service();
    // The null test matters: `playing` is also null when nothing plays. A module other than the
    // one playing is left alone.
    if (module && module == s.playing) {
        s.player.reset();
        s.playing = nullptr;
        s.sync = nullptr;
    }
}

int freeModule(Module module)
{
    auto& modules = service().modules;
    // Compares addresses without following the handle, so an unknown or null one gives
    // InvalidHandle.
    const auto it = std::find_if(modules.begin(), modules.end(), [module](const auto& m) { return m.get() == module; });
    if (it == modules.end()) return Error::InvalidHandle;
    // Must come before the erase, since the player holds a reference to the module's data.
    stopModule(module);
    modules.erase(it);
    return Error::Ok;
}

void closeSound()
{
    Service& s = service();
    // Makes a second call harmless, as when soundErrorExit closes the service and the program then
    // ends. Loaded modules and the chosen card are kept.
    if (!s.running) return;
    s.player.reset();
    s.playing = nullptr;
    s.sync = nullptr;
    pc::Machine& m = pc::machine();
    m.systemTimer().stop();
    m.systemTimer().setHandler(nullptr);
    s.frameCallback = nullptr;
    s.running = false;
    m.removeShutdownHook(s.shutdownHook);
}

void soundErrorExit(int code)
{
    Service& s = service();
    // When the code matches the last load failure, the whole record is copied, so a too-large
    // module (code 2) keeps its name and size limit. Another code is recorded alone.
    if (s.loadFailure.code == code) {
        s.exitFailure = s.loadFailure;
    } else {
        s.exitFailure = {};
        s.exitFailure.code = Error(code);
    }
    closeSound();
    pc::printErr("MIDAS Error: %s\n", errorText(code));
    pc::exitProgram(255);
}

}  // namespace music
