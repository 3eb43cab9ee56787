#pragma once
// The show in a web page: pictures go to the page's canvas, keys come from the page, and
// virtual time is held to the wall clock by giving the browser back its main thread until its
// next frame callback. The show's code runs unchanged: the wait inside pace() suspends the
// whole call stack and resumes it on the next refresh.
#include <cstdint>
#include <string>
#include <vector>

#include "host/window/frame_queue.h"
#include "pc/host.h"
#include "pc/keyboard.h"
#include "pc/picture.h"

namespace host {

struct WebRun {
    // Run without the wall clock up to this display frame first (0: from the start).
    int64_t fastForwardTo = 0;
    // Show this display frame and end the show there (0: play to the end).
    int64_t stopAt = 0;
};

class WebHost : public pc::Host {
public:
    explicit WebHost(WebRun run) : run_(run) {}

    void scanOut(pc::Machine& machine, int64_t frame, pc::Time at) override;
    bool pace(pc::Machine& machine, pc::Time now) override;
    void console(pc::Stream stream, std::string_view text) override;

    // A key from the page; it reaches the show when the show next runs.
    void press(pc::Key key);

    // After the show: what is still queued is shown at its time, the last picture stays, and a
    // run that did not reach the end says why in one line.
    void finish(pc::Machine& machine, int status);

private:
    double wallFor(pc::Time t) const;  // milliseconds on the page's clock
    void startClock(pc::Time now);
    // Shows the newest queued picture that is due at `wall`, dropping older due ones.
    void showDue(double wall);
    void present(const pc::Picture& picture);

    WebRun run_;
    FrameQueue queue_{8};
    pc::Picture next_, shown_;
    bool haveShown_ = false;
    std::vector<uint8_t> rgba_;

    bool clockStarted_ = false;
    double wallStart_ = 0;
    pc::Time virtualStart_ = 0;
    pc::Time latest_ = 0;

    std::vector<pc::Key> keys_;  // pressed while the show was suspended
    std::string scene_;
    bool reachedLastScene_ = false;
};

}  // namespace host
