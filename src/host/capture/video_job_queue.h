#pragma once
// What passes between the show's thread and the video's encoding thread: the jobs in the order
// they were given, the few frames that carry pictures between them, and the recording's first
// failure, whichever thread met it.
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "first_failure.h"

struct AVFrame;

namespace host {

struct VideoJob {
    enum class Kind { Picture, Repeat, Sound, EndSound, End } kind = Kind::End;
    AVFrame* frame = nullptr;  // Picture: the frame it was rendered into
    int64_t firstFrame = 0;    // Sound: where it begins, in sound frames
    std::vector<int16_t> sound;
};

class VideoJobQueue {
public:
    void push(VideoJob job);
    // Waits for the next job.
    VideoJob pop();

    // The frames that carry pictures: one is taken to render a picture into, waiting until the
    // encoder gives one back.
    void addFrame(AVFrame* frame) { freeFrames_.push_back(frame); }
    AVFrame* takeFrame();
    void giveBack(AVFrame* frame);

    // A sound job's buffer, used before, so that a run of sound allocates nothing.
    std::vector<int16_t> spareSound();
    void giveBack(std::vector<int16_t> sound);

    // The encoding thread is to stop without finishing the file.
    void abandon();
    bool abandoned() const;

private:
    mutable std::mutex lock_;
    std::condition_variable jobReady_, frameFreed_;
    std::deque<VideoJob> jobs_;
    std::vector<AVFrame*> freeFrames_;
    std::vector<std::vector<int16_t>> spareSound_;
    bool abandoned_ = false;
};

}  // namespace host
