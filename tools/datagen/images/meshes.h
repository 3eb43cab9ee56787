#pragma once
// The show's objects: closed triangle meshes with unit vertex normals, wound so that
// (P1 - P0) x (P2 - P0) points out of the surface, written as text .x files.
#include <array>
#include <filesystem>
#include <string>
#include <vector>

namespace datagen {

using Vec3 = std::array<double, 3>;

struct Mesh {
    std::vector<Vec3> positions;
    std::vector<Vec3> normals;
    std::vector<std::array<int, 3>> faces;
};

// Largest radius the twin blobs and the wormhole object may reach: at view distance 2.0 and
// scale 600 a vertex this far from the centre, in any orientation, still projects onto row
// 0..199 (0.8 x 600 x r / sqrt(4 - r^2) < 99.5 holds up to r = 0.405).
inline constexpr double kBlobRadius = 0.39;
// The flown objects all have bounding radius 0.6, which the flight paths are built around.
inline constexpr double kFlownRadius = 0.6;

Mesh makeBlob();
Mesh makeSecondBlob();
Mesh makeSpikyBall();
Mesh makeKnot();
Mesh makeBall();

void writeXFile(const std::filesystem::path& file, const Mesh& mesh, const std::string& name,
                const std::string& description);

void writeMeshes(const std::filesystem::path& dir);

}  // namespace datagen
