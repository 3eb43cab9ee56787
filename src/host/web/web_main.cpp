// The show in a web page. The page starts it after the first click or key (browsers allow
// sound only after one) and passes its query parameters on as arguments:
//   --fast-forward-to N   run without the wall clock up to display frame N, then play
//   --stop-at N           run without the wall clock to display frame N, show it and stop
//   --paused 1            hold the first picture shown until the page lets it go on
#include <emscripten.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "host/common/machine_setup.h"
#include "host/common/program.h"
#include "pc/machine.h"
#include "pc/time.h"
#include "show/scenes.h"
#include "web_host.h"

namespace {
host::WebHost* activeHost = nullptr;
}

// A key press from the page: scan code and character as the PC keyboard would give them.
extern "C" EMSCRIPTEN_KEEPALIVE void vexalinePressKey(int scan, int ascii)
{
    if (activeHost) activeHost->press(pc::Key{uint8_t(scan), uint8_t(ascii)});
}

// Pause and resume (the page holds the sound meanwhile), and one display frame on while paused.
extern "C" EMSCRIPTEN_KEEPALIVE void vexalineSetPaused(int paused)
{
    if (activeHost) activeHost->setPaused(paused != 0);
}

extern "C" EMSCRIPTEN_KEEPALIVE void vexalineStep()
{
    if (activeHost) activeHost->step();
}

// What the page's player needs to know of the show before it runs, as JSON: the display
// frame's length and the scenes' trace names and chapter titles, in the show's order. Where
// each scene first shows comes from the whole-show trace, which the build writes into the page.
extern "C" EMSCRIPTEN_KEEPALIVE const char* vexalineShowFacts()
{
    static std::string facts;
    if (facts.empty()) {
        const auto quoted = [](std::string_view text) {
            std::string out = "\"";
            for (char c : text) {
                if (c == '"' || c == '\\') out += '\\';
                out += c;
            }
            return out + '"';
        };
        facts = "{\"framePeriod\":" + std::to_string(pc::kFramePeriod) +
                ",\"dotClockHz\":" + std::to_string(pc::kDotClockHz) + ",\"scenes\":[";
        for (const show::Scene& scene : show::scenes()) {
            if (facts.back() != '[') facts += ',';
            facts += "[" + quoted(scene.id) + "," + quoted(scene.title) + "]";
        }
        facts += "]}";
    }
    return facts.c_str();
}

int main(int argc, char** argv)
{
    host::WebRun run;
    for (int i = 1; i + 1 < argc; i += 2) {
        const long long value = std::atoll(argv[i + 1]);
        if (std::strcmp(argv[i], "--fast-forward-to") == 0) run.fastForwardTo = value;
        if (std::strcmp(argv[i], "--stop-at") == 0) run.stopAt = value;
        if (std::strcmp(argv[i], "--paused") == 0) run.paused = value != 0;
    }
    host::WebHost web(run);
    // From here the page's pause, step and keys reach this run: one pressed while the start-up
    // lets the page breathe below is not lost.
    activeHost = &web;
    // The click or key that started the show is one task; the show's start-up is another.
    web.breathe();
    pc::MachineConfig config = host::machineConfig("/");  // where the page's data package puts data/
    if (web.soundCard().isOpen()) config.soundCards = {&web.soundCard()};
    int status = 0;
    {
        pc::Machine machine(web, config);
        status = host::runShow(machine, "vexaline");
        web.finish(machine, status);
    }
    activeHost = nullptr;
    return status;
}
