// The video module: every use of the FFmpeg libraries, built as a library of its own that the
// capture program loads only to record a video (see video_module.cpp). The show's thread
// renders pictures into frames; the encoding thread encodes them and the sound, in the order
// they were given, and writes the file.
#include <cerrno>
#include <cstring>
#include <memory>
#include <new>
#include <system_error>
#include <thread>

#include "ffmpeg_video_file.h"
#include "video_job_queue.h"
#include "video_sound_track.h"
#include "video_writer.h"
#include "yuv_picture_scaler.h"

namespace host {

namespace {

class FfmpegVideoWriter final : public VideoWriter {
public:
    FfmpegVideoWriter();
    ~FfmpegVideoWriter() override;
    bool open(const std::string& path, int width, int height, std::string& why) override;
    bool addPicture(const pc::Picture& picture, std::string& why) override;
    bool addSound(int64_t firstFrame, std::span<const int16_t> samples, std::string& why) override;
    void endSound() override;
    void beginChapter(const std::string& title) override;
    void endChapter() override;
    bool finish(std::string& why) override;
    int64_t pictures() const override;
    int failedErrno() const override;

private:
    struct State;
    std::unique_ptr<State> state_;
};

// A recording from its opening on. The queue, the failure and the file are shared with the
// encoding thread; the file, the sound track and `held` are the thread's once it runs, the
// rendering and the chapters the show's thread's.
struct FfmpegVideoWriter::State {
    FirstFailure failure;
    VideoJobQueue queue;
    FfmpegVideoFile file{failure};
    static constexpr size_t kFramesInFlight = 6;
    Frame frames[kFramesInFlight];
    std::thread encoder;
    bool started = false;
    bool finished = false;

    // The encoding thread's.
    VideoSoundTrack sound;
    AVFrame* held = nullptr;  // the last picture sent, again for a repeat
    int64_t encodedPictures = 0;

    // The show's thread's.
    std::unique_ptr<YuvPictureScaler> scaler;
    pc::Picture last;
    bool haveLast = false;
    int64_t pictures = 0;
    bool soundEnded = false;
    struct Chapter {
        int64_t start = 0, end = -1;  // display frames
        std::string title;
    };
    std::vector<Chapter> chapters;

    bool isOpen() const { return started && !finished; }
    // Why a call cannot go on: the first failure, else that the video is not open. False.
    bool refuse(std::string& why) const
    {
        why = failure.reason();
        if (why.empty()) why = "the video is not open";
        return false;
    }

    ~State()
    {
        if (encoder.joinable()) {
            queue.abandon();
            queue.push({});
            encoder.join();
        }
    }

    // The encoding thread: the jobs in order until the end. After a failure the rest are only
    // cleared away.
    void encodeJobs()
    {
        for (;;) {
            VideoJob job = queue.pop();
            const bool ok = !failure.failed();
            try {
                if (encodeJob(job, ok)) return;
            } catch (const std::bad_alloc&) {
                // Memory that ran out fails the recording as a write would; the frame still
                // goes back, so that the show's thread never waits for it.
                failure.fail("out of memory", ENOMEM);
                if (job.kind == VideoJob::Kind::Picture && held != job.frame) {
                    queue.giveBack(held);
                    held = job.frame;
                }
                if (job.kind == VideoJob::Kind::End) return;
            }
        }
    }

    // One job; true at the end.
    bool encodeJob(VideoJob& job, bool ok)
    {
        switch (job.kind) {
        case VideoJob::Kind::Picture:
            if (ok && file.encodePicture(job.frame, encodedPictures++)) encodeSound(false);
            queue.giveBack(held);
            held = job.frame;
            break;
        case VideoJob::Kind::Repeat:
            if (ok && held && file.encodePicture(held, encodedPictures++)) encodeSound(false);
            break;
        case VideoJob::Kind::EndSound: sound.end(soundFramesFor(encodedPictures)); break;
        case VideoJob::Kind::Sound:
            if (ok && !sound.ended()) {
                sound.add(job.firstFrame, job.sound);
                encodeSound(false);
            }
            queue.giveBack(std::move(job.sound));
            break;
        case VideoJob::Kind::End:
            // The sound track ends with the last picture: what sounds later is cut, a shortfall
            // is silence. Then both encoders give what they still hold.
            if (ok && !queue.abandoned() && sound.finish(soundFramesFor(encodedPictures), encodeBlock())) file.flush();
            return true;
        }
        return false;
    }

    VideoSoundTrack::Encode encodeBlock()
    {
        return [this](int64_t firstFrame, std::span<const int16_t> samples) {
            return file.encodeSound(firstFrame, samples);
        };
    }
    bool encodeSound(bool last) { return sound.encode(soundFramesFor(encodedPictures), last, encodeBlock()); }

