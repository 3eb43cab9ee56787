#include "paths.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <string>

#include "math/exact_math.h"

namespace datagen {

namespace {

struct Key {
    double x, y, z;
};

struct Spin {
    double a0, da, b0, db, c0, dc;  // start angle and turn per key point
    double wobble;                  // a slow swing laid over the steady turn
};

// The player starts at the third point and stops near the last but one, so the first two
// and the last key points only shape the ends. Every flown object has radius 0.6: keeping the
// curve at z >= 1.45 keeps every vertex well in front of the viewer, and the closest points
// (z below 2.5) fill the screen so that faces cross its edges.
std::vector<PathPoint> build(const std::vector<Key>& keys, const Spin& spin)
{
    std::vector<PathPoint> out;
    for (size_t i = 0; i < keys.size(); ++i) {
        const double k = double(i);
        PathPoint p;
        p.x = keys[i].x;
        p.y = keys[i].y;
        p.z = keys[i].z;
        p.a = spin.a0 + spin.da * k + spin.wobble * exact::sin(k * 0.45);
        p.b = spin.b0 + spin.db * k + spin.wobble * exact::sin(k * 0.31 + 1.0);
        p.c = spin.c0 + spin.dc * k;
        out.push_back(p);
    }
    return out;
}

}  // namespace

std::vector<PathPoint> makePath(int number)
{
    switch (number) {
    case 1:  // the knot (third flight): a slow tour with two close sweeps past the viewer
        return build({{-1.6, -0.8, 9.0}, {-1.2, -0.6, 8.0}, {-0.8, -0.4, 7.0}, {-0.2, -0.2, 6.0}, {0.4, 0.0, 5.0},
                      {0.7, 0.2, 4.0},   {0.5, 0.3, 3.0},   {0.0, 0.2, 2.2},   {-0.5, 0.0, 1.9},  {-0.7, -0.2, 2.4},
                      {-0.4, -0.3, 3.4}, {0.2, -0.2, 4.5},  {0.8, 0.0, 5.5},   {1.0, 0.3, 6.0},   {0.4, 0.4, 5.0},
                      {-0.3, 0.2, 3.8},  {-0.6, 0.0, 2.8},  {-0.2, -0.2, 2.0}, {0.4, -0.2, 2.6},  {0.6, 0.0, 4.0},
                      {0.3, 0.2, 6.0},   {0.0, 0.2, 8.0}},
                     {0.0, 0.28, 0.5, 0.18, 0.0, 0.34, 0.3});
    case 2:  // the ball (last scene of the show): it rolls in, hovers close, and leaves far away
        return build({{2.0, 0.6, 12.0},  {1.6, 0.5, 10.0},  {1.2, 0.4, 8.0},   {0.6, 0.2, 6.5},   {0.0, 0.0, 5.0},
                      {-0.5, -0.1, 4.0}, {-0.7, -0.1, 3.2}, {-0.4, 0.0, 2.5},  {0.1, 0.1, 2.0},   {0.5, 0.1, 1.8},
                      {0.6, 0.0, 2.2},   {0.3, -0.2, 3.0},  {-0.3, -0.3, 3.8}, {-0.6, -0.1, 4.5}, {-0.4, 0.1, 5.5},
                      {0.0, 0.2, 7.0},   {0.3, 0.1, 9.0},   {0.5, 0.0, 12.0},  {0.6, 0.0, 16.0},  {0.7, 0.0, 20.0}},
                     {0.3, 0.22, 0.0, 0.3, 1.0, 0.15, 0.25});
    case 3:  // the second blob (first flight): it falls in from the distance and swings round
        return build({{0.0, -1.5, 18.0}, {0.3, -1.2, 15.0}, {0.8, -0.8, 12.0}, {1.1, -0.4, 9.5},  {0.9, 0.0, 7.5},
                      {0.3, 0.3, 6.0},   {-0.4, 0.4, 4.8},  {-0.8, 0.2, 3.8},  {-0.6, -0.1, 3.0}, {-0.1, -0.3, 2.4},
                      {0.4, -0.2, 1.9},  {0.6, 0.1, 2.1},   {0.3, 0.3, 2.8},   {-0.3, 0.3, 3.8},  {-0.8, 0.0, 4.8},
                      {-0.6, -0.3, 5.5}, {0.0, -0.3, 5.0},  {0.5, 0.0, 4.2},   {0.4, 0.2, 5.5},   {0.0, 0.0, 8.0}},
                     {0.0, 0.32, 0.0, 0.21, 0.5, 0.26, 0.35});
    case 4:  // the spiky ball (second flight): darts from side to side, spinning fast
        return build({{-2.4, 0.3, 10.0}, {-1.8, 0.2, 9.0},  {-1.0, 0.1, 8.0}, {0.0, 0.0, 7.0},  {1.0, -0.2, 6.0},
                      {1.2, -0.3, 5.0},  {0.6, -0.1, 4.0},  {-0.2, 0.2, 3.2}, {-0.8, 0.3, 2.6}, {-0.6, 0.1, 2.0},
                      {0.0, -0.1, 1.75}, {0.6, -0.2, 2.1},  {0.9, 0.0, 3.0},  {0.6, 0.3, 4.2},  {-0.2, 0.3, 5.2},
                      {-0.9, 0.0, 5.8},  {-0.7, -0.3, 4.6}, {0.0, -0.2, 3.4}, {0.5, 0.0, 4.5},  {0.8, 0.2, 7.0}},
                     {0.0, 0.45, 0.2, 0.38, 0.0, 0.4, 0.4});
    default: break;
    }
    throw std::invalid_argument("no such flight path");
}

void writePath(const std::filesystem::path& file, const std::vector<PathPoint>& points)
{
    // One record per line, six values with a comma between them and none after the last:
    // the reader takes a trailing separator for the start of the next record.
    std::string text = std::to_string(points.size()) + ";\n";
    char line[200];
    for (const auto& p : points) {
        std::snprintf(line, sizeof line, "%.6f,%.6f,%.6f,%.6f,%.6f,%.6f\n", p.x, p.y, p.z, p.a, p.b, p.c);
        text += line;
    }
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out) throw std::runtime_error("cannot write " + file.string());
}

void writePaths(const std::filesystem::path& dir)
{
    for (int n = 1; n <= 4; ++n) writePath(dir / ("spline" + std::to_string(n) + ".spl"), makePath(n));
}

}  // namespace datagen
