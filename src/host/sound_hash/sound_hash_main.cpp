// vexaline-sound-hash: the music as the show plays it, for the first N seconds of virtual time,
// hashed. Built natively and for WebAssembly, so that the two players can be shown to agree
// sample for sample.
//   vexaline-sound-hash [SECONDS [RAW]]   prints: SECONDS s, FRAMES stereo frames at RATE Hz, fnv1a64 HASH
// and with RAW also writes the samples there, 16-bit little-endian stereo, for a player's test
// to compare what it played with.
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>

#include "host/common/drive_root.h"
#include "host/common/headless_host.h"
#include "host/common/program.h"
#include "pc/fnv1a.h"
#include "pc/machine.h"

namespace {

class HashingCard : public pc::SoundCard {
public:
    explicit HashingCard(std::FILE* raw) : raw_(raw)
    {
        info_.description = "Hashing recorder (no audio output)";
        info_.cardType = 1;
        info_.cardNames = {"Hashing 16-bit stereo mixer"};
    }
    const pc::SoundCardInfo& info() const override { return info_; }
    void play(pc::Time, std::span<const int16_t> samples) override
    {
        for (const int16_t value : samples) {
            const auto sample = uint16_t(value);  // little-endian bytes, on every build
            hash_ = pc::fnv1a64LowFirst(hash_, sample);
            if (raw_) {
                std::fputc(sample & 0xFF, raw_);
                std::fputc(sample >> 8, raw_);
            }
        }
        frames_ += int64_t(samples.size() / 2);
    }
    uint64_t hash() const { return hash_; }
    int64_t frames() const { return frames_; }

private:
    pc::SoundCardInfo info_;
    std::FILE* raw_;
    uint64_t hash_ = pc::kFnvOffsetBasis;
    int64_t frames_ = 0;
};

class StopAfter : public host::HeadlessHost {
public:
    explicit StopAfter(pc::Time end) : end_(end) {}
    bool pace(pc::Machine&, pc::Time now) override { return now < end_; }

private:
    pc::Time end_;
};

}  // namespace

int main(int argc, char** argv)
{
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 10;
    if (seconds <= 0 || argc > 3) {
        std::fprintf(stderr, "usage: vexaline-sound-hash [SECONDS [RAW]]\n");
        return 2;
    }
    std::FILE* raw = nullptr;
    if (argc > 2 && !(raw = std::fopen(argv[2], "wb"))) {
        std::fprintf(stderr, "vexaline-sound-hash: cannot write %s\n", argv[2]);
        return 2;
    }
    StopAfter headless(pc::Time(seconds) * pc::kDotClockHz);
    headless.forwardConsole = false;
    HashingCard card(raw);
    pc::MachineConfig config;
    config.soundCards = {&card};
    std::string why;
    const auto root = host::findDriveRoot(why);
    if (!root) {
        std::fprintf(stderr, "vexaline-sound-hash: %s\n", why.c_str());
        return 2;
    }
    config.driveRoot = *root;
    pc::Machine machine(headless, config);
    const int status = host::runShow(machine, "vexaline-sound-hash");
    if (raw && std::fclose(raw) != 0) {
        std::fprintf(stderr, "vexaline-sound-hash: cannot write %s\n", argv[2]);
        return 2;
    }
    std::printf("%d s, %" PRId64 " stereo frames at %d Hz, fnv1a64 %016" PRIx64 "\n", seconds, card.frames(),
                pc::kSoundRate, card.hash());
    return status;
}
