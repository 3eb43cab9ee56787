#pragma once
// The video's sound track as the show gives it: sound arrives in the show's own pieces, at
// times rounded from the machine's clock, and leaves in the sound encoder's blocks, never
// ahead of the pictures, so that the track can be cut to the pictures' length at the end.
// Pure bookkeeping on samples, apart from any encoder.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace host {

class VideoSoundTrack {
public:
    // Hands one block of interleaved stereo samples, whose first frame is `firstFrame` sound
    // frames into the track, to the encoder; false stops the track where it is.
    using Encode = std::function<bool(int64_t firstFrame, std::span<const int16_t> samples)>;

    // The encoder's block, in sound frames.
    void setBlockFrames(int frames) { blockFrames_ = frames; }

    // Interleaved stereo samples whose first frame sounds at `firstFrame`. A gap becomes
    // silence; what overlaps sound already given is dropped. Ignored once the track has ended.
    void add(int64_t firstFrame, std::span<const int16_t> samples);
    // The track falls silent at `at` sound frames: what was given beyond is cut, and sound
    // given later is left out.
    void end(int64_t at);
    bool ended() const { return end_ >= 0; }

    // Encodes the whole blocks that the pictures so far cover (`covered` sound frames); with
    // `last`, also the part block before `covered`.
    bool encode(int64_t covered, bool last, const Encode& encode);
    // The track made exactly `covered` sound frames long, silence making up a shortfall, and
    // encoded to its end.
    bool finish(int64_t covered, const Encode& encode);

    // Sound frames handed to the encoder so far.
    int64_t encoded() const { return encoded_; }

private:
    int64_t given() const { return encoded_ + int64_t(pending_.size() / 2); }

    std::vector<int16_t> pending_;  // interleaved stereo, not yet encoded
    int64_t encoded_ = 0;
    int64_t end_ = -1;  // where the track falls silent, in sound frames
    int blockFrames_ = 1024;
};

}  // namespace host
