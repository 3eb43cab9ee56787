#pragma once
// A host with no window and no clock of its own: it never waits, and key presses come from
// a script of display frames.
#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include "pc/keyboard.h"
#include "show_runner.h"

namespace host {

class HeadlessHost : public SeekableHost {
public:
    // The key is pressed just after display frame `frame` has been scanned out.
    void pressAt(int64_t frame, pc::Key key) { script_.emplace(frame, key); }
    std::function<void(pc::Machine&, int64_t frame, pc::Time at)> onFrame;
    // Console text goes to this process's standard streams; it is kept in out/err as well.
    bool forwardConsole = true;
    std::string out, err;

    void scanOut(pc::Machine& machine, int64_t frame, pc::Time at) override;
    bool canSupplyKeys() const override { return !script_.empty(); }
    void console(pc::Stream stream, std::string_view text) override;

private:
    std::multimap<int64_t, pc::Key> script_;
};

}  // namespace host
