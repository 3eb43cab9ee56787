#include "sdl_sound_card.h"

#include <string>
#include <vector>

namespace host {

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
        if (!paused_) SDL_PauseAudioDevice(device_.id(), 0);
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

SoundDevice SdlSoundCard::look() const
{
    if (!started_) return {};
    const Uint32 queued = isOpen() ? SDL_GetQueuedAudioSize(device_.id()) / 4 : 0;
    return {true, queuedEnd_ - pc::sampleTime(0, int64_t(queued), pc::kSoundRate), queued == 0, restarts_};
}

void SdlSoundCard::stop() { started_ = false; }

void SdlSoundCard::flush()
{
    if (isOpen()) SDL_ClearQueuedAudio(device_.id());
    started_ = false;
}

void SdlSoundCard::setPaused(bool paused)
{
    paused_ = paused;
    if (isOpen() && (started_ || paused)) SDL_PauseAudioDevice(device_.id(), paused ? 1 : 0);
}

}  // namespace host
