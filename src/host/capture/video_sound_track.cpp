/*
 * Turns sound pieces of any length into encoder blocks, with pending_ holding what lies between
 * encoded_ and given(). add() and end() shape that tail, encode() takes blocks from its front, and
 * finish() fixes its length first.
 */
#include "video_sound_track.h"

#include <algorithm>

namespace host {

void VideoSoundTrack::add(int64_t firstFrame, std::span<const int16_t> samples)
{
    if (ended()) return;
    const size_t count = samples.size() / 2;
    const int64_t given = this->given();
    // Sample times are rounded from the machine's clock: a frame either way is not a gap.
    constexpr int64_t kSlack = 2;
    // With 1000 frames given, a piece at 1002 is simply appended, but one at 1003 first gets 3
    // frames of silence.
    if (firstFrame > given + kSlack) pending_.resize(pending_.size() + size_t(firstFrame - given) * 2, 0);
    size_t skip = 0;
    // A piece lying wholly in the past is skipped whole, hence the limit of `count`.
    if (firstFrame < given - kSlack) skip = size_t(std::min<int64_t>(int64_t(count), given - firstFrame));
    pending_.insert(pending_.end(), samples.begin() + long(skip * 2), samples.end());
}

void VideoSoundTrack::end(int64_t at)
{
    end_ = at;
    // Frames already encoded cannot be taken back, so an end before encoded_ just empties
    // pending_.
    if (given() > end_) pending_.resize(size_t(std::max<int64_t>(0, end_ - encoded_)) * 2);
}

bool VideoSoundTrack::encode(int64_t covered, bool last, const Encode& encode)
{
    if (ended()) {
        const int64_t silence = covered - given();
        if (silence > 0) pending_.resize(pending_.size() + size_t(silence) * 2, 0);
    }
    size_t used = 0;
    for (;;) {
        const int64_t available = int64_t(pending_.size() - used) / 2;
        int64_t n = std::min<int64_t>(blockFrames_, covered - encoded_);
        // With blocks of 1024, 2500 frames covered and enough sound, blocks start at 0 and 1024;
        // the remaining 452 frames wait unless `last` is set.
        if (n <= 0 || available < n) {
            if (!last || available == 0 || n <= 0) break;
            n = available;
        }
        if (n < blockFrames_ && !last) break;
        const int64_t first = encoded_;
        encoded_ += n;
        const std::span<const int16_t> block(pending_.data() + used, size_t(n) * 2);
        used += size_t(n) * 2;
        if (!encode(first, block)) return false;
    }
    pending_.erase(pending_.begin(), pending_.begin() + long(used));
    return true;
}

bool VideoSoundTrack::finish(int64_t covered, const Encode& encode)
{
    // This one resize both cuts sound beyond `covered` and pads a shortfall with zeros.
    pending_.resize(size_t(std::max<int64_t>(0, covered - encoded_)) * 2, 0);
    return this->encode(covered, true, encode);
}

}  // namespace host
