#include "meshes.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <stdexcept>

#include "math/exact_math.h"

namespace datagen {

namespace {

constexpr double kPi = 3.14159265358979323846;

Vec3 add(Vec3 a, Vec3 b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
Vec3 sub(Vec3 a, Vec3 b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
Vec3 scale(Vec3 a, double s) { return {a[0] * s, a[1] * s, a[2] * s}; }
double dot(Vec3 a, Vec3 b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
Vec3 cross(Vec3 a, Vec3 b) { return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]}; }
double length(Vec3 a) { return std::sqrt(dot(a, a)); }
Vec3 normalise(Vec3 a) { return scale(a, 1.0 / length(a)); }

std::array<Vec3, 12> icosahedronVertices()
{
    const double t = (1.0 + std::sqrt(5.0)) / 2.0;
    std::array<Vec3, 12> v = {{{-1, t, 0},
                               {1, t, 0},
                               {-1, -t, 0},
                               {1, -t, 0},
                               {0, -1, t},
                               {0, 1, t},
                               {0, -1, -t},
                               {0, 1, -t},
                               {t, 0, -1},
                               {t, 0, 1},
                               {-t, 0, -1},
                               {-t, 0, 1}}};
    for (auto& p : v) p = normalise(p);
    return v;
}

constexpr std::array<std::array<int, 3>, 20> kIcosahedronFaces = {
    {{0, 11, 5},  {0, 5, 1},  {0, 1, 7},  {0, 7, 10}, {0, 10, 11}, {1, 5, 9}, {5, 11, 4},
     {11, 10, 2}, {10, 7, 6}, {7, 1, 8},  {3, 9, 4},  {3, 4, 2},   {3, 2, 6}, {3, 6, 8},
     {3, 8, 9},   {4, 9, 5},  {2, 4, 11}, {6, 2, 10}, {8, 6, 7},   {9, 8, 1}}};

// Unit sphere from an icosahedron whose every face is cut into frequency^2 triangles.
Mesh geodesicSphere(int frequency)
{
    Mesh mesh;
    const auto corners = icosahedronVertices();
    std::map<std::array<long, 3>, int> index;
    auto vertexAt = [&](Vec3 p) {
        p = normalise(p);
        const std::array<long, 3> key = {std::lround(p[0] * 1e6), std::lround(p[1] * 1e6), std::lround(p[2] * 1e6)};
        auto it = index.find(key);
        if (it != index.end()) return it->second;
        const int i = int(mesh.positions.size());
        mesh.positions.push_back(p);
        index.emplace(key, i);
        return i;
    };
    for (const auto& f : kIcosahedronFaces) {
        const Vec3 a = corners[f[0]];
        const Vec3 ab = scale(sub(corners[f[1]], a), 1.0 / frequency);
        const Vec3 ac = scale(sub(corners[f[2]], a), 1.0 / frequency);
        auto grid = [&](int i, int j) { return vertexAt(add(a, add(scale(ab, i), scale(ac, j)))); };
        for (int i = 0; i < frequency; ++i)
            for (int j = 0; i + j < frequency; ++j) {
                mesh.faces.push_back({grid(i, j), grid(i + 1, j), grid(i, j + 1)});
                if (i + j < frequency - 1) mesh.faces.push_back({grid(i + 1, j), grid(i + 1, j + 1), grid(i, j + 1)});
            }
    }
    for (auto& f : mesh.faces) {
        const Vec3& p0 = mesh.positions[f[0]];
        const Vec3 n = cross(sub(mesh.positions[f[1]], p0), sub(mesh.positions[f[2]], p0));
        if (dot(n, p0) < 0.0) std::swap(f[1], f[2]);
    }
    mesh.normals = mesh.positions;
    return mesh;
}

// Vertex normals as the angle-weighted mean of the faces around each vertex.
void smoothNormals(Mesh& mesh)
{
    std::vector<Vec3> sum(mesh.positions.size(), Vec3{0, 0, 0});
    for (const auto& f : mesh.faces) {
        const Vec3 n = normalise(
            cross(sub(mesh.positions[f[1]], mesh.positions[f[0]]), sub(mesh.positions[f[2]], mesh.positions[f[0]])));
        for (int k = 0; k < 3; ++k) {
            const Vec3& p = mesh.positions[f[k]];
            const Vec3 e1 = normalise(sub(mesh.positions[f[(k + 1) % 3]], p));
            const Vec3 e2 = normalise(sub(mesh.positions[f[(k + 2) % 3]], p));
            const double angle = exact::acos(std::clamp(dot(e1, e2), -1.0, 1.0));
            sum[f[k]] = add(sum[f[k]], scale(n, angle));
        }
    }
    mesh.normals.resize(mesh.positions.size());
    for (size_t i = 0; i < sum.size(); ++i) mesh.normals[i] = normalise(sum[i]);
}

// Moves every vertex of a unit sphere along its direction to radius(direction).
void shapeRadially(Mesh& mesh, const std::function<double(const Vec3&)>& radius)
{
    for (auto& p : mesh.positions) p = scale(p, radius(p));
}

void fitRadius(Mesh& mesh, double target)
{
    double largest = 0.0;
    for (const auto& p : mesh.positions) largest = std::max(largest, length(p));
    for (auto& p : mesh.positions) p = scale(p, target / largest);
}

}  // namespace

Mesh makeBlob()
{
    Mesh mesh = geodesicSphere(8);
    shapeRadially(mesh, [](const Vec3& d) {
        return 1.0 + 0.16 * exact::sin(2.3 * d[0] + 1.1) * exact::cos(1.9 * d[1] - 0.4) +
               0.12 * exact::sin(3.1 * d[1] + 2.2 * d[2]) + 0.09 * exact::cos(3.7 * d[2] - 1.3 * d[0] + 0.7);
    });
    fitRadius(mesh, kBlobRadius);
    smoothNormals(mesh);
    return mesh;
}

Mesh makeSecondBlob()
{
    // Four metaballs round the centre; each direction of the sphere is pushed out to the
    // outermost point where the field reaches the threshold.
    const std::array<Vec3, 4> centres = {
        {{0.42, 0.25, 0.1}, {-0.38, 0.3, -0.15}, {0.05, -0.45, 0.3}, {-0.05, 0.0, -0.5}}};
    const std::array<double, 4> weights = {0.22, 0.18, 0.2, 0.16};
    constexpr double kThreshold = 1.0;
    auto field = [&](const Vec3& p) {
        double f = 0.0;
        for (size_t i = 0; i < centres.size(); ++i) {
            const Vec3 d = sub(p, centres[i]);
            f += weights[i] / (dot(d, d) + 1e-9);
        }
        return f;
    };
    Mesh mesh = geodesicSphere(9);
    for (size_t v = 0; v < mesh.positions.size(); ++v) {
        const Vec3 dir = mesh.positions[v];
        double outside = 3.0;
        double inside = outside;
        while (inside > 0.0 && field(scale(dir, inside)) < kThreshold) inside -= 0.02;
        outside = inside + 0.02;
        for (int it = 0; it < 40; ++it) {
            const double mid = 0.5 * (inside + outside);
            (field(scale(dir, mid)) < kThreshold ? outside : inside) = mid;
        }
        mesh.positions[v] = scale(dir, 0.5 * (inside + outside));
    }
    fitRadius(mesh, kFlownRadius);
    smoothNormals(mesh);
    return mesh;
}

Mesh makeSpikyBall()
{
    // Spikes stand on the twelve corners and the twenty face centres of the icosahedron;
    // at frequency 9 both are vertices of the sphere, so every spike ends in a sharp tip.
    const auto corners = icosahedronVertices();
    std::vector<Vec3> spikes(corners.begin(), corners.end());
    for (const auto& f : kIcosahedronFaces)
        spikes.push_back(normalise(add(corners[f[0]], add(corners[f[1]], corners[f[2]]))));
    Mesh mesh = geodesicSphere(9);
    shapeRadially(mesh, [&](const Vec3& d) {
        double best = 0.0;
        for (const auto& s : spikes) {
            const double angle = exact::acos(std::clamp(dot(d, s), -1.0, 1.0));
            best = std::max(best, exact::pow(std::max(0.0, 1.0 - angle / 0.3), 1.7));
        }
        return 0.6 + 0.55 * best;
    });
    fitRadius(mesh, kFlownRadius);
    smoothNormals(mesh);
    return mesh;
}

Mesh makeKnot()
{
    // A trefoil, the (2, 3) torus knot, as a closed tube.
    constexpr int kAlong = 120;
    constexpr int kAround = 10;
    constexpr double kTube = 0.42;
    auto curve = [](double t) {
        const double r = 2.0 + exact::cos(3.0 * t);
        return Vec3{r * exact::cos(2.0 * t), r * exact::sin(2.0 * t), exact::sin(3.0 * t)};
    };
    Mesh mesh;
    for (int i = 0; i < kAlong; ++i) {
        const double t = 2.0 * kPi * i / kAlong;
        const Vec3 c = curve(t);
        const Vec3 tangent = normalise(sub(curve(t + 1e-4), curve(t - 1e-4)));
        // The direction from the torus core to the curve is never parallel to the tangent and
        // closes up after one turn, so the tube has no twist seam.
        const Vec3 core = {2.0 * exact::cos(2.0 * t), 2.0 * exact::sin(2.0 * t), 0.0};
        Vec3 n = sub(c, core);
        n = normalise(sub(n, scale(tangent, dot(n, tangent))));
        const Vec3 b = cross(tangent, n);
        for (int j = 0; j < kAround; ++j) {
            const double phi = 2.0 * kPi * j / kAround;
            const Vec3 dir = add(scale(n, exact::cos(phi)), scale(b, exact::sin(phi)));
            mesh.positions.push_back(add(c, scale(dir, kTube)));
            mesh.normals.push_back(dir);
        }
    }
    for (int i = 0; i < kAlong; ++i)
        for (int j = 0; j < kAround; ++j) {
            const int a = i * kAround + j;
            const int b = i * kAround + (j + 1) % kAround;
            const int c = ((i + 1) % kAlong) * kAround + j;
            const int d = ((i + 1) % kAlong) * kAround + (j + 1) % kAround;
            mesh.faces.push_back({a, c, b});
            mesh.faces.push_back({b, c, d});
        }
    for (auto& f : mesh.faces) {
        const Vec3& p0 = mesh.positions[f[0]];
        const Vec3 g = cross(sub(mesh.positions[f[1]], p0), sub(mesh.positions[f[2]], p0));
        const Vec3 n = add(mesh.normals[f[0]], add(mesh.normals[f[1]], mesh.normals[f[2]]));
        if (dot(g, n) < 0.0) std::swap(f[1], f[2]);
    }
    fitRadius(mesh, kFlownRadius);
    return mesh;
}

Mesh makeBall()
{
    // A panelled ball: 12 pentagons and 20 hexagons, their seams pressed in as shallow
    // grooves. A smooth sphere would show the same reflection in every orientation; the
    // grooves and the slightly domed panels make the reflection break up and swim as it turns.
    const auto corners = icosahedronVertices();
    std::vector<Vec3> panels(corners.begin(), corners.end());
    for (const auto& f : kIcosahedronFaces)
        panels.push_back(normalise(add(corners[f[0]], add(corners[f[1]], corners[f[2]]))));
    Mesh mesh = geodesicSphere(9);
    shapeRadially(mesh, [&](const Vec3& d) {
        double first = 10.0;
        double second = 10.0;
        for (const auto& p : panels) {
            const double angle = exact::acos(std::clamp(dot(d, p), -1.0, 1.0));
            if (angle < first) {
                second = first;
                first = angle;
            } else if (angle < second) {
                second = angle;
            }
        }
        const double seam = 0.5 * (second - first);  // angular distance to the panel border
        return 1.0 - 0.07 * exact::exp(-seam * seam / 0.0012) - 0.03 * first;
    });
    fitRadius(mesh, kFlownRadius);
    smoothNormals(mesh);
    return mesh;
}

void writeXFile(const std::filesystem::path& file, const Mesh& mesh, const std::string& name,
                const std::string& description)
{
    // The show skips exactly nine lines before the vertex count, so the header is nine lines
    // of at most 78 characters; the first capital N after the faces must be that of
    // MeshNormals, and the normal count has a line of its own.
    std::string text;
    char buf[160];
    auto line = [&](const char* fmt, auto... args) {
        // A line without values is taken as it is: a format that is not a literal must not
        // reach printf on its own.
        if constexpr (sizeof...(args) == 0) {
            text += fmt;
        } else {
            std::snprintf(buf, sizeof buf, fmt, args...);
            text += buf;
        }
        text += '\n';
    };
    line("xof 0303txt 0032");
    line("// %s", description.c_str());
    line("// %zu vertices, %zu triangles, unit vertex normals", mesh.positions.size(), mesh.faces.size());
    line("");
    line("Frame %s {", name.c_str());
    line(" FrameTransformMatrix {");
    line("  1.0,0.0,0.0,0.0,0.0,1.0,0.0,0.0,0.0,0.0,1.0,0.0,0.0,0.0,0.0,1.0;;");
    line(" }");
    line(" Mesh %sMesh {", name.c_str());
    line("  %zu;", mesh.positions.size());
    auto vectors = [&](const std::vector<Vec3>& list) {
        for (size_t i = 0; i < list.size(); ++i)
            line("  %.6f;%.6f;%.6f;%c", list[i][0], list[i][1], list[i][2], i + 1 == list.size() ? ';' : ',');
    };
    auto faces = [&]() {
        line("  %zu;", mesh.faces.size());
        for (size_t i = 0; i < mesh.faces.size(); ++i)
            line("  3;%d,%d,%d;%c", mesh.faces[i][0], mesh.faces[i][1], mesh.faces[i][2],
                 i + 1 == mesh.faces.size() ? ';' : ',');
    };
    vectors(mesh.positions);
    faces();
    line("  MeshNormals {");
    line("   %zu;", mesh.normals.size());
    vectors(mesh.normals);
    faces();
    line("  }");
    line(" }");
    line("}");
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out) throw std::runtime_error("cannot write " + file.string());
}

void writeMeshes(const std::filesystem::path& dir)
{
    writeXFile(dir / "blob.x", makeBlob(), "Blob", "blob.x: a smooth organic blob");
    writeXFile(dir / "blob2.x", makeSecondBlob(), "Blob2", "blob2.x: four metaballs melted into one");
    writeXFile(dir / "spikboll.x", makeSpikyBall(), "SpikyBall", "spikboll.x: a ball with 32 spikes");
    writeXFile(dir / "orri.x", makeKnot(), "Trefoil", "orri.x: the group's emblem, a trefoil knot");
    writeXFile(dir / "boll.x", makeBall(), "Ball", "boll.x: a panelled ball");
}

}  // namespace datagen
