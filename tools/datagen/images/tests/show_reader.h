#pragma once
// The show's own view of the generated files: readers that follow its loaders' rules (fixed
// line skips, one-character separators) and its float32 transforms, so the tests check the
// files the way the show will use them.
#include <array>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace showview {

std::filesystem::path dataDir();
std::vector<uint8_t> readBytes(const std::filesystem::path& file);
std::string readText(const std::filesystem::path& file);

// Reads a text palette strictly: exactly 768 decimal numbers 0..255 and nothing else.
// Returns the 6-bit entries; `problem` tells what is wrong, empty when nothing is.
struct PaletteRead {
    std::vector<std::array<int, 3>> entries;  // 6-bit, as loaded
    std::string problem;
};
PaletteRead readPalette(const std::filesystem::path& file);

struct ObjVertex {
    float x, y, z, nx, ny, nz;
};
struct ObjFace {
    int corners;
    int v0, v1, v2;
};
struct ObjectFile {
    std::vector<std::string> headerLines;  // the nine skipped lines
    std::vector<ObjVertex> vertices;
    std::vector<ObjFace> faces;
    std::string normalsHeading;  // the line holding the first capital N after the faces
    std::string problem;
};
ObjectFile readObject(const std::filesystem::path& file);

struct PathFile {
    int pointCount = 0;
    std::array<std::vector<float>, 6> channels;  // x, y, z, a, b, c
    std::string problem;
};
PathFile readPath(const std::filesystem::path& file);

// Rotation of angles (a, b, c) as the show builds it.
struct Matrix {
    std::array<float, 9> m;
};
Matrix rotation(float a, float b, float c);
std::array<float, 3> apply(const Matrix& m, float x, float y, float z);

int nearest(double v);

// The effect transform: projects the current positions, then turns the object in place.
struct Projected {
    int screenX;  // 24.8
    int screenY;
};
std::vector<Projected> rotateAndProject(std::vector<ObjVertex>& vertices, float a, float b, float c,
                                        float viewDistance);
float effectNormalZ(const std::vector<ObjVertex>& vertices, const ObjFace& f);

// The scene transform of the flights: rotated positions (untranslated), normals, screen.
struct Placed {
    std::vector<ObjVertex> work;
    std::vector<Projected> screen;
    float nearestW = 0.0f;  // smallest tz + z' over the vertices
};
Placed placeAndProject(const std::vector<ObjVertex>& source, float a, float b, float c, float tx, float ty, float tz);
float sceneNormalZ(const Placed& placed, const ObjFace& f);

float evalCatmullRom(const std::vector<float>& channel, float t);

}  // namespace showview
