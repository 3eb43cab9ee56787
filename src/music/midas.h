#pragma once
// The music and timer service: sound-device detection, XM playback and a timer that runs a
// callback once per displayed frame, just before the vertical retrace. Every call that
// returns a code returns 0 on success.
#include <cstdint>
#include <string>

#include "pc/sound_card.h"

namespace music {

// The calls return these as plain int, as the sound kit's calls did; unscoped for that, and
// written qualified (Error::FileOpen) all the same.
enum Error : int {
    Ok = 0,
    Undefined,
    OutOfMemory,
    FileOpen,
    FileRead,
    InvalidModule,
    NotInitialized,
    AlreadyInitialized,
    NoSoundDevice,
    PlayerRefused,
    InvalidHandle,
    UnsupportedCallback,
};

const char* errorText(int code);

// What lies behind a code where the code alone would mislead: to the show, a module larger
// than the service loads is "Not enough memory".
enum class Cause { None, ModuleTooLarge };

// Why the service refused, as a value a host can act on where the show prints only the code's
// text.
struct Failure {
    Error code = Error::Ok;
    Cause cause = Cause::None;
    std::string module;               // the module a refused load named, as the show gave it
    uint64_t largestModuleBytes = 0;  // for Cause::ModuleTooLarge
};

// Why the last module load failed; code Ok after one that succeeded.
const Failure& loadFailure();
// Why soundErrorExit ended the program; code Ok while it has not since setDefaults.
const Failure& exitFailure();

// What detection found: the card the machine has fitted, as the card describes itself.
using SoundDevice = pc::SoundCardInfo;

struct ModuleData;
using Module = ModuleData*;
using PlayHandle = int;
using FrameCallback = void (*)();
using SyncCallback = void (*)(uint32_t value, uint32_t position, uint32_t row);

inline constexpr int kFallbackRefreshHz = 70;

// The service as at program load: no device, no module, no player. Only once the machine it
// ran on has closed it (closeSound runs at any program end).
void resetService();

void setDefaults();
// The device detection settles on, or nullptr when none answers.
const SoundDevice* detectSoundDevice();
const SoundDevice* soundDeviceInUse();
// Measures the display's frame period, in system timer ticks.
int measureFramePeriod(int32_t* period);
// Whether the last measurement found a stable retrace to synchronise to.
bool canSyncToRetrace();
int initSound();
int loadModule(const char* fileName, bool uploadSamples, void (*sampleCallback)(), Module* module);
int syncTimerToRetrace(int32_t period, FrameCallback beforeRetrace, FrameCallback atRetrace, FrameCallback inRetrace);
PlayHandle playModule(Module module, int extraChannels);
int setSyncCallback(PlayHandle handle, SyncCallback callback);
void stopModule(Module module);
int freeModule(Module module);
void closeSound();
[[noreturn]] void soundErrorExit(int code);

}  // namespace music
