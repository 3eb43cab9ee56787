#pragma once
// The show in a web page: pictures go to the page's canvas, keys come from the page, and the
// sound goes to an audio thread of the page's own (web/sound.js). Virtual time runs a lead
// ahead of what the listener hears, the pictures are shown when their sound is heard, and in
// between the browser gets its main thread back until its next frame callback. The show's code
// runs unchanged: the wait inside pace() suspends the whole call stack and resumes it later.
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "host/common/frame_queue.h"
#include "pc/host.h"
#include "pc/keyboard.h"
#include "pc/picture.h"
#include "pc/sound_card.h"

namespace host {

// How far virtual time runs ahead of what is heard and seen. More than the window's: a
// browser's main thread is also held up by its own work (collecting garbage, laying out the
// page, other tabs), and the sound must outlast all of that.
inline constexpr std::chrono::milliseconds kPageSoundLead{200};

// Frames waiting for their moment: all of the lead's at 70 a second, and a few to spare for a
// late refresh. A frame pushed out before its moment is never shown.
inline constexpr size_t kPageFramesWaiting = 24;

struct WebRun {
    // Run without the wall clock up to this display frame first (0: from the start).
    int64_t fastForwardTo = 0;
    // Show this display frame and end the show there (0: play to the end).
    int64_t stopAt = 0;
    // Start paused: the first picture shown stays until the page lets the show go on.
    bool paused = false;
};

// The page's audio output as the machine's sound card. Samples reach the page's audio thread
// at once, each block with the moment it is due, so that what is heard can be mapped back to
// virtual time.
class WebSoundCard : public pc::SoundCard {
public:
    // Asks the page for an output; isOpen() says whether there is one.
    WebSoundCard();
    bool isOpen() const { return open_; }
    const pc::SoundCardInfo& info() const override { return info_; }
    void play(pc::Time at, std::span<const int16_t> samples) override;

    // Samples before `from` are never played (those of a run that skips ahead); none are
    // until this is called.
    void acceptFrom(pc::Time from);
    // The page clock's milliseconds at which virtual time `at` should be heard.
    void dueAt(std::function<double(pc::Time at)> due) { due_ = std::move(due); }
    // Where in virtual time the listener is now; false while no sound is heard (none was
    // handed over, or the page has played all it had).
    bool heard(pc::Time& at) const;
    // The output plays (or there is none to wait for).
    bool ready() const;
    // Everything handed over has been heard.
    bool drained() const;

private:
    struct Block {
        double first = 0;  // the page's number of its first stereo frame
        pc::Time at = 0;
    };

    bool open_ = false;
    bool accepting_ = false;
    pc::Time acceptFrom_ = 0;
    double handed_ = 0;         // stereo frames handed to the page
    std::deque<Block> blocks_;  // the recent blocks, to map what is heard to virtual time
    std::function<double(pc::Time)> due_;
    pc::SoundCardInfo info_;
};

class WebHost : public pc::Host {
public:
    explicit WebHost(WebRun run);

    WebSoundCard& soundCard() { return sound_; }
    // Lets the browser run when the show has kept the main thread for a while (at once, the
    // first time).
    void breathe();

    void scanOut(pc::Machine& machine, int64_t frame, pc::Time at) override;
    bool pace(pc::Machine& machine, pc::Time now) override;
    // Not the pictures far before the frame the run goes to without the clock.
    bool willBeSeen(pc::Machine& machine, int64_t frame) override;
    void working(pc::Machine& machine) override;
    void console(pc::Stream stream, std::string_view text) override;

    // A key from the page; it reaches the show when the show next runs.
    void press(pc::Key key);
    // Holds the picture where it is (the page holds the sound), or lets it go on from there.
    void setPaused(bool paused) { paused_ = paused; }
    // While paused: the next display frame.
    void step() { ++steps_; }

    // After the show: what is still queued is shown at its time and heard to its end, the last
    // picture stays, and a run that did not reach the end says why in one line.
    void finish(pc::Machine& machine, int status);

private:
    double wallFor(pc::Time t) const;  // milliseconds on the page's clock
    // Where the picture should be at `wall`: what is heard, or the wall clock when nothing is.
    pc::Time presentAt(double wall);
    // Where the picture should be at `wall`, the pause and its steps taken into account.
    pc::Time seenAt(double wall);
    void startClock(pc::Time now);
    // Shows the newest queued picture that is due at virtual time `at`, dropping older ones.
    void showDue(pc::Time at);
    void present(const pc::Picture& picture, int64_t frame);

    WebRun run_;
    WebSoundCard sound_;
    FrameQueue queue_{kPageFramesWaiting};
    pc::Picture next_, shown_;
    bool haveShown_ = false;
    // One picture a refresh: one drawn over another before the refresh is never seen.
    bool drawnThisRefresh_ = false;
    std::vector<uint8_t> rgba_;

    // Virtual time `virtualStart_` is seen at the page's clock `wallStart_` (milliseconds), and
    // time runs on at the wall clock's rate; while sound is heard, its position moves the pair.
    bool clockStarted_ = false;
    double wallStart_ = 0;
    pc::Time virtualStart_ = 0;
    pc::Time latest_ = 0;
    pc::Time lastSeen_ = 0;
    pc::Time shownAt_ = 0;  // the moment of the picture on the canvas

    // While paused, virtual time stands at `heldAt_` (the picture's moment, moved on a frame a
    // step); on going on, the clock starts again from there.
    bool paused_ = false;
    bool holding_ = false;
    int steps_ = 0;
    pc::Time heldAt_ = 0;

    double ranSince_ = 0;  // when the show last took the main thread back

    std::vector<pc::Key> keys_;  // pressed while the show was suspended
    std::string scene_;
    bool reachedLastScene_ = false;
};

}  // namespace host
