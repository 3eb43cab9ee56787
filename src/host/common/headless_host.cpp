/*
 * Collects console text and feeds scripted key presses to the machine as frames are scanned out.
 */
#include "headless_host.h"

#include <cstdio>

#include "pc/machine.h"

namespace host {

void HeadlessHost::scanOut(pc::Machine& machine, int64_t frame, pc::Time at)
{
    if (onFrame) onFrame(machine, frame, at);
    // Using <= also delivers keys scripted for frames already past; those sharing a frame go in
    // insertion order.
    while (!script_.empty() && script_.begin()->first <= frame) {
        machine.keyboard().press(script_.begin()->second);
        script_.erase(script_.begin());
    }
}

void HeadlessHost::console(pc::Stream stream, std::string_view text)
{
    (stream == pc::Stream::Out ? out : err).append(text);
    if (forwardConsole) {
        std::FILE* f = stream == pc::Stream::Out ? stdout : stderr;
        std::fwrite(text.data(), 1, text.size(), f);
        std::fflush(f);
    }
}

}  // namespace host
