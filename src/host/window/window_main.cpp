// vexaline: the show in a window with sound.
#include <SDL.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <string_view>

#include "host/common/drive_root.h"
#include "host/common/machine_setup.h"
#include "host/common/program.h"
#include "host/common/show_runner.h"
#include "host/common/version.h"
#include "host/platform/platform.h"
#include "host/sdl/sdl_owners.h"
#include "host/sdl/sdl_sound_card.h"
#include "pc/machine.h"
#include "window_host.h"

namespace {

constexpr const char* kUsage =
    "usage: vexaline [--help | --version]\n"
    "Plays the show in a window with sound. Alt+Enter or F11 toggles full screen, F12 saves the\n"
    "picture on the screen as the next free vexaline-NNNN.png in the working folder.\n"
    "Pause (or Ctrl+P) pauses and resumes picture and sound; while paused, the period key (.)\n"
    "steps one display frame. Page Down and Page Up go to the start of the next and the\n"
    "previous chapter, Home starts the show again; the chapter's name shows for a second. The\n"
    "show from there is exactly what it is in a run from the start. Other keys go to the show;\n"
    "closing the window ends it. After the show its last text screen stays until a key is\n"
    "pressed; Home there plays it again, Page Up its last chapter.\n"
    "vexaline-capture runs the show without a display.\n"
    "The exit status is the show's; 2 for a bad command line, 71 when memory ran out.\n"
    "\n";

constexpr const char* kProgram = "vexaline";

// A bad command line, or a text asked for that cannot be written.
constexpr int kStatusBadRequest = 2;

// The help or the version on standard output; a text that cannot be written all is a failure,
// said on standard error, as for any output the program was asked for.
int printText(const std::string& text)
{
    if (std::fputs(text.c_str(), stdout) < 0 || std::fflush(stdout) != 0) {
        const int number = errno;
        std::fprintf(stderr, "vexaline: cannot write standard output: %s\n", std::strerror(number));
        return number == EPIPE ? 128 + platform::kBrokenPipeEvent : kStatusBadRequest;
    }
    return 0;
}

int play(int argc, char** argv)
{
    if (argc > 1) {
        const std::string_view first = argv[1];
        const bool known = first == "--help" || first == "--version";
        if (known && argc == 2)
            return printText(first == "--help" ? std::string(kUsage) + host::dataFolderHelp()
                                               : std::string("vexaline ") + host::kVersion + "\n");
        if (known)
            std::fprintf(stderr,
                         "vexaline: unexpected argument '%s' after %s; it takes only --help or --version, alone\n",
                         argv[2], argv[1]);
        else
            std::fprintf(stderr, "vexaline: unknown argument '%s'; it takes only --help or --version\n", argv[1]);
        return kStatusBadRequest;
    }
    std::string why;
    auto config = host::findMachineConfig(why);
    if (!config) {
        platform::showFailure(kProgram, why);
        return 2;
    }
    SDL_SetMainReady();
    const host::SdlLibrary sdl;
    host::WindowHost window;
    if (!window.open(why)) {
        platform::showFailure(kProgram,
                              "cannot open a window (" + why + "); vexaline-capture runs the show without a display");
        return 1;
    }
    host::SdlSoundCard card;
    if (card.isOpen()) {
        config->soundCards = {&card};
        window.followSound(&card);
    }
    window.setFont(config->textFont);
    // The data is looked for once, before the last screen is held: a seek or a replay finds the
    // same.
    host::ShowRunner runner(window, *config, "vexaline");
    bool said = false;
    window.onEnded = [&] {
        if (said) return;
        said = true;
        if (const std::string line = host::missingDataLine(*config); !line.empty())
            platform::showFailure(kProgram, line);
    };
    return runner.run();
}

}  // namespace

int main(int argc, char** argv)
{
    // Its lines go where the user who started it can see them, if anywhere.
    platform::attachParentConsole();
    host::ensureStandardStreams();
    // A picture saved under a file-size limit fails like one on a full disk, instead of ending
    // the show.
    platform::failWritesAtFileSizeLimit();
    try {
        return play(argc, argv);
    } catch (const std::bad_alloc&) {
        platform::showFailure(kProgram, host::kOutOfMemory);
        return host::kStatusOutOfMemory;
    }
}
