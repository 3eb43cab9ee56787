/*
 * The subsystem and device owners take zero to mean nothing is held, so a repeated release does
 * nothing, and starting or opening again first releases what was held.
 */
#include "sdl_owners.h"

#include "host/platform/platform.h"

namespace host {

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
    // SDL returns 0 on failure, which leaves this owner closed.
    id_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
}

void SdlAudioDevice::close()
{
    if (id_) SDL_CloseAudioDevice(id_);
    id_ = 0;
}

QuietStandardError::QuietStandardError() : saved_(platform::silenceStandardError()) {}

QuietStandardError::~QuietStandardError() { platform::restoreStandardError(saved_); }

}  // namespace host
