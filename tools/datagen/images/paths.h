#pragma once
// Flight paths of the four spline scenes: positions relative to the viewer and the three
// rotation angles, one record per key point.
#include <array>
#include <filesystem>
#include <vector>

namespace datagen {

struct PathPoint {
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
    double a = 0.0;
    double b = 0.0;
    double c = 0.0;
};

std::vector<PathPoint> makePath(int number);  // 1..4, as spline1.spl .. spline4.spl

void writePath(const std::filesystem::path& file, const std::vector<PathPoint>& points);
void writePaths(const std::filesystem::path& dir);

}  // namespace datagen
