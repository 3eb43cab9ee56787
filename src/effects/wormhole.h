#pragma once
// The wormhole: a tunnel drawn from two 640x400 lookup tables through a 320x200 window that
// circles round the tables' centre, with a tumbling object inside, hidden behind the near wall.
#include <array>
#include <cstdint>
#include <memory>

#include "assets/raw_picture.h"
#include "display/vga.h"
#include "render3d/effect_renderer.h"
#include "render3d/object3d.h"

namespace effects {

inline constexpr const char* kWormholeObjectFile = "data\\blob.x";
inline constexpr const char* kWormholeTexture = "data\\wormhole";
inline constexpr int32_t kWormholeFrames = 1100;

using TunnelTexelTable =
    std::array<uint16_t, render3d::kTunnelTableWidth * render3d::kTunnelTableHeight>;  // depth * 256 + angle
using TunnelDepthTable = std::array<int32_t, render3d::kTunnelTableWidth * render3d::kTunnelTableHeight>;

extern TunnelTexelTable tunnelTexelTable;
extern TunnelDepthTable tunnelDepthTable;
extern assets::Texture tunnelTexture;
extern int32_t textureScroll;             // texel offset added to every table entry
extern float windowPointX, windowPointY;  // turns round (0, 0) on a circle of radius 100
extern int32_t windowOffset;              // table index of the window's top-left cell

extern std::unique_ptr<render3d::Object3D> tunnelObject;  // alive during the scene only
extern std::unique_ptr<int32_t[]> tunnelFaceOrder;

// Fills both tables by polar sampling round their centre, one angle step at a time. A waiting
// key stops it before a step (the rest of the tables keeps what it had); after each step the
// frame clock is set back to 0.
void buildTunnelTables();

void moveTunnelWindow();
// Three texture rows deeper, once a frame.
void scrollTunnel();
// Fills all of `target` from the tables through the window, at the scroll.
void drawTunnel(display::ScreenBuffer& target);

// Loads the object and the texture; the tables are built beforehand, during the intro.
void setUpWormhole();
// The scene: kWormholeFrames frames, each shown at a retrace.
void runWormhole();

// Back to the state at program load, for a fresh run of the show in the same process.
void resetWormholeState();

}  // namespace effects