    // The display's picture into a YUV frame, framed by the border and black bars.
    bool render(const pc::Picture& p, AVFrame* picture)
    {
        if (av_frame_make_writable(picture) < 0) return failure.fail("out of memory", ENOMEM);
        scaler->scale(p, picture->data, picture->linesize);
        return true;
    }
};

}  // namespace

FfmpegVideoWriter::FfmpegVideoWriter() : state_(std::make_unique<State>()) {}
FfmpegVideoWriter::~FfmpegVideoWriter() = default;

int64_t FfmpegVideoWriter::pictures() const { return state_->pictures; }
int FfmpegVideoWriter::failedErrno() const { return state_->failure.failedErrno(); }

bool FfmpegVideoWriter::open(const std::string& path, int width, int height, std::string& why)
{
    State& s = *state_;
    if (!s.file.prepare(path, width, height, why)) {
        state_ = std::make_unique<State>();
        return false;
    }
    s.sound.setBlockFrames(s.file.soundBlockFrames());
    s.scaler = std::make_unique<YuvPictureScaler>(width, height);
    for (Frame& owned : s.frames) {
        owned = s.file.newPictureFrame();
        s.queue.addFrame(owned.get());
    }
    if (!s.file.start(why)) {
        state_ = std::make_unique<State>();
        return false;
    }
    s.started = true;
    try {
        s.encoder = std::thread([&s] { s.encodeJobs(); });
    } catch (const std::system_error& e) {
        why = "cannot start the video's encoding thread: " + e.code().message();
        state_ = std::make_unique<State>();
        return false;
    }
    return true;
}

bool FfmpegVideoWriter::addPicture(const pc::Picture& p, std::string& why)
{
    State& s = *state_;
    if (s.failure.failed() || !s.isOpen()) return s.refuse(why);
    const bool same = s.haveLast && p.width == s.last.width && p.height == s.last.height &&
                      std::memcmp(p.border, s.last.border, 3) == 0 && p.rgb == s.last.rgb;
    ++s.pictures;
    // A picture like the one before is already in a frame.
    if (same) {
        s.queue.push({VideoJob::Kind::Repeat, nullptr, 0, {}});
        return true;
    }
    if (p.width <= 0 || p.height <= 0 || p.rgb.size() != size_t(p.width) * size_t(p.height) * 3) {
        s.failure.fail("a display picture of an impossible size");
        why = s.failure.reason();
        return false;
    }
    AVFrame* frame = s.queue.takeFrame();
    if (!s.render(p, frame)) {
        s.queue.giveBack(frame);
        why = s.failure.reason();
        return false;
    }
    s.queue.push({VideoJob::Kind::Picture, frame, 0, {}});
    s.last = p;
    s.haveLast = true;
    return true;
}

bool FfmpegVideoWriter::addSound(int64_t firstFrame, std::span<const int16_t> samples, std::string& why)
{
    State& s = *state_;
    if (s.failure.failed() || !s.isOpen()) return s.refuse(why);
    if (s.soundEnded) return true;
    VideoJob job{VideoJob::Kind::Sound, nullptr, firstFrame, s.queue.spareSound()};
    job.sound.assign(samples.begin(), samples.end());
    s.queue.push(std::move(job));
    return true;
}

void FfmpegVideoWriter::endSound()
{
    State& s = *state_;
    if (s.soundEnded || !s.isOpen()) return;
    s.soundEnded = true;
    s.queue.push({VideoJob::Kind::EndSound, nullptr, 0, {}});
}

void FfmpegVideoWriter::beginChapter(const std::string& title)
{
    State& s = *state_;
    endChapter();
    s.chapters.push_back({s.pictures, -1, title});
}

void FfmpegVideoWriter::endChapter()
{
    State& s = *state_;
    if (!s.chapters.empty() && s.chapters.back().end < 0) s.chapters.back().end = s.pictures;
}

bool FfmpegVideoWriter::finish(std::string& why)
{
    State& s = *state_;
    if (!s.isOpen()) return s.refuse(why);
    s.finished = true;
    s.queue.push({});
    s.encoder.join();
    // A recording stopped short of the file-size limit is closed all the same, as far as it got.
    bool closing = !s.failure.failed() || s.file.closable();
    endChapter();
    for (const State::Chapter& c : s.chapters) {
        const int64_t end = std::min(c.end, s.encodedPictures);
        if (!closing) break;
        if (end > c.start) closing = s.file.addChapter(c.start, end, c.title);
    }
    if (closing) s.file.close();
    why = s.failure.reason();
    return why.empty();
}

}  // namespace host

extern "C" VEXALINE_VIDEO_ENTRY host::VideoWriter* vexalineMakeVideoWriter() { return new host::FfmpegVideoWriter; }
