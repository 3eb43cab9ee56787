#include "xm_player.h"

#include <xmp.h>

#include <cerrno>
#include <cstdio>

namespace music {

LoadResult loadXmFile(const std::string& hostPath, XmModule& module)
{
    std::FILE* f = std::fopen(hostPath.c_str(), "rb");
    if (!f) return LoadResult::OpenFailed;
    std::vector<uint8_t> bytes;
    uint8_t chunk[65536];
    size_t got = 0;
    while ((got = std::fread(chunk, 1, sizeof chunk, f)) > 0) {
        if (bytes.size() + got > (64u << 20)) {  // no module of the period comes near this
            std::fclose(f);
            return LoadResult::OutOfMemory;
        }
        bytes.insert(bytes.end(), chunk, chunk + got);
    }
    const bool failed = std::ferror(f) != 0;
    std::fclose(f);
    if (failed) return LoadResult::ReadFailed;  // e.g. a directory where the file should be

    auto scan = scanAndStripSyncMarks(bytes);
    if (!scan) return LoadResult::Invalid;
    // The player must accept it too before it counts as a module.
    xmp_context probe = xmp_create_context();
    const int loaded = xmp_load_module_from_memory(probe, bytes.data(), long(bytes.size()));
    if (loaded == 0) xmp_release_module(probe);
    xmp_free_context(probe);
    if (loaded != 0) return LoadResult::Invalid;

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
    xmp_context ctx = xmp_create_context();
    if (xmp_load_module_from_memory(ctx, module_.playable.data(), long(module_.playable.size())) != 0) {
        xmp_free_context(ctx);
        return false;
    }
    if (xmp_start_player(ctx, pc::kSoundRate, 0) != 0) {
        xmp_release_module(ctx);
        xmp_free_context(ctx);
        return false;
    }
    context_ = ctx;
    playing_ = true;
    start_ = machine_.now();
    samplesPlayed_ = 0;
    machine_.attach(this);
    return true;
}

void XmPlayer::stop()
{
    if (!context_) return;
    machine_.detach(this);
    auto ctx = static_cast<xmp_context>(context_);
    xmp_end_player(ctx);
    xmp_release_module(ctx);
    xmp_free_context(ctx);
    context_ = nullptr;
    playing_ = false;
    card_.stop();
}

pc::Time XmPlayer::nextEvent() const
{
    return playing_ ? pc::sampleTime(start_, samplesPlayed_, pc::kSoundRate) : -1;
}

void XmPlayer::onEvent(pc::Time at)
{
    auto ctx = static_cast<xmp_context>(context_);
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
