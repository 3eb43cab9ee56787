// The show in a web page. The page starts it after the first click or key (browsers allow
// sound only after one) and passes its query parameters on as arguments:
//   --fast-forward-to N   run without the wall clock up to display frame N, then play
//   --stop-at N           run without the wall clock to display frame N, show it and stop
#include <emscripten.h>

#include <cstdlib>
#include <cstring>

#include "host/common/machine_setup.h"
#include "host/common/program.h"
#include "pc/machine.h"
#include "web_host.h"

namespace {
host::WebHost* activeHost = nullptr;
}

// A key press from the page: scan code and character as the PC keyboard would give them.
extern "C" EMSCRIPTEN_KEEPALIVE void vexalinePressKey(int scan, int ascii)
{
    if (activeHost) activeHost->press(pc::Key{uint8_t(scan), uint8_t(ascii)});
}

int main(int argc, char** argv)
{
    host::WebRun run;
    for (int i = 1; i + 1 < argc; i += 2) {
        const long long value = std::atoll(argv[i + 1]);
        if (std::strcmp(argv[i], "--fast-forward-to") == 0) run.fastForwardTo = value;
        if (std::strcmp(argv[i], "--stop-at") == 0) run.stopAt = value;
    }
    host::WebHost web(run);
    // The click or key that started the show is one task; the show's start-up is another.
    web.breathe();
    pc::MachineConfig config = host::machineConfig("/");  // where the page's data package puts data/
    if (web.soundCard().isOpen()) config.soundCards = {&web.soundCard()};
    activeHost = &web;
    int status = 0;
    {
        pc::Machine machine(web, config);
        status = host::runShow(machine, "vexaline");
        web.finish(machine, status);
    }
    activeHost = nullptr;
    return status;
}
