// vexaline: the show in a window with sound.
#include <SDL.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "host/common/drive_root.h"
#include "host/common/program.h"
#include "host/common/version.h"
#include "pc/machine.h"
#include "window_host.h"

namespace {

constexpr const char* kUsage =
    "usage: vexaline [--help | --version]\n"
    "Plays the show in a window with sound. Alt+Enter or F11 toggles full screen, F12 saves the\n"
    "picture on the screen as the next free vexaline-NNNN.png in the working folder, other keys\n"
    "go to the show; closing the window ends it. After the show its last text screen stays until\n"
    "a key is pressed.\n"
    "vexaline-capture runs the show without a display.\n"
    "The exit status is the show's; 2 for a bad command line, 71 when memory ran out.\n"
    "\n";

}  // namespace

int play(int argc, char** argv)
{
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
        std::fputs(kUsage, stdout);
        std::fputs(host::dataFolderHelp().c_str(), stdout);
        return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("vexaline %s\n", host::kVersion);
        return 0;
    }
    if (argc > 1) {
        std::fprintf(stderr, "vexaline: unknown argument '%s'; it takes only --help or --version\n", argv[1]);
        return 2;
    }
    pc::MachineConfig config;
    std::string why;
    const auto root = host::findDriveRoot(why);
    if (!root) {
        std::fprintf(stderr, "vexaline: %s\n", why.c_str());
        return 2;
    }
    config.driveRoot = *root;
    SDL_SetMainReady();
    const host::SdlLibrary sdl;
    host::WindowHost window;
    std::string error;
    if (!window.open(error)) {
        std::fprintf(stderr, "vexaline: cannot open a window (%s); vexaline-capture runs the show without a display\n",
                     error.c_str());
        return 1;
    }
    host::SdlSoundCard card;
    if (card.isOpen()) {
        config.soundCards = {&card};
        window.followSound(&card);
    }
    config.textFont = host::loadConsoleFont();
    pc::Machine machine(window, config);
    const int status = host::runShow(machine, "vexaline");
    // The show names only the first file it misses; where it was looked for is ours to say.
    if (!host::holdsData(*root)) std::fprintf(stderr, "vexaline: %s\n", host::noDataFolderLine(*root).c_str());
    window.holdLastScreen(machine);
    return status;
}

int main(int argc, char** argv)
{
    // A picture saved under a file-size limit fails like one on a full disk, instead of the
    // signal ending the show.
    std::signal(SIGXFSZ, SIG_IGN);
    try {
        return play(argc, argv);
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "vexaline: %s\n", host::kOutOfMemory);
        return host::kStatusOutOfMemory;
    }
}
