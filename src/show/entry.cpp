// Start-up and shut-down: the music and timer service is brought up on the device that
// detection finds, the timer is tied to the retrace, the module plays, and after the
// timeline everything is taken down again and the end text is printed.
#include "assets/scene_assets.h"
#include "display/vesa.h"
#include "pc/bus.h"
#include "scenes.h"
#include "show.h"

namespace show {

int32_t framePeriod = 0;
music::Module musicModule = nullptr;
int32_t musicResult = 0;
volatile uint8_t borderState = 0;

namespace {

constexpr char kSyncWarning[] =
    "Warning! Unable to synchronize to display refresh!\n"
    "This can lead to problems in music output and flickering.\n"
    "This usually happens only when running under Windows 95 - please consider\n"
    "running DOS programs in DOS instead.\n"
    "Press Esc to quit or any other key to continue\n";
constexpr uint8_t kEscape = 27;

uint8_t readKeyWithoutEcho()
{
    pc::Regs r;
    r.eax = 0x0800;
    pc::int86(0x21, r);
    return r.al();
}

// The name of the card type, for the "Using" line. A device that reports no card type (the
// silent device) or a type its list does not cover is named by its description instead of
// reading outside the list.
const char* cardTypeName(const music::SoundDevice& device)
{
    if (device.cardType >= 1 && size_t(device.cardType) <= device.cardNames.size())
        return device.cardNames[size_t(device.cardType) - 1].c_str();
    return device.description.c_str();
}

void startUp()
{
    display::counterFrozen = 1;
    music::setDefaults();
    if (!music::detectSoundDevice()) {
        pc::printOut("Sound Config not ok!");
        pc::exitProgram(0);
    }
    display::setVideoMode(0x03);
    musicResult = music::measureFramePeriod(&framePeriod);
    if (musicResult != music::Error::Ok) music::soundErrorExit(musicResult);
    if (!music::canSyncToRetrace()) {
        pc::printOut("%s", kSyncWarning);
        if (readKeyWithoutEcho() == kEscape) {
            pc::printOut("Quit due to escape pressed!");
            pc::exitProgram(0);
        }
    }
    musicResult = music::initSound();
    if (musicResult != music::Error::Ok) music::soundErrorExit(musicResult);
    const music::SoundDevice& device = *music::soundDeviceInUse();
    pc::printOut("Using %s\n%s, using port %X, IRQ %i and DMA %i\n", device.description.c_str(), cardTypeName(device),
                 unsigned(device.port), device.irq, device.dma);
    pc::printOut("Loading music\n");
    musicResult = music::loadModule(kMusicFile, true, nullptr, &musicModule);
    if (musicResult != music::Error::Ok) music::soundErrorExit(musicResult);
    musicResult = music::syncTimerToRetrace(framePeriod, retraceTick, nullptr, nullptr);
    if (musicResult != music::Error::Ok) music::soundErrorExit(musicResult);
    const music::PlayHandle playHandle = music::playModule(musicModule, 0);
    musicResult = music::setSyncCallback(playHandle, musicSyncHandler);
    if (musicResult != music::Error::Ok) music::soundErrorExit(musicResult);
}

void shutDown()
{
    music::stopModule(musicModule);
    musicResult = music::freeModule(musicModule);
    if (musicResult != music::Error::Ok) music::soundErrorExit(musicResult);
    music::closeSound();
    display::setVideoMode(0x03);
    pc::printOut("Thank you for watching Vexaline by Orrimund!\n\n");
    pc::printOut("Released at Quarnfest '97, Tallvik, Sweden\n\n");
    pc::printOut("Code & 3D - Marrow & Quill\n");
    pc::printOut("Music     - Tinder\n");
    pc::printOut("Artwork   - Saltfern\n");
}

}  // namespace

void resetProgramState()
{
    framePeriod = 0;
    musicModule = nullptr;
    musicResult = 0;
    borderState = 0;
    music::resetService();
    display::resetFrameState();
    display::resetVesaState();
    assets::resetSceneAssetsState();
    for (const Scene& scene : scenes())
        if (scene.reset) scene.reset();
}

int showMain()
{
    startUp();
    runTimeline();
    shutDown();
    return 0;
}

}  // namespace show
