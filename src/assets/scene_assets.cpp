// A spline-flight scene's assets: both copies of its object, its texture, its flight path, and
// the texture's colours on the display.
#include "assets/scene_assets.h"

#include "assets/object_loader.h"
#include "assets/text_stream.h"
#include "display/vga.h"
#include "pc/bus.h"

namespace assets {

SplinePath splinePath{};
std::unique_ptr<Object3D> sourceObject, workObject;
Texture sceneTexture{};
std::unique_ptr<int32_t[]> faceOrder;

namespace {

[[noreturn]] void invalidSplinePath()
{
    pc::printOut("Invalid spline path!\n");
    pc::exitProgram(1);
}

}  // namespace

int32_t loadSplinePath(const char* fileName)
{
    TextFile file(fileName);
    if (!file.opened()) {
        pc::printOut("Unable to open %s\n", fileName);
        pc::exitProgram(1);
    }
    // Bigger than any path of at most 200 points.
    if (file.tooLarge()) invalidSplinePath();
    std::istream& in = file.stream();
    int32_t pointCount = 0;
    if (!readValue(in, pointCount) || pointCount < 0 || pointCount > kMaxSplinePoints) invalidSplinePath();
    readSeparator(in);
    float* const channels[] = {splinePath.positionX, splinePath.positionY, splinePath.positionZ,
                               splinePath.angleA,    splinePath.angleB,    splinePath.angleC};
    for (int32_t i = 0; i < pointCount; ++i) {
        for (size_t channel = 0; channel < 6; ++channel) {
            // faithful: one separator between values and none after the sixth, and no test of
            // the stream: a value that does not read fails the stream, and it and every later
            // entry keep what they held.
            if (channel > 0) readSeparator(in);
            readValue(in, channels[channel][i]);
        }
    }
    // A line longer than any line of a path, or a read error.
    if (file.stoppedEarly()) invalidSplinePath();
    return pointCount;
}

void loadSceneAssets(const char* objectFile, const char* textureBase, const char* splineFile)
{
    sourceObject = std::make_unique<Object3D>();
    workObject = std::make_unique<Object3D>();
    loadObject(*sourceObject, objectFile);
    loadObject(*workObject, objectFile);
    loadTexture(textureBase, sceneTexture.texels.data(), sceneTexture.palette);
    faceOrder = std::make_unique<int32_t[]>(size_t(workObject->faceCount));
    splinePath.pointCount = loadSplinePath(splineFile);
    // Entry by entry: the colours change at once, without waiting for the retrace.
    const display::Palette& palette = sceneTexture.palette;
    for (size_t i = 0; i < 256; ++i)
        display::setDacEntry(uint8_t(i), palette[3 * i], palette[3 * i + 1], palette[3 * i + 2]);
}

void freeSceneAssets()
{
    sourceObject.reset();
    workObject.reset();
    faceOrder.reset();
}

void resetSceneAssetsState()
{
    splinePath = {};
    sourceObject.reset();
    workObject.reset();
    sceneTexture = {};
    faceOrder.reset();
}

}  // namespace assets
