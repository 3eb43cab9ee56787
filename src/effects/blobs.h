#pragma once
// The twin blobs: two copies of one object turning through each other, visibility decided per
// pixel by a depth buffer that is never cleared, only outrun by a bias that grows every frame.
#include <cstdint>
#include <memory>

#include "assets/raw_picture.h"
#include "render3d/effect_renderer.h"
#include "render3d/object3d.h"

namespace effects {

inline constexpr const char* kBlobObjectFile = "data\\blob.x";
inline constexpr const char* kBlobTexture = "data\\colblob";
inline constexpr int32_t kTwinBlobsFrames = 1000;

extern assets::Texture blobTexture;
extern render3d::DepthBuffer zBuffer;
extern int32_t depthBias;  // subtracted from every depth the drawing writes

// Alive during the scene only.
extern std::unique_ptr<render3d::Object3D> firstBlob, secondBlob;
extern std::unique_ptr<int32_t[]> blobFaceOrder;

// One frame's bias step: 60000 more, back to 0 with a cleared buffer past 2000000000.
void advanceDepthBias();

// Loads both blobs, their face order and the texture.
void setUpTwinBlobs();
// The scene: kTwinBlobsFrames frames, each copied to the display without waiting for a retrace.
void runTwinBlobs();

// Back to the state at program load, for a fresh run of the show in the same process.
void resetTwinBlobsState();

}  // namespace effects
