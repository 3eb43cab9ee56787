#include "xm_player.h"

#include <xmp.h>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <utility>
#include <vector>

namespace music {

// A libxmp context with the module loaded into it and its player, each released in turn.
struct XmpSession {
    xmp_context context = xmp_create_context();
    bool loaded = false;
    bool started = false;

    XmpSession() = default;
    XmpSession(const XmpSession&) = delete;
    XmpSession& operator=(const XmpSession&) = delete;
    ~XmpSession()
    {
        if (started) xmp_end_player(context);
        if (loaded) xmp_release_module(context);
        xmp_free_context(context);
    }
    bool load(const std::vector<uint8_t>& bytes)
    {
        loaded = xmp_load_module_from_memory(context, bytes.data(), long(bytes.size())) == 0;
        return loaded;
    }
};

namespace {
struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
}  // namespace

LoadResult loadXmFile(const std::string& hostPath, XmModule& module)
{
    const std::unique_ptr<std::FILE, FileCloser> f(std::fopen(hostPath.c_str(), "rb"));
    if (!f) return LoadResult::OpenFailed;
    std::vector<uint8_t> bytes;
    uint8_t chunk[65536];
    size_t got = 0;
    while ((got = std::fread(chunk, 1, sizeof chunk, f.get())) > 0) {
        // No module of the period comes near this.
        if (bytes.size() + got > (64u << 20)) return LoadResult::OutOfMemory;
        bytes.insert(bytes.end(), chunk, chunk + got);
    }
    if (std::ferror(f.get()) != 0) return LoadResult::ReadFailed;  // e.g. a directory where the file should be

    auto scan = scanAndStripSyncMarks(bytes);
    if (!scan) return LoadResult::Invalid;
    // The player must accept it too before it counts as a module.
    if (!XmpSession().load(bytes)) return LoadResult::Invalid;

    module.scan = std::move(*scan);
    module.playable = std::move(bytes);
    return LoadResult::Ok;
}

XmPlayer::XmPlayer(pc::Machine& machine, pc::SoundCard& card, const XmModule& module)
    : machine_(machine), card_(card), module_(module)
{
    for (const SyncMark& m : module.scan.marks) marks_.emplace(std::make_pair(m.pattern, m.row), m.param);
}

XmPlayer::~XmPlayer() { stop(); }

bool XmPlayer::start()
{
    stop();
    auto session = std::make_unique<XmpSession>();
    if (!session->load(module_.playable)) return false;
    session->started = xmp_start_player(session->context, pc::kSoundRate, 0) == 0;
    if (!session->started) return false;
    session_ = std::move(session);
    playing_ = true;
    start_ = machine_.now();
    samplesPlayed_ = 0;
    machine_.attach(this);
    return true;
}

void XmPlayer::stop()
{
    if (!session_) return;
    machine_.detach(this);
    session_.reset();
    playing_ = false;
    card_.stop();
}

pc::Time XmPlayer::nextEvent() const
{
    return playing_ ? pc::sampleTime(start_, samplesPlayed_, pc::kSoundRate) : -1;
}

void XmPlayer::onEvent(pc::Time at)
{
    const xmp_context ctx = session_->context;
    // At the end of the song the player carries on from the restart position by itself.
    if (xmp_play_frame(ctx) != 0) {
        playing_ = false;
        return;
    }
    xmp_frame_info info;
    xmp_get_frame_info(ctx, &info);
    if (info.frame == 0 && sync_) {
        auto [first, last] = marks_.equal_range({info.pattern, info.row});
        for (auto it = first; it != last; ++it) sync_(it->second, uint32_t(info.pos), uint32_t(info.row));
    }
    const size_t frames = size_t(info.buffer_size) / 4;
    card_.play(at, {static_cast<const int16_t*>(info.buffer), 2 * frames});
    samplesPlayed_ += int64_t(frames);
    if (frames == 0) playing_ = false;
}

}  // namespace music
