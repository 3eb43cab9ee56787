#include "effects/wormhole.h"

#include <bit>
#include <cmath>
#include <cstring>

#include "assets/object_loader.h"
#include "display/frame.h"
#include "effects/wave_table.h"
#include "pc/bus.h"
#include "render3d/effect_renderer.h"
#include "render3d/transform.h"
#include "render3d/trigonometry.h"

namespace effects {

TunnelTexelTable tunnelTexelTable{};
TunnelDepthTable tunnelDepthTable{};
assets::Texture tunnelTexture{};
int32_t textureScroll = 0;
float windowPointX = 100, windowPointY = 0;
int32_t windowOffset = 0;

std::unique_ptr<render3d::Object3D> tunnelObject;
std::unique_ptr<int32_t[]> tunnelFaceOrder;

void buildTunnelTables()
{
    // 2500 angle steps of 2 pi / 2500 up to the double 6.2831854; radii 2 to below 400 by 0.4.
    // The angle and radius are 32-bit floats that accumulate their steps; everything derived
    // from them is computed in double precision and truncated toward zero.
    float a = 0;
    while (a < 6.2831854) {
        if (display::keyWaiting()) return;
        const double cosA = render3d::cosine(double(a)), sinA = render3d::sine(double(a));
        // 384 / 3.1415927: one turn spans 768 angle units, the texture's 256 columns three times.
        const int32_t u = int32_t(double(a) * 384 * 0.3183098814814536) & 255;
        for (float r = 2.0f; r < 400; r += 0.4f) {
            const int32_t x = int32_t(r * cosA + render3d::kTunnelTableWidth / 2);
            const int32_t y = int32_t(r * sinA + render3d::kTunnelTableHeight / 2);
            if (uint32_t(x) >= uint32_t(render3d::kTunnelTableWidth) ||
                uint32_t(y) >= uint32_t(render3d::kTunnelTableHeight))
                continue;
            const int32_t v = int32_t(10000 / double(r)) & 255;
            const size_t cell = size_t(y * render3d::kTunnelTableWidth + x);
            tunnelTexelTable[cell] = uint16_t(v * 256 + u);
            tunnelDepthTable[cell] = int32_t(30000 - 1000 * double(r));
        }
        a += 0.00251327408477664f;
        display::frameCounter = 0;
        pc::stillWorking();
    }
    // faithful: no radius of 2 or more reaches the four centre cells (rows 199 and 200, columns
    // 319 and 320); they keep 0 and show as a 2x2 dot of texel textureScroll at the vanishing point.
}

void moveTunnelWindow()
{
    const double s = turnSine(), c = turnCosine();
    const double x = windowPointX, y = windowPointY;
    windowPointX = float(x * c - y * s);
    windowPointY = float(y * c + x * s);
    const int32_t row = int32_t(std::nearbyint(double(windowPointX) + 100));
    const int32_t column = int32_t(std::nearbyint(double(windowPointY) + 160));
    windowOffset = row * render3d::kTunnelTableWidth + column;
}

void scrollTunnel()
{
    textureScroll += 768;  // three texture rows deeper per frame
}

void drawTunnel(display::ScreenBuffer& target)
{
    const uint8_t* texels = tunnelTexture.texels.data();
    // Adding in 16 bits wraps exactly as the sum of the signed entry and the scroll, masked.
    const uint16_t scroll = uint16_t(textureScroll);
    uint8_t* out = target.data();
    // Four table entries read as one word and four texels stored as one: a fourth of the
    // loads and stores a pixel at a time would take beside the texel reads themselves. Entry k
    // of the word is the k-th in memory, as on every processor this program is built for.
    static_assert(std::endian::native == std::endian::little);
    for (int32_t y = 0; y < display::kScreenHeight; ++y, out += display::kScreenWidth) {
        const uint16_t* row = tunnelTexelTable.data() + windowOffset + y * render3d::kTunnelTableWidth;
        for (int32_t x = 0; x < display::kScreenWidth; x += 4) {
            uint64_t entries;
            std::memcpy(&entries, row + x, sizeof entries);
            uint32_t four = 0;
            for (int32_t k = 0; k < 4; ++k)
                four |= uint32_t(texels[uint16_t(uint16_t(entries >> (16 * k)) + scroll)]) << (8 * k);
            std::memcpy(out + x, &four, sizeof four);
        }
    }
}

namespace {

void drawWormholeFrame(display::ScreenBuffer& target)
{
    drawTunnel(target);
    render3d::drawObjectDepthTested(*tunnelObject, tunnelFaceOrder.get(), target, tunnelTexture.texels,
                                    tunnelDepthTable.data(), windowOffset);
}

}  // namespace

void setUpWormhole()
{
    tunnelObject = std::make_unique<render3d::Object3D>();
    assets::loadObject(*tunnelObject, kWormholeObjectFile);
    tunnelFaceOrder = std::make_unique<int32_t[]>(size_t(tunnelObject->faceCount));
    assets::loadTexture(kWormholeTexture, tunnelTexture.texels.data(), tunnelTexture.palette);
}

void runWormhole()
{
    setUpWormhole();
    display::writePalette(tunnelTexture.palette);
    display::framesLeft = kWormholeFrames;
    do {
        moveTunnelWindow();
        render3d::rotateAndProject(*tunnelObject, 0.01f, 0.01f, 0.02f, 2.5f, 600.0f);
        scrollTunnel();
        if (pc::comingPictureSeen()) drawWormholeFrame(display::screenBuffer);
        display::presentFrame();
        display::framesLeft = display::framesLeft - 1;
    } while (display::framesLeft != 0);
    display::screenBuffer.fill(0);
    display::blankPalette();
    tunnelObject.reset();
    tunnelFaceOrder.reset();
}

void resetWormholeState()
{
    tunnelTexelTable.fill(0);
    tunnelDepthTable.fill(0);
    tunnelTexture = {};
    textureScroll = 0;
    windowPointX = 100;
    windowPointY = 0;
    windowOffset = 0;
    tunnelObject.reset();
    tunnelFaceOrder.reset();
}

}  // namespace effects
