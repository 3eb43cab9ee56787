/*
 * Carries jobs one way and used frames and sound buffers back the other, under one lock. The job
 * list has no limit of its own; takeFrame holds the show back when the encoder has every frame, so
 * addFrame must supply some first.
 */
#include "video_job_queue.h"

#include <utility>

namespace host {

void VideoJobQueue::push(VideoJob job)
{
    {
        std::lock_guard<std::mutex> guard(lock_);
        jobs_.push_back(std::move(job));
    }
    jobReady_.notify_one();
}

VideoJob VideoJobQueue::pop()
{
    std::unique_lock<std::mutex> guard(lock_);
    jobReady_.wait(guard, [&] { return !jobs_.empty(); });
    VideoJob job = std::move(jobs_.front());
    jobs_.pop_front();
    return job;
}

AVFrame* VideoJobQueue::takeFrame()
{
    std::unique_lock<std::mutex> guard(lock_);
    frameFreed_.wait(guard, [&] { return !freeFrames_.empty(); });
    AVFrame* frame = freeFrames_.back();
    freeFrames_.pop_back();
    return frame;
}

void VideoJobQueue::giveBack(AVFrame* frame)
{
    // Jobs without a picture carry a null frame, which must not enter the pool.
    if (!frame) return;
    {
        std::lock_guard<std::mutex> guard(lock_);
        freeFrames_.push_back(frame);
    }
    frameFreed_.notify_one();
}

std::vector<int16_t> VideoJobQueue::spareSound()
{
    std::lock_guard<std::mutex> guard(lock_);
    // An empty buffer will do, so this never waits as takeFrame does.
    if (spareSound_.empty()) return {};
    std::vector<int16_t> sound = std::move(spareSound_.back());
    spareSound_.pop_back();
    return sound;
}

void VideoJobQueue::giveBack(std::vector<int16_t> sound)
{
    std::lock_guard<std::mutex> guard(lock_);
    spareSound_.push_back(std::move(sound));
}

// Wakes nobody: a thread asleep in pop sees the flag only after another job arrives.
void VideoJobQueue::abandon()
{
    std::lock_guard<std::mutex> guard(lock_);
    abandoned_ = true;
}

bool VideoJobQueue::abandoned() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return abandoned_;
}

}  // namespace host
