#include "xm_player.h"

#include <xmp.h>

#include <memory>
#include <utility>
#include <vector>

#include "pc/bus.h"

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
        // Loading takes a while, in one go: the host may let the world outside run first.
        pc::stillWorking();
        loaded = xmp_load_module_from_memory(context, bytes.data(), long(bytes.size())) == 0;
        pc::stillWorking();
        return loaded;
    }
};

LoadResult loadXmFile(const pc::DataFile& file, XmModule& module)
{
    std::vector<uint8_t> bytes;
    // No module of the period comes near this.
    switch (pc::readWholeFile(file, pc::kMaxFileBytes, bytes)) {
    case pc::WholeFile::Read: break;
    case pc::WholeFile::TooLarge: return LoadResult::TooLarge;
    case pc::WholeFile::ReadFailed: return LoadResult::ReadFailed;
    }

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
    // At volume 0 the player skips the mixing but plays rows, ticks and sample counts as ever.
    if (card_.discardsSamples()) xmp_set_player(session->context, XMP_PLAYER_VOLUME, 0);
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

pc::Time XmPlayer::nextEvent() const { return playing_ ? pc::sampleTime(start_, samplesPlayed_, pc::kSoundRate) : -1; }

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
