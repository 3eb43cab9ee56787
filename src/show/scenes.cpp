/*
 * Holds the fixed table of scenes and answers questions about it. Each entry pairs a scene's data
 * with plain function pointers for playing and resetting, so the timeline can run the table
 * without knowing any effect. The functions at the top adapt the effects and the spline flights to
 * that one play signature. Lookups and file lists are worked out from the same table, so a scene
 * added there reaches them as well.
 */
#include "show/scenes.h"

#include <algorithm>

#include "assets/scene_assets.h"
#include "effects/blobs.h"
#include "effects/credits.h"
#include "effects/dragon.h"
#include "effects/intro.h"
#include "effects/logo.h"
#include "effects/plasma.h"
#include "effects/wormhole.h"
#include "render3d/spline_flight.h"
#include "show/show.h"

namespace show {

namespace {

// The order carries the timing: building the tables before showing the picture would leave nothing
// to hold it on screen.
void playIntro(const Scene&)
{
    effects::showIntroPicture();
    // No frame loop: the picture stays up for as long as the tables take.
    effects::buildTunnelTables();
    effects::releaseIntroPicture();
}

void playFlight(const Scene& scene)
{
    // The flight itself takes no arguments, so its object, texture and path must be loaded first.
    // The accessors use at(), which throws if a flight's entry lists fewer than three files.
    assets::loadSceneAssets(flightObject(scene), flightTexture(scene), flightPath(scene));
    render3d::playSplineFlight();
    assets::freeSceneAssets();
}

// The effect is a template argument, so each instantiation is an ordinary function whose address
// fits Scene::play, with no captured state.
template <void (*run)()>
void playEffect(const Scene&)
{
    run();
}

const std::vector<Scene>& table()
{
    // Built on the first call and never changed, so spans and pointers into it stay valid between
    // calls. The four flights share one reset, which a full program reset therefore calls four
    // times.
    static const std::vector<Scene> kScenes = {
        {.id = "intro",
         .title = "Intro",
         .files = {effects::kIntroPictureFile},
         .play = playIntro,
         .reset = effects::resetIntroState},
        {.id = "logo",
         .title = "Logo",
         .files = {effects::kLogoPictureFile, effects::kLogoPaletteFile},
         .frames = effects::kLogoFrames,
         .play = playEffect<effects::runLogo>,
         .reset = effects::resetLogoState},
        {.id = "spline1",
         .title = "Flight 1",
         .files = {"data\\blob2.x", "data\\envmap", "data\\spline3.spl"},
         .flight = true,
         .blackOutBefore = true,
         .play = playFlight,
         .reset = render3d::resetFlightState},
        {.id = "wormhole",
         .title = "Wormhole",
         .files = {effects::kWormholeObjectFile, effects::kWormholeTexture},
         .frames = effects::kWormholeFrames,
         .blackOutBefore = true,
         .play = playEffect<effects::runWormhole>,
         .reset = effects::resetWormholeState},
        {.id = "credits",
         .title = "Credits",
         .files = {effects::kReliefFile, effects::kCreditFiles[0], effects::kCreditFiles[1], effects::kCreditFiles[2]},
         .frames = effects::kCreditsFrames,
         .play = playEffect<effects::runCredits>,
         .reset = effects::resetCreditsState},
        {.id = "spline2",
         .title = "Flight 2",
         .files = {"data\\spikboll.x", "data\\flare", "data\\spline4.spl"},
         .flight = true,
         .play = playFlight,
         .reset = render3d::resetFlightState},
        {.id = "plasma",
         .title = "Plasma",
         .files = {},
         .frames = effects::kPlasmaFrames,
         .play = playEffect<effects::runPlasma>,
         .reset = effects::resetPlasmaState},
        // faithful: no black-out here; the next palette lands while the last plasma frame is up.
        {.id = "spline3",
         .title = "Flight 3",
         .files = {"data\\orri.x", "data\\colblob", "data\\spline1.spl"},
         .flight = true,
         .play = playFlight,
         .reset = render3d::resetFlightState},
        {.id = "blobs",
         .title = "Twin blobs",
         .files = {effects::kBlobObjectFile, effects::kBlobTexture},
         .frames = effects::kTwinBlobsFrames,
         .play = playEffect<effects::runTwinBlobs>,
         .reset = effects::resetTwinBlobsState},
        {.id = "dragon",
         .title = "Dragon",
         .files = {effects::kDragonPictureFile, effects::kDragonPaletteFile},
         .frames = effects::kDragonFrames,
         .play = playEffect<effects::runDragon>,
         .reset = effects::resetDragonState},
        {.id = "spline4",
         .title = "Flight 4",
         .files = {"data\\boll.x", "data\\fractal", "data\\spline2.spl"},
         .flight = true,
         .play = playFlight,
         .reset = render3d::resetFlightState},
    };
    return kScenes;
}

}  // namespace

std::span<const Scene> scenes() { return table(); }

// The match is exact and case-sensitive. The result points into the static table, so the caller
// must not free it.
const Scene* findScene(std::string_view id)
{
    for (const Scene& scene : table())
        if (scene.id == id) return &scene;
    return nullptr;
}

namespace {

std::string_view withoutFolder(std::string_view dosName)
{
    // Cuts after the last backslash: "data\envmap" gives "envmap", and a name without a folder
    // comes back whole. The view still points into the caller's characters.
    if (const size_t slash = dosName.rfind('\\'); slash != std::string_view::npos) dosName.remove_prefix(slash + 1);
    return dosName;
}

}  // namespace

std::vector<std::string> dataFileNames(const Scene& scene)
{
    std::vector<std::string> names;
    for (const char* dosName : scene.files) {
        const std::string_view file = withoutFolder(dosName);
        // Tested after the folder is gone, so only a dot in the file name itself counts. "blob2.x"
        // is kept as it is, while "envmap" becomes "envmap.raw" and "envmap.pal".
        if (file.find('.') != std::string_view::npos) {
            names.emplace_back(file);
        } else {
            names.push_back(std::string(file) + ".raw");
            names.push_back(std::string(file) + ".pal");
        }
    }
    return names;
}

std::vector<std::string> showDataFileNames()
{
    std::vector<std::string> names;
    // Scenes may share a file; the search keeps its first place in the list. Moving the names is
    // fine because they belong to a temporary list.
    for (const Scene& scene : table())
        for (std::string& name : dataFileNames(scene))
            if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(std::move(name));
    // Added without the duplicate search, so the list stays free of repeats only while no scene
    // names the music file.
    names.emplace_back(withoutFolder(kMusicFile));
    return names;
}

}  // namespace show
