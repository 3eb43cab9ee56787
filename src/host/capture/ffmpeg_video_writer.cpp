// The video module: every use of the FFmpeg libraries, built as a library of its own that the
// capture program loads only to record a video (see video_writer.cpp).
#include "frame_scaler.h"
#include "video_encoder.h"

#include <sys/resource.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <filesystem>
#include <mutex>
#include <new>
#include <numeric>
#include <system_error>
#include <thread>
#include <vector>

#include "pc/sound_card.h"
#include "pc/time.h"

namespace host {

namespace {

// One display frame is kFramePeriod dot clocks: the stream's time base is exactly that,
// reduced (1796/125875 s, 70.086 Hz).
constexpr int64_t kRateGcd = std::gcd(pc::kFramePeriod, pc::kDotClockHz);
constexpr AVRational kFrameDuration{int(pc::kFramePeriod / kRateGcd), int(pc::kDotClockHz / kRateGcd)};
constexpr AVRational kFrameRate{kFrameDuration.den, kFrameDuration.num};

// Sound frames that cover the first `pictures` display frames.
constexpr int64_t soundFramesFor(int64_t pictures)
{
    return pictures * pc::kFramePeriod * pc::kSoundRate / pc::kDotClockHz;
}

// What a file may hold beside its packets, in the worst case: per packet its block or sample
// entries, and once the header, the index, the chapters and the tags. A file-size limit
// leaves this much room so that the file can still be closed.
constexpr int64_t kPacketOverhead = 48;
constexpr int64_t kClosingRoom = 256 * 1024;

// The errno behind an FFmpeg error code, or 0 for FFmpeg's own codes.
int errnoOf(int code) { return code < 0 && code > -4096 ? -code : 0; }

std::string ffmpegError(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

// FFmpeg takes a name as a URL ("pipe:1.mkv" is standard output, "a:b.mkv" a protocol): a
// name is always a file here, relative to the working folder, so it goes as file: and its
// absolute path.
std::string fileUrl(const std::string& path)
{
    std::error_code ec;
    const std::filesystem::path absolute = std::filesystem::absolute(path, ec);
    return "file:" + (ec ? path : absolute.string());
}

// MP4 goes back to write its index; Matroska can do without. A name not made yet will be a
// plain file.
bool canSeekIn(const std::string& path)
{
    struct stat s {};
    if (stat(path.c_str(), &s) != 0 || S_ISREG(s.st_mode) || S_ISBLK(s.st_mode)) return true;
    if (!S_ISCHR(s.st_mode)) return false;  // a FIFO or a socket
    const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return true;  // the opening proper says why
    const bool seeks = lseek(fd, 0, SEEK_CUR) >= 0;
    ::close(fd);
    return seeks;
}

bool endsWith(std::string_view s, std::string_view tail)
{
    if (s.size() < tail.size()) return false;
    return std::equal(tail.begin(), tail.end(), s.end() - long(tail.size()),
                      [](char a, char b) { return std::tolower(uint8_t(b)) == a; });
}

// The FFmpeg objects, each freed by its own call whichever way the writer ends.
template <typename T, void (*release)(T**)>
struct Released {
    void operator()(T* p) const { release(&p); }
};
using CodecContext = std::unique_ptr<AVCodecContext, Released<AVCodecContext, avcodec_free_context>>;
using Frame = std::unique_ptr<AVFrame, Released<AVFrame, av_frame_free>>;
using Packet = std::unique_ptr<AVPacket, Released<AVPacket, av_packet_free>>;
struct OutputRelease {
    void operator()(AVFormatContext* f) const
    {
        if (f->pb) avio_closep(&f->pb);
        avformat_free_context(f);
    }
};
using Output = std::unique_ptr<AVFormatContext, OutputRelease>;

// x264 says only "Generic error in an external library" when the process may start no more
// threads: an encoder of the same size that opens on the calling thread alone tells that case
// from the others.
bool threadsRefused(const AVCodec* h264, int width, int height)
{
    const CodecContext single(avcodec_alloc_context3(h264));
    if (!single) return false;
    single->width = width;
    single->height = height;
    single->pix_fmt = AV_PIX_FMT_YUV420P;
    single->time_base = kFrameDuration;
    single->thread_count = 1;
    av_opt_set(single->priv_data, "preset", "superfast", 0);
    return avcodec_open2(single.get(), h264, nullptr) >= 0;
}

// The recording as FFmpeg makes it.
class FfmpegVideoWriter final : public VideoEncoder {
public:
    FfmpegVideoWriter();
    ~FfmpegVideoWriter() override;
    bool open(const std::string& path, int width, int height, std::string& error) override;
    bool addPicture(const pc::Picture& picture, std::string& error) override;
    bool addSound(int64_t firstFrame, std::span<const int16_t> samples, std::string& error) override;
    void endSound() override;
    void beginChapter(const std::string& title) override;
    void endChapter() override;
    bool finish(std::string& error) override;
    int64_t pictures() const override;
    int failedErrno() const override;

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace

struct FfmpegVideoWriter::State {
    Output format;
    CodecContext video, sound;
    AVStream* videoStream = nullptr;
    AVStream* soundStream = nullptr;
    Frame soundFrame;
    Packet packet;
    std::string name;  // as the user gave it, for messages
    bool matroska = false;
    bool headerWritten = false;
    bool finished = false;
    // The file-size limit the process runs under, and the bytes the file may come to with what
    // has been written so far. The packet that would pass the limit is not written: the
    // recording stops as on a full disk, yet the file is closed, playable as far as it got.
    int64_t fileLimit = INT64_MAX;
    int64_t fileBytes = 0;
    bool closable = false;

    // The show's thread renders pictures into frames; the encoding thread encodes and writes
    // them, and the sound, in the order they were given. What follows up to `encoder` is shared
    // under `lock`; the codecs, the file and the sound in waiting belong to the encoding thread
    // once it runs, the rendering and the chapters to the show's thread.
    struct Job {
        enum class Kind { Picture, Repeat, Sound, EndSound, End } kind = Kind::End;
        AVFrame* frame = nullptr;
        int64_t firstFrame = 0;
        std::vector<int16_t> sound;
    };
    static constexpr size_t kFramesInFlight = 6;
    std::mutex lock;
    std::condition_variable jobReady, frameFreed;
    std::deque<Job> jobs;
    Frame frames[kFramesInFlight];
    std::vector<AVFrame*> freeFrames;
    std::vector<std::vector<int16_t>> spareSound;
    std::string failure;
    int failureErrno = 0;
    bool abandon = false;
    std::thread encoder;

    AVFrame* held = nullptr;  // the last picture sent, again for a repeat
    int64_t encodedPictures = 0;

    int width = 0, height = 0;
    std::unique_ptr<FrameScaler> scaler;
    pc::Picture last;
    bool haveLast = false;
    int64_t pictures = 0;

    std::vector<int16_t> pendingSound;  // interleaved stereo, not yet encoded
    int64_t soundEncoded = 0;           // sound frames already handed to the encoder
    int64_t soundEnd = -1;              // where the track falls silent, in sound frames
    bool soundEnded = false;            // the show's thread gives no more sound
    int soundFrameSize = 1024;

    struct Chapter {
        int64_t start = 0, end = -1;  // display frames
        std::string title;
    };
    std::vector<Chapter> chapters;

    ~State()
    {
        if (encoder.joinable()) {
            {
                std::lock_guard<std::mutex> guard(lock);
                abandon = true;
            }
            push({});
            encoder.join();
        }
    }

    bool fail(std::string why, int number = 0)
    {
        std::lock_guard<std::mutex> guard(lock);
        if (failure.empty()) {
            failure = std::move(why);
            failureErrno = number;
        }
        return false;
    }
    std::string failed()
    {
        std::lock_guard<std::mutex> guard(lock);
        return failure;
    }

    void push(Job job)
    {
        {
            std::lock_guard<std::mutex> guard(lock);
            jobs.push_back(std::move(job));
        }
        jobReady.notify_one();
    }

    // The encoding thread: the jobs in order until the end. After a failure the rest are only
    // cleared away.
    void encodeJobs()
    {
        for (;;) {
            Job job;
            {
                std::unique_lock<std::mutex> guard(lock);
                jobReady.wait(guard, [&] { return !jobs.empty(); });
                job = std::move(jobs.front());
                jobs.pop_front();
            }
            const bool ok = failed().empty();
            try {
                if (encodeJob(job, ok)) return;
            } catch (const std::bad_alloc&) {
                // Memory that ran out fails the recording as a write would; the frame still
                // goes back, so that the show's thread never waits for it.
                fail("out of memory", ENOMEM);
                if (job.kind == Job::Kind::Picture && held != job.frame) {
                    release(held);
                    held = job.frame;
                }
                if (job.kind == Job::Kind::End) return;
            }
        }
    }

    // One job; true at the end.
    bool encodeJob(Job& job, bool ok)
    {
        switch (job.kind) {
        case Job::Kind::Picture:
            if (ok) {
                job.frame->pts = encodedPictures++;
                if (encode(video.get(), videoStream, job.frame)) encodeSound(false);
            }
            release(held);
            held = job.frame;
            break;
        case Job::Kind::Repeat:
            if (ok && held) {
                held->pts = encodedPictures++;
                if (encode(video.get(), videoStream, held)) encodeSound(false);
            }
            break;
        case Job::Kind::EndSound:
            soundEnd = soundFramesFor(encodedPictures);
            if (soundEncoded + int64_t(pendingSound.size() / 2) > soundEnd)
                pendingSound.resize(size_t(std::max<int64_t>(0, soundEnd - soundEncoded)) * 2);
            break;
        case Job::Kind::Sound:
            if (ok && soundEnd < 0) takeSound(job.firstFrame, job.sound);
            {
                std::lock_guard<std::mutex> guard(lock);
                spareSound.push_back(std::move(job.sound));
            }
            break;
        case Job::Kind::End: {
            bool quit = false;
            {
                std::lock_guard<std::mutex> guard(lock);
                quit = abandon;
            }
            if (ok && !quit) endTracks();
            return true;
        }
        }
        return false;
    }

    void release(AVFrame* frame)
    {
        if (!frame) return;
        {
            std::lock_guard<std::mutex> guard(lock);
            freeFrames.push_back(frame);
        }
        frameFreed.notify_one();
    }

    void takeSound(int64_t firstFrame, const std::vector<int16_t>& frames)
    {
        const size_t count = frames.size() / 2;
        const int64_t given = soundEncoded + int64_t(pendingSound.size() / 2);
        // Sample times are rounded from the machine's clock: a frame either way is not a gap.
        constexpr int64_t kSlack = 2;
        if (firstFrame > given + kSlack) pendingSound.resize(pendingSound.size() + size_t(firstFrame - given) * 2, 0);
        size_t skip = 0;
        if (firstFrame < given - kSlack) skip = size_t(std::min<int64_t>(int64_t(count), given - firstFrame));
        pendingSound.insert(pendingSound.end(), frames.begin() + long(skip * 2), frames.end());
        encodeSound(false);
    }

    // The sound track ends with the last picture: what sounds later is cut, a shortfall is
    // silence. Then both encoders give what they still hold.
    void endTracks()
    {
        const int64_t wanted = soundFramesFor(encodedPictures) - soundEncoded;
        pendingSound.resize(size_t(std::max<int64_t>(0, wanted)) * 2, 0);
        if (encodeSound(true) && encode(sound.get(), soundStream, nullptr)) encode(video.get(), videoStream, nullptr);
    }

    // Hands what the encoder has ready to the file.
    bool drain(AVCodecContext* codec, AVStream* stream)
    {
        for (;;) {
            const int got = avcodec_receive_packet(codec, packet.get());
            if (got == AVERROR(EAGAIN) || got == AVERROR_EOF) return true;
            if (got < 0) return fail("encoding failed: " + ffmpegError(got), errnoOf(got));
            av_packet_rescale_ts(packet.get(), codec->time_base, stream->time_base);
            packet->stream_index = stream->index;
            fileBytes += packet->size + kPacketOverhead;
            if (fileBytes + kClosingRoom > fileLimit) {
                av_packet_unref(packet.get());
                closable = true;
                return fail("cannot write " + name + ": " + std::strerror(EFBIG), EFBIG);
            }
            const int wrote = av_interleaved_write_frame(format.get(), packet.get());
            if (wrote < 0) return fail("cannot write " + name + ": " + ffmpegError(wrote), errnoOf(wrote));
        }
    }

    bool encode(AVCodecContext* codec, AVStream* stream, AVFrame* frame)
    {
        const int sent = avcodec_send_frame(codec, frame);
        if (sent < 0) return fail("encoding failed: " + ffmpegError(sent), errnoOf(sent));
        return drain(codec, stream);
    }

    // Encodes whole sound frames, never past the end of the pictures given so far, so that the
    // track can be cut to the pictures' length at the end.
    bool encodeSound(bool last)
    {
        if (!sound) {
            pendingSound.clear();
            return true;
        }
        const int64_t limit = soundFramesFor(encodedPictures);
        if (soundEnd >= 0) {
            const int64_t silence = limit - soundEncoded - int64_t(pendingSound.size() / 2);
            if (silence > 0) pendingSound.resize(pendingSound.size() + size_t(silence) * 2, 0);
        }
        size_t used = 0;
        for (;;) {
            const int64_t available = int64_t(pendingSound.size() - used) / 2;
            int64_t n = std::min<int64_t>(soundFrameSize, limit - soundEncoded);
            if (n <= 0 || available < n) {
                if (!last || available == 0 || n <= 0) break;
                n = available;
            }
            if (n < soundFrameSize && !last) break;
            if (av_frame_make_writable(soundFrame.get()) < 0) return fail("out of memory", ENOMEM);
            soundFrame->nb_samples = int(n);
            const int16_t* in = pendingSound.data() + used;
            if (sound->sample_fmt == AV_SAMPLE_FMT_FLTP) {
                auto* left = reinterpret_cast<float*>(soundFrame->data[0]);
                auto* right = reinterpret_cast<float*>(soundFrame->data[1]);
                for (int64_t i = 0; i < n; ++i) {
                    left[i] = float(in[2 * i]) / 32768.0f;
                    right[i] = float(in[2 * i + 1]) / 32768.0f;
                }
            } else {
                std::memcpy(soundFrame->data[0], in, size_t(n) * 4);
            }
            soundFrame->pts = soundEncoded;
            soundEncoded += n;
            used += size_t(n) * 2;
            if (!encode(sound.get(), soundStream, soundFrame.get())) return false;
        }
        pendingSound.erase(pendingSound.begin(), pendingSound.begin() + long(used));
        return true;
    }

    // The display's picture into a YUV frame, framed by the border and black bars.
    bool render(const pc::Picture& p, AVFrame* picture)
    {
        if (av_frame_make_writable(picture) < 0) return fail("out of memory", ENOMEM);
        scaler->render(p, picture->data, picture->linesize);
        return true;
    }
};

FfmpegVideoWriter::FfmpegVideoWriter() : state_(std::make_unique<State>()) {}
FfmpegVideoWriter::~FfmpegVideoWriter() = default;

int64_t FfmpegVideoWriter::pictures() const { return state_->pictures; }

bool FfmpegVideoWriter::open(const std::string& path, int width, int height, std::string& error)
{
    State& s = *state_;
    av_log_set_level(AV_LOG_ERROR);
    auto failed = [&](std::string why) {
        error = std::move(why);
        state_ = std::make_unique<State>();
        return false;
    };
    const int64_t blocks = int64_t((width + 15) / 16) * int64_t((height + 15) / 16);
    if (width < 16 || height < 16 || width % 2 || height % 2 || width > kMaxSide || height > kMaxSide ||
        blocks > kMaxMacroblocks)
        return failed("the video size must be even, from 16x16 to " + std::to_string(kMaxSide) + " on a side and " +
                      std::to_string(kMaxMacroblocks) + " blocks of 16x16 (e.g. 4096x3072 or 7680x4320)");
    s.name = path;
    s.matroska = endsWith(path, ".mkv");
    if (!s.matroska && !endsWith(path, ".mp4")) return failed("a video file name ends in .mkv or .mp4: " + path);

    const AVCodec* h264 = avcodec_find_encoder_by_name("libx264");
    if (!h264) return failed("this FFmpeg has no libx264 H.264 encoder");
    // FLAC keeps the music as mixed; MP4 players expect AAC.
    const AVCodec* music = avcodec_find_encoder(s.matroska ? AV_CODEC_ID_FLAC : AV_CODEC_ID_AAC);
    if (!music) return failed(std::string("this FFmpeg has no ") + (s.matroska ? "FLAC" : "AAC") + " encoder");

    // The muxer opens the file again by this name (MP4 to move its index to the front).
    const std::string url = fileUrl(path);
    AVFormatContext* output = nullptr;
    int got = avformat_alloc_output_context2(&output, nullptr, s.matroska ? "matroska" : "mp4", url.c_str());
    s.format.reset(output);
    if (got < 0 || !s.format) return failed("cannot make a video file: " + ffmpegError(got));
    const bool globalHeader = s.format->oformat->flags & AVFMT_GLOBALHEADER;

    s.width = width;
    s.height = height;
    s.scaler = std::make_unique<FrameScaler>(width, height);

    s.video.reset(avcodec_alloc_context3(h264));
    if (!s.video) throw std::bad_alloc();
    s.video->width = width;
    s.video->height = height;
    s.video->pix_fmt = AV_PIX_FMT_YUV420P;
    s.video->time_base = kFrameDuration;
    s.video->framerate = kFrameRate;
    s.video->gop_size = 140;  // a key frame every two seconds, for seeking
    // Each of the encoder's threads holds frames of its own. As many as the processor has up to
    // 24 frames of 1440x1080; larger frames get fewer threads (at least 4, for speed), so that
    // memory stays within a few frames' worth of the default size's, not of every core's.
    {
        constexpr int64_t kDefaultFrameBytes = int64_t(1440) * 1080 * 3 / 2;
        const int64_t frameBytes = int64_t(width) * height * 3 / 2;
        const int allowed = int(std::clamp<int64_t>(kDefaultFrameBytes * 24 / frameBytes, 4, 24));
        const int automatic = int(std::max(1u, std::thread::hardware_concurrency())) * 3 / 2;
        s.video->thread_count = automatic <= allowed ? 0 : allowed;  // 0: the encoder's own choice
    }
    s.video->color_range = AVCOL_RANGE_MPEG;
    s.video->colorspace = AVCOL_SPC_BT709;
    s.video->color_primaries = AVCOL_PRI_BT709;
    s.video->color_trc = AVCOL_TRC_BT709;
    if (globalHeader) s.video->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    // superfast: four times real time at 1440x1080 on a desktop processor; slower presets
    // save a tenth of the size for two and a half times the time.
    av_opt_set(s.video->priv_data, "preset", "superfast", 0);
    av_opt_set(s.video->priv_data, "crf", "20", 0);
    if ((got = avcodec_open2(s.video.get(), h264, nullptr)) < 0)
        return failed(threadsRefused(h264, width, height)
                          ? std::string("cannot start the H.264 encoder's threads: ") + std::strerror(EAGAIN)
                          : "cannot start the H.264 encoder: " + ffmpegError(got));

    s.sound.reset(avcodec_alloc_context3(music));
    if (!s.sound) throw std::bad_alloc();
    s.sound->sample_rate = pc::kSoundRate;
    s.sound->sample_fmt = s.matroska ? AV_SAMPLE_FMT_S16 : AV_SAMPLE_FMT_FLTP;
    av_channel_layout_default(&s.sound->ch_layout, 2);
    s.sound->time_base = {1, pc::kSoundRate};
    if (!s.matroska) s.sound->bit_rate = 192000;
    if (globalHeader) s.sound->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if ((got = avcodec_open2(s.sound.get(), music, nullptr)) < 0)
        return failed("cannot start the sound encoder: " + ffmpegError(got));
    if (s.sound->frame_size > 0) s.soundFrameSize = s.sound->frame_size;

    s.videoStream = avformat_new_stream(s.format.get(), nullptr);
    s.soundStream = avformat_new_stream(s.format.get(), nullptr);
    if (!s.videoStream || !s.soundStream) throw std::bad_alloc();
    avcodec_parameters_from_context(s.videoStream->codecpar, s.video.get());
    avcodec_parameters_from_context(s.soundStream->codecpar, s.sound.get());
    s.videoStream->time_base = kFrameDuration;
    s.videoStream->avg_frame_rate = kFrameRate;
    s.videoStream->r_frame_rate = kFrameRate;
    s.soundStream->time_base = {1, pc::kSoundRate};

    for (Frame& owned : s.frames) {
        owned.reset(av_frame_alloc());
        AVFrame* picture = owned.get();
        if (!picture) throw std::bad_alloc();
        picture->format = AV_PIX_FMT_YUV420P;
        picture->width = width;
        picture->height = height;
        picture->color_range = AVCOL_RANGE_MPEG;
        picture->colorspace = AVCOL_SPC_BT709;
        if (av_frame_get_buffer(picture, 0) < 0) throw std::bad_alloc();
        s.freeFrames.push_back(picture);
    }
    s.soundFrame.reset(av_frame_alloc());
    s.packet.reset(av_packet_alloc());
    if (!s.soundFrame || !s.packet) throw std::bad_alloc();
    s.soundFrame->format = s.sound->sample_fmt;
    s.soundFrame->sample_rate = pc::kSoundRate;
    s.soundFrame->nb_samples = s.soundFrameSize;
    av_channel_layout_copy(&s.soundFrame->ch_layout, &s.sound->ch_layout);
    if (av_frame_get_buffer(s.soundFrame.get(), 0) < 0) throw std::bad_alloc();

    if (!s.matroska && !canSeekIn(path))
        return failed(
            "cannot write " + path +
            ": an .mp4 video needs a file it can seek in, not a pipe, FIFO or terminal (an .mkv video does not)");
    if ((got = avio_open(&s.format->pb, url.c_str(), AVIO_FLAG_WRITE)) < 0)
        return failed("cannot write " + path + ": " + ffmpegError(got));
    AVDictionary* options = nullptr;
    if (!s.matroska) av_dict_set(&options, "movflags", "+faststart", 0);
    got = avformat_write_header(s.format.get(), &options);
    av_dict_free(&options);
    if (got < 0) return failed("cannot write " + path + ": " + ffmpegError(got));
    s.headerWritten = true;
    s.fileBytes = avio_tell(s.format->pb);
    if (struct rlimit limit{}; getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
        s.fileLimit = int64_t(std::min<rlim_t>(limit.rlim_cur, INT64_MAX));
    try {
        s.encoder = std::thread([&s] { s.encodeJobs(); });
    } catch (const std::system_error& e) {
        return failed("cannot start the video's encoding thread: " + e.code().message());
    }
    return true;
}

bool FfmpegVideoWriter::addPicture(const pc::Picture& p, std::string& error)
{
    State& s = *state_;
    error = s.failed();
    if (!error.empty() || !s.headerWritten || s.finished) {
        if (error.empty()) error = "the video is not open";
        return false;
    }
    const bool same = s.haveLast && p.width == s.last.width && p.height == s.last.height &&
                      std::memcmp(p.border, s.last.border, 3) == 0 && p.rgb == s.last.rgb;
    ++s.pictures;
    // A picture like the one before is already in a frame.
    if (same) {
        s.push({State::Job::Kind::Repeat, nullptr, 0, {}});
        return true;
    }
    if (p.width <= 0 || p.height <= 0 || p.rgb.size() != size_t(p.width) * size_t(p.height) * 3) {
        s.fail("a display picture of an impossible size");
        error = s.failed();
        return false;
    }
    AVFrame* frame = nullptr;
    {
        std::unique_lock<std::mutex> guard(s.lock);
        s.frameFreed.wait(guard, [&] { return !s.freeFrames.empty(); });
        frame = s.freeFrames.back();
        s.freeFrames.pop_back();
    }
    if (!s.render(p, frame)) {
        s.release(frame);
        error = s.failed();
        return false;
    }
    s.push({State::Job::Kind::Picture, frame, 0, {}});
    s.last = p;
    s.haveLast = true;
    return true;
}

bool FfmpegVideoWriter::addSound(int64_t firstFrame, std::span<const int16_t> samples, std::string& error)
{
    State& s = *state_;
    error = s.failed();
    if (!error.empty() || !s.headerWritten || s.finished) {
        if (error.empty()) error = "the video is not open";
        return false;
    }
    if (s.soundEnded) return true;
    State::Job job{State::Job::Kind::Sound, nullptr, firstFrame, {}};
    {
        std::lock_guard<std::mutex> guard(s.lock);
        if (!s.spareSound.empty()) {
            job.sound = std::move(s.spareSound.back());
            s.spareSound.pop_back();
        }
    }
    job.sound.assign(samples.begin(), samples.end());
    s.push(std::move(job));
    return true;
}

void FfmpegVideoWriter::endSound()
{
    State& s = *state_;
    if (s.soundEnded || !s.headerWritten || s.finished) return;
    s.soundEnded = true;
    s.push({State::Job::Kind::EndSound, nullptr, 0, {}});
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

bool FfmpegVideoWriter::finish(std::string& error)
{
    State& s = *state_;
    if (!s.headerWritten || s.finished) {
        error = s.failed();
        if (error.empty()) error = "the video is not open";
        return false;
    }
    s.finished = true;
    s.push({});
    s.encoder.join();
    // A recording stopped short of the file-size limit is closed all the same, as far as it got.
    bool closing = s.failed().empty() || s.closable;

    endChapter();
    if (closing && s.matroska) {
        for (const State::Chapter& c : s.chapters) {
            const int64_t end = std::min(c.end, s.encodedPictures);
            if (end <= c.start) continue;
            auto* chapter = static_cast<AVChapter*>(av_mallocz(sizeof(AVChapter)));
            auto* grown = static_cast<AVChapter**>(
                av_realloc_array(s.format->chapters, s.format->nb_chapters + 1, sizeof(AVChapter*)));
            if (!chapter || !grown) {
                av_free(chapter);
                if (grown) s.format->chapters = grown;
                closing = s.fail("out of memory", ENOMEM);
                break;
            }
            s.format->chapters = grown;
            chapter->id = int64_t(s.format->nb_chapters) + 1;
            chapter->time_base = kFrameDuration;
            chapter->start = c.start;
            chapter->end = end;
            av_dict_set(&chapter->metadata, "title", c.title.c_str(), 0);
            s.format->chapters[s.format->nb_chapters++] = chapter;
        }
    }
    if (closing) {
        const int wrote = av_write_trailer(s.format.get());
        if (wrote < 0) closing = s.fail("cannot write " + s.name + ": " + ffmpegError(wrote), errnoOf(wrote));
    }
    if (closing) {
        const int closed = avio_closep(&s.format->pb);
        if (closed < 0) s.fail("cannot write " + s.name + ": " + ffmpegError(closed), errnoOf(closed));
    }
    error = s.failed();
    return error.empty();
}

int FfmpegVideoWriter::failedErrno() const
{
    std::lock_guard<std::mutex> guard(state_->lock);
    return state_->failureErrno;
}

}  // namespace host

extern "C" VEXALINE_VIDEO_ENTRY host::VideoEncoder* vexalineMakeVideoEncoder() { return new host::FfmpegVideoWriter; }
