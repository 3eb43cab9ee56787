#include "effects/blobs.h"

#include "assets/object_loader.h"
#include "display/frame.h"
#include "pc/bus.h"
#include "render3d/transform.h"

namespace effects {

assets::Texture blobTexture{};
render3d::DepthBuffer zBuffer{};
int32_t depthBias = 0;

std::unique_ptr<render3d::Object3D> firstBlob, secondBlob;
std::unique_ptr<int32_t[]> blobFaceOrder;

namespace {
constexpr int32_t kBiasStep = 60000, kBiasLimit = 2000000000;
}  // namespace

void advanceDepthBias()
{
    // Clearing the whole buffer every frame is replaced by one addition; the clear only comes
    // after 33334 frames, far beyond the scene's 1000.
    depthBias += kBiasStep;
    if (depthBias > kBiasLimit) {
        depthBias = 0;
        zBuffer.fill(0);
    }
}

void setUpTwinBlobs()
{
    firstBlob = std::make_unique<render3d::Object3D>();
    assets::loadObject(*firstBlob, kBlobObjectFile);
    secondBlob = std::make_unique<render3d::Object3D>();
    assets::loadObject(*secondBlob, kBlobObjectFile);
    blobFaceOrder = std::make_unique<int32_t[]>(size_t(firstBlob->faceCount));
    assets::loadTexture(kBlobTexture, blobTexture.texels.data(), blobTexture.palette);
}

namespace {

void drawTwinBlobs()
{
    // faithful: the buffer starts at 0, not at the farthest depth, so on the first frame
    // only depths below 0 are drawn.
    render3d::drawObjectZBuffered(*firstBlob, blobFaceOrder.get(), display::screenBuffer, blobTexture.texels, zBuffer,
                                  depthBias);
    render3d::drawObjectZBuffered(*secondBlob, blobFaceOrder.get(), display::screenBuffer, blobTexture.texels, zBuffer,
                                  depthBias);
}

}  // namespace

void runTwinBlobs()
{
    display::framesLeft = kTwinBlobsFrames;
    setUpTwinBlobs();
    display::writePalette(blobTexture.palette);
    do {
        render3d::rotateAndProject(*firstBlob, 0.01f, 0.01f, 0.02f, 2.0f, 600.0f);
        render3d::rotateAndProject(*secondBlob, -0.01f, 0.03f, 0.015f, 2.0f, 600.0f);
        // The buffer holds the nearest depth ever drawn at each pixel. A blob's depths lie within
        // the view distance of its centre, less than three bias steps in all, so a frame three
        // back can hide nothing any more: frames left undrawn long before are as good as drawn.
        if (pc::comingPictureSeen()) drawTwinBlobs();
        advanceDepthBias();
        display::showScreenBuffer(display::screenBuffer.data());
        display::screenBuffer.fill(0);
        display::framesLeft = display::framesLeft - 1;
    } while (display::framesLeft != 0);
    firstBlob.reset();
    secondBlob.reset();
    blobFaceOrder.reset();
}

void resetTwinBlobsState()
{
    blobTexture = {};
    zBuffer.fill(0);
    depthBias = 0;
    firstBlob.reset();
    secondBlob.reset();
    blobFaceOrder.reset();
}

}  // namespace effects
