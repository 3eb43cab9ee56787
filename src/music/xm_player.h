#pragma once
// Plays an XM module on the machine's clock: one player tick at a time, each mixed at the
// virtual instant it starts and handed to the sound card, so that picture and sound agree
// however fast the host runs. Rows that carried a synchronisation mark raise the sync
// callback at their own start.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "pc/data_file.h"
#include "pc/machine.h"
#include "xm_scan.h"

namespace music {

struct XmModule {
    XmScan scan;
    std::vector<uint8_t> playable;  // the file with its sync marks taken out
};

enum class LoadResult { Ok, ReadFailed, Invalid, TooLarge };
// Reads an open module file whole (at most pc::kMaxFileBytes) and checks that it plays.
LoadResult loadXmFile(const pc::DataFile& file, XmModule& module);

struct XmpSession;  // libxmp's

using SyncHandler = std::function<void(uint32_t value, uint32_t position, uint32_t row)>;

class XmPlayer : public pc::TimedDevice {
public:
    XmPlayer(pc::Machine& machine, pc::SoundCard& card, const XmModule& module);
    ~XmPlayer() override;
    XmPlayer(const XmPlayer&) = delete;
    XmPlayer& operator=(const XmPlayer&) = delete;

    // Returns false when the player refuses the module.
    bool start();
    void stop();
    void setSyncHandler(SyncHandler handler) { sync_ = std::move(handler); }

    pc::Time nextEvent() const override;
    void onEvent(pc::Time at) override;

private:
    pc::Machine& machine_;
    pc::SoundCard& card_;
    const XmModule& module_;
    std::unique_ptr<XmpSession> session_;
    bool playing_ = false;
    pc::Time start_ = 0;
    int64_t samplesPlayed_ = 0;
    // (pattern, row) -> the marks on that row
    std::multimap<std::pair<int, int>, uint8_t> marks_;
    SyncHandler sync_;
};

}  // namespace music
