// A fuzzed mesh and flight path drawn by every renderer: the wormhole's depth-tested object, the
// twin blobs' z-buffer and the flight's rasterisers, a few frames each. The input is the mesh
// file, then a line "%%", then the path file; without the line, a straight path is flown.
#include <algorithm>
#include <memory>
#include <string>
#include <string_view>

#include "assets/object_loader.h"
#include "assets/scene_assets.h"
#include "effects/wormhole.h"
#include "fuzz_support.h"
#include "render3d/effect_renderer.h"
#include "render3d/scene_rasteriser.h"
#include "render3d/spline_flight.h"
#include "render3d/transform.h"

namespace {

void drawEffectFrames(render3d::Object3D& object)
{
    static display::ScreenBuffer frame{};
    static render3d::DepthBuffer zBuffer{};
    // Filled once per process with a wrapping ramp: texel 37 gets 259 - 256 = 3.
    static render3d::Texels texels = [] {
        render3d::Texels t;
        for (size_t i = 0; i < t.size(); ++i) t[i] = uint8_t(i * 7);
        return t;
    }();
    // The comma expression makes the table builder part of a static initialiser, so it runs once,
    // on the first call, before a frame uses tunnelDepthTable.
    static const bool kTablesBuilt = (effects::buildTunnelTables(), true);
    (void)kTablesBuilt;
    // One entry per face, and at least one, so a mesh without faces still has an array to pass.
    auto order = std::make_unique<int32_t[]>(size_t(std::max(object.faceCount, 1)));
    for (int32_t i = 0; i < 3; ++i) {
        effects::moveTunnelWindow();
        render3d::rotateAndProject(object, 0.01f, 0.01f, 0.02f, 2.5f, 600);
        render3d::drawObjectDepthTested(object, order.get(), frame, texels, effects::tunnelDepthTable.data(),
                                        effects::windowOffset);
        render3d::rotateAndProject(object, -0.01f, 0.03f, 0.015f, 2.0f, 600);
        render3d::drawObjectZBuffered(object, order.get(), frame, texels, zBuffer, i * 60000);
    }
}

void drawFlightFrames()
{
    const assets::SplinePath& path = assets::splinePath;
    const int32_t points = std::min(path.pointCount, assets::kMaxSplinePoints);
    if (points < 5) return;
    render3d::Object3D& work = *assets::workObject;
    for (const float share : {0.0f, 0.5f, 0.99f}) {
        // points is at least 5 here, so t starts at 1 and stays below points - 3, which leaves a
        // control point on either side of the segment: 10 points give t = 1, 4 and 6.94.
        const float t = 1.0f + share * float(points - 4);
        const auto at = [t](const float* channel) { return render3d::evalCatmullRom(channel, t); };
        render3d::placeAndProject(*assets::sourceObject, work, at(path.angleA), at(path.angleB), at(path.angleC),
                                  at(path.positionX), at(path.positionY), at(path.positionZ), 600);
        // The count bounds the sort and the drawing, so entries of faceOrder past it are not used.
        // Far faces go first and nearer ones paint over them.
        const int32_t visible = render3d::collectVisibleFaces(work, assets::faceOrder.get());
        render3d::sortFacesFarToNear(work, assets::faceOrder.get(), visible);
        render3d::drawSceneFaces(assets::faceOrder.get(), visible, render3d::flightScreenBuffer);
        render3d::drawFrameBorder(1, 2, 318, 199);
        render3d::flightScreenBuffer.fill(0);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    // The marker is four bytes with its newlines: "A\n%%\nB" splits at 1, so the mesh is "A" and
    // the path starts at 5. Without it, split is npos and the mesh is the whole input.
    const size_t split = input.find("\n%%\n");
    const std::string_view mesh = input.substr(0, split);
    const std::string meshFile = fuzz::writeInput(reinterpret_cast<const uint8_t*>(mesh.data()), mesh.size(), ".x");
    std::string pathText = "10;\n";
    // Row 3 is 0.300000,0,5,0,0,0: x grows by 0.1 a point, y stays 0, z stays 5 and the angles
    // stay 0.
    for (int i = 0; i < 10; ++i) pathText += std::to_string(i * 0.1) + ",0,5,0,0,0\n";
    if (split != std::string_view::npos) pathText = std::string(input.substr(split + 4));
    const std::string pathFile =
        fuzz::writeInput(reinterpret_cast<const uint8_t*>(pathText.data()), pathText.size(), ".spl");
    fuzz::survive([&] {
        assets::sourceObject = std::make_unique<render3d::Object3D>();
        assets::workObject = std::make_unique<render3d::Object3D>();
        assets::loadObject(*assets::sourceObject, meshFile.c_str());
        assets::loadObject(*assets::workObject, meshFile.c_str());
        assets::faceOrder = std::make_unique<int32_t[]>(size_t(std::max(assets::workObject->faceCount, 1)));
        assets::loadSplinePath(pathFile.c_str());
        // No texture file is loaded here, so the texels get a wrapping pattern: texel 86 holds 258
        // - 256 = 2.
        for (size_t i = 0; i < assets::sceneTexture.texels.size(); ++i) assets::sceneTexture.texels[i] = uint8_t(i * 3);
        drawFlightFrames();
        drawEffectFrames(*assets::sourceObject);
    });
    // These globals outlive the call; releasing them here keeps one input's mesh from reaching the
    // next.
    assets::sourceObject.reset();
    assets::workObject.reset();
    assets::faceOrder.reset();
    return 0;
}
