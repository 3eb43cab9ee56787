#pragma once
// SDL's handles, the library and its subsystems, each released by its owner, for every host
// that runs on SDL.
#include <SDL.h>

#include <memory>

namespace host {

// SDL's handles, each released by its own call.
struct SdlRelease {
    void operator()(SDL_Window* w) const { SDL_DestroyWindow(w); }
    void operator()(SDL_Renderer* r) const { SDL_DestroyRenderer(r); }
    void operator()(SDL_Texture* t) const { SDL_DestroyTexture(t); }
    void operator()(SDL_Surface* s) const { SDL_FreeSurface(s); }
};
template <class T>
using SdlHandle = std::unique_ptr<T, SdlRelease>;

// SDL as a whole, shut down when its owner goes, after every handle of it.
struct SdlLibrary {
    SdlLibrary() = default;
    ~SdlLibrary() { SDL_Quit(); }
    SdlLibrary(const SdlLibrary&) = delete;
    SdlLibrary& operator=(const SdlLibrary&) = delete;
};

// One SDL subsystem, started for as long as its owner lives.
class SdlSubsystem {
public:
    SdlSubsystem() = default;
    ~SdlSubsystem() { stop(); }
    SdlSubsystem(const SdlSubsystem&) = delete;
    SdlSubsystem& operator=(const SdlSubsystem&) = delete;
    bool start(Uint32 flags);
    void stop();

private:
    Uint32 flags_ = 0;
};

// An audio device SDL opened, closed with its owner.
class SdlAudioDevice {
public:
    SdlAudioDevice() = default;
    ~SdlAudioDevice() { close(); }
    SdlAudioDevice(const SdlAudioDevice&) = delete;
    SdlAudioDevice& operator=(const SdlAudioDevice&) = delete;
    void open(const SDL_AudioSpec& want);
    void close();
    SDL_AudioDeviceID id() const { return id_; }

private:
    SDL_AudioDeviceID id_ = 0;
};

// Sound and video libraries print their own complaints while probing for a device that is not
// there; the show says in its own "Using" line what it found, so those go nowhere while an
// owner of this lives.
class QuietStandardError {
public:
    QuietStandardError();
    ~QuietStandardError();
    QuietStandardError(const QuietStandardError&) = delete;
    QuietStandardError& operator=(const QuietStandardError&) = delete;

private:
    int saved_ = -1;
};

}  // namespace host
