#pragma once
// What a spline-flight scene flies: an object in two copies, a texture whose palette goes to
// the display, the face-order list and the flight path. Loaded together before the scene,
// released together after it.
#include <cstdint>
#include <memory>

#include "assets/object3d.h"
#include "assets/raw_picture.h"

namespace assets {

constexpr int32_t kMaxSplinePoints = 200;

// Point i of the path is entry i of all six channels. Entries at pointCount and above keep
// what an earlier, longer path left there.
struct SplinePath {
    int32_t pointCount;
    float positionX[kMaxSplinePoints], positionY[kMaxSplinePoints], positionZ[kMaxSplinePoints];
    float angleA[kMaxSplinePoints], angleB[kMaxSplinePoints], angleC[kMaxSplinePoints];  // radians
};

extern SplinePath splinePath;
extern std::unique_ptr<Object3D> sourceObject, workObject;
extern Texture sceneTexture;
extern std::unique_ptr<int32_t[]> faceOrder;

// Reads a .spl file into splinePath's channels and returns its point count.
int32_t loadSplinePath(const char* fileName);
// Loads the object twice, the texture and the path, then puts the texture's palette on the DAC.
void loadSceneAssets(const char* objectFile, const char* textureBase, const char* splineFile);
// Releases both objects and faceOrder; the texture and the path stay.
void freeSceneAssets();

// Back to the state at program load, for a fresh run of the show in the same process.
void resetSceneAssetsState();

}  // namespace assets
