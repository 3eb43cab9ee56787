// vexaline: the show in a window with sound. Started from a folder holding data/.
#include <SDL.h>

#include <cstdio>
#include <string>

#include "pc/machine.h"
#include "program.h"
#include "window_host.h"

int main(int argc, char**)
{
    if (argc > 1) {
        std::fprintf(stderr, "vexaline takes no arguments; vexaline-capture --help lists the recording options\n");
        return 2;
    }
    // Tells SDL that this main does its own start-up, without which SDL's initialisation may
    // refuse to run.
    SDL_SetMainReady();
    host::WindowHost window;
    std::string error;
    if (!window.open(error)) {
        std::fprintf(stderr, "vexaline: cannot open a window (%s); vexaline-capture runs the show without a display\n",
                     error.c_str());
        return 1;
    }
    // Declared before the machine so that it outlives it: the configuration holds only the card's
    // address.
    host::SdlSoundCard card;
    pc::MachineConfig config;
    // A card that did not open is left out of the list, and the show still runs.
    if (card.isOpen()) config.soundCards = {&card};
    config.textFont = host::loadConsoleFont();
    pc::Machine machine(window, config);
    const int status = host::runShow(machine, "vexaline");
    SDL_Quit();
    return status;
}
