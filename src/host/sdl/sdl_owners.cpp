#include "sdl_owners.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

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
    id_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
}

void SdlAudioDevice::close()
{
    if (id_) SDL_CloseAudioDevice(id_);
    id_ = 0;
}

QuietStandardError::QuietStandardError()
{
    std::fflush(stderr);
    saved_ = dup(STDERR_FILENO);
    const int null = open("/dev/null", O_WRONLY);
    if (saved_ >= 0 && null >= 0) dup2(null, STDERR_FILENO);
    if (null >= 0) close(null);
}

QuietStandardError::~QuietStandardError()
{
    std::fflush(stderr);
    if (saved_ < 0) return;
    dup2(saved_, STDERR_FILENO);
    close(saved_);
}

}  // namespace host
