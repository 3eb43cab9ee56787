// The show's fixed order of scenes and the glue between them: mode switches and black-outs.
// The scenes pace and end themselves; only the logo is timed by the frame clock.
#include <string_view>

#include "assets/scene_assets.h"
#include "effects/blobs.h"
#include "effects/credits.h"
#include "effects/dragon.h"
#include "effects/intro.h"
#include "effects/logo.h"
#include "effects/plasma.h"
#include "effects/wormhole.h"
#include "pc/bus.h"
#include "render3d/spline_flight.h"
#include "show.h"

namespace show {

namespace {

template <class Scene>
void playScene(std::string_view name, Scene&& scene)
{
    pc::announceScene(name);
    scene();
    pc::announceScene("");
}

void splineFlight(std::string_view name, const char* objectFile, const char* textureBase, const char* pathFile)
{
    playScene(name, [&] {
        assets::loadSceneAssets(objectFile, textureBase, pathFile);
        render3d::playSplineFlight();
        assets::freeSceneAssets();
    });
}

}  // namespace

void runTimeline()
{
    display::setVideoMode(0x13);
    display::setVideoMode(0x03);  // clears the start-up text
    playScene("intro", [] {
        effects::showIntroPicture();
        // No frame loop: the picture stays up for as long as the tables take.
        effects::buildTunnelTables();
        effects::releaseIntroPicture();
    });
    playScene("logo", effects::runLogo);
    display::blankPalette();
    splineFlight("spline1", "data\\blob2.x", "data\\envmap", "data\\spline3.spl");
    display::blankPalette();
    playScene("wormhole", effects::runWormhole);
    playScene("credits", effects::runCredits);
    splineFlight("spline2", "data\\spikboll.x", "data\\flare", "data\\spline4.spl");
    playScene("plasma", effects::runPlasma);
    // faithful: no black-out here; the next palette lands while the last plasma frame is up.
    splineFlight("spline3", "data\\orri.x", "data\\colblob", "data\\spline1.spl");
    playScene("blobs", effects::runTwinBlobs);
    playScene("dragon", effects::runDragon);
    splineFlight("spline4", "data\\boll.x", "data\\fractal", "data\\spline2.spl");
}

}  // namespace show
