/*
 * Parses the generated palettes, meshes and flight paths and repeats the drawing arithmetic on
 * them in float32. The mesh and path readers walk the file's text with a Cursor, whose failure
 * flag stays set once a number or separator is missing. Format faults go into the result's problem
 * string and are not thrown, so callers have to check it before using the data. Both transforms
 * build their matrix with rotation() and run points and normals through apply(); the two normalZ
 * functions then tell from the results which way a face is turned.
 */
#include "show_reader.h"

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace showview {

std::filesystem::path dataDir() { return VEXALINE_TEST_DATA_DIR; }

// A file that cannot be opened gives an empty vector, not an error.
std::vector<uint8_t> readBytes(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string readText(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

PaletteRead readPalette(const std::filesystem::path& file)
{
    PaletteRead out;
    std::istringstream in(readText(file));
    std::string token;
    std::vector<int> values;
    while (in >> token) {
        for (char ch : token)
            if (!std::isdigit(uint8_t(ch))) {
                out.problem = "not a decimal number: " + token;
                return out;
            }
        const int v = std::atoi(token.c_str());
        // The length limit also turns away zero-padded numbers such as 0012.
        if (v > 255 || token.size() > 3) {
            out.problem = "out of range: " + token;
            return out;
        }
        values.push_back(v);
    }
    if (values.size() != 768) {
        out.problem = std::to_string(values.size()) + " numbers instead of 768";
        return out;
    }
    // Dropping the low two bits brings 0..255 to 0..63: 255 becomes 63 and 130 becomes 32.
    for (int i = 0; i < 256; ++i)
        out.entries.push_back({values[3 * i] >> 2, values[3 * i + 1] >> 2, values[3 * i + 2] >> 2});
    return out;
}

namespace {

// A cursor over text with the show's reading primitives.
class Cursor {
public:
    explicit Cursor(std::string text) : text_(std::move(text)) {}
    bool failed() const { return failed_; }
    bool atEnd() const { return pos_ >= text_.size(); }

    std::string line()
    {
        const size_t end = text_.find('\n', pos_);
        std::string l = text_.substr(pos_, end == std::string::npos ? std::string::npos : end - pos_);
        pos_ = end == std::string::npos ? text_.size() : end + 1;
        return l;
    }
    void skipSpace()
    {
        while (pos_ < text_.size() && std::isspace(uint8_t(text_[pos_]))) ++pos_;
    }
    int integer()
    {
        skipSpace();
        const char* start = text_.c_str() + pos_;
        char* end = nullptr;
        const long v = std::strtol(start, &end, 10);
        // Nothing was converted, so the cursor stays where it is; the flag is never cleared, and
        // the readers' loops stop on it.
        if (end == start) failed_ = true;
        pos_ += size_t(end - start);
        return int(v);
    }
    float real()
    {
        skipSpace();
        const char* start = text_.c_str() + pos_;
        char* end = nullptr;
        const float v = std::strtof(start, &end);
        if (end == start) failed_ = true;
        pos_ += size_t(end - start);
        return v;
    }
    // Takes whatever character comes next and leaves judging it to the caller; the 0 returned at
    // the end of the text does not pass isSeparator either.
    char separator()
    {
        skipSpace();
        if (atEnd()) {
            failed_ = true;
            return 0;
        }
        return text_[pos_++];
    }
    // Reads characters up to `wanted`; returns the whole line that holds it.
    bool findChar(char wanted, std::string& lineOut)
    {
        while (pos_ < text_.size() && text_[pos_] != wanted) ++pos_;
        // The search has used up the text by now, and lineOut keeps its old value.
        if (pos_ >= text_.size()) return false;
        const size_t start = text_.rfind('\n', pos_);
        const size_t end = text_.find('\n', pos_);
        lineOut =
            text_.substr(start == std::string::npos ? 0 : start + 1, (end == std::string::npos ? text_.size() : end) -
                                                                         (start == std::string::npos ? 0 : start + 1));
        ++pos_;
        return true;
    }

private:
    std::string text_;
    size_t pos_ = 0;
    bool failed_ = false;
};

bool isSeparator(char c) { return c == ';' || c == ','; }

}  // namespace

// Reads in strict file order: nine header lines, counted vertices, counted faces, then one normal
// per vertex. A separator fault is noted only if no problem stands yet, while a missing normals
// heading replaces any earlier one.
ObjectFile readObject(const std::filesystem::path& file)
{
    ObjectFile out;
    Cursor in(readText(file));
    for (int i = 0; i < 9; ++i) {
        out.headerLines.push_back(in.line());
        if (out.headerLines.back().size() > 78) out.problem = "header line " + std::to_string(i + 1) + " too long";
    }
    // The separators are written as ; and , here: anything else would be a mistake in the
    // writer even though the show would accept it.
    auto sep = [&]() {
        if (!isSeparator(in.separator()) && out.problem.empty()) out.problem = "unexpected separator";
    };
    const int v = in.integer();
    sep();
    // Without the failure check, a large count over a cut-off file would go on adding zero
    // vertices.
    for (int i = 0; i < v && !in.failed(); ++i) {
        ObjVertex vx{};
        vx.x = in.real();
        sep();
        vx.y = in.real();
        sep();
        vx.z = in.real();
        sep();
        // The third separator closes z and this fourth one the whole vertex, as in 1;2;3;, before
        // the next.
        sep();
        out.vertices.push_back(vx);
    }
    in.line();
    const int f = in.integer();
    sep();
    for (int i = 0; i < f && !in.failed(); ++i) {
        ObjFace face{};
        face.corners = in.integer();
        sep();
        face.v0 = in.integer();
        sep();
        face.v1 = in.integer();
        sep();
        face.v2 = in.integer();
        sep();
        sep();
        out.faces.push_back(face);
    }
    if (!in.findChar('N', out.normalsHeading)) {
        out.problem = "no normals";
        return out;
    }
    // Drops the rest of the heading line and the whole line after it; the normals are then matched
    // to the vertices by position alone.
    in.line();
    in.line();
    for (auto& vx : out.vertices) {
        vx.nx = in.real();
        sep();
        vx.ny = in.real();
        sep();
        vx.nz = in.real();
        sep();
        sep();
    }
    if (in.failed() && out.problem.empty()) out.problem = "malformed number";
    return out;
}

PathFile readPath(const std::filesystem::path& file)
{
    PathFile out;
    const std::string text = readText(file);
    Cursor in(text);
    out.pointCount = in.integer();
    if (!isSeparator(in.separator())) out.problem = "no separator after the count";
    for (int i = 0; i < out.pointCount && !in.failed(); ++i)
        for (int c = 0; c < 6; ++c) {
            out.channels[c].push_back(in.real());
            // The sixth value needs only white space after it; reading a separator there would eat
            // the first character of the next record.
            if (c < 5 && !isSeparator(in.separator())) out.problem = "missing separator";
        }
    if (in.failed()) out.problem = "malformed record";
    in.skipSpace();
    if (!in.atEnd() && out.problem.empty()) out.problem = "text after the last record";
    return out;
}

// The matrix is stored row by row, and zero angles give the identity. With a alone at a quarter
// turn, (1, 0, 0) goes to about (0, -1, 0).
Matrix rotation(float a, float b, float c)
{
    const float sa = float(std::sin(double(a)));
    const float ca = float(std::cos(double(a)));
    const float sb = float(std::sin(double(b)));
    const float cb = float(std::cos(double(b)));
    const float sc = float(std::sin(double(c)));
    const float cc = float(std::cos(double(c)));
    const double dsa = sa, dca = ca, dsb = sb, dcb = cb, dsc = sc, dcc = cc;
    return Matrix{{float(dsa * dsb * dsc + dca * dcc), float(dsa * dcb), float(dca * dsc - dsa * dsb * dcc),
                   float(dca * dsb * dsc - dsa * dcc), float(dca * dcb), float(-dca * dsb * dcc - dsa * dsc),
                   float(-dcb * dsc), float(dsb), float(dcb * dcc)}};
}

std::array<float, 3> apply(const Matrix& m, float x, float y, float z)
{
    const auto& k = m.m;
    return {float(double(k[0]) * x + double(k[1]) * y + double(k[2]) * z),
            float(double(k[3]) * x + double(k[4]) * y + double(k[5]) * z),
            float(double(k[6]) * x + double(k[7]) * y + double(k[8]) * z)};
}

// Ties go to the even number in the default rounding mode: 2.5 gives 2 and 3.5 gives 4.
int nearest(double v) { return int(std::nearbyint(v)); }

// The returned screen positions belong to the orientation before this call's turn; a further call
// with zero angles shows the new one. The vertices are overwritten, so turns and their float
// rounding accumulate. Each z + viewDistance has to stay above zero.
std::vector<Projected> rotateAndProject(std::vector<ObjVertex>& vertices, float a, float b, float c, float viewDistance)
{
    const Matrix m = rotation(a, b, c);
    std::vector<Projected> out;
    out.reserve(vertices.size());
    for (auto& v : vertices) {
        const float w = float(double(v.z) + viewDistance);
        const double inv = 1.0 / w;
        // With x = y = 0.5, z = 0 and viewDistance 2.5 the column is 120 + 160 = 280, stored as
        // 71680, and the row is 96 + 100 = 196.
        out.push_back({(nearest(v.x * inv * 600.0) + 160) * 256, nearest(v.y * inv * 600.0 * 0.8) + 100});
        const auto p = apply(m, v.x, v.y, v.z);
        const auto n = apply(m, v.nx, v.ny, v.nz);
        v = {p[0], p[1], p[2], n[0], n[1], n[2]};
    }
    return out;
}

// Cross product of the two edges at the middle corner, from x and y alone. Corners (0, 0), (0, 1),
// (1, 0) give 1, the reverse order gives -1, and a face seen edge-on gives 0.
float effectNormalZ(const std::vector<ObjVertex>& vs, const ObjFace& f)
{
    const ObjVertex& p0 = vs[f.v0];
    const ObjVertex& p1 = vs[f.v1];
    const ObjVertex& p2 = vs[f.v2];
    return float((double(p2.y) - p1.y) * (double(p0.x) - p1.x) - (double(p0.y) - p1.y) * (double(p2.x) - p1.x));
}

// The angles are absolute and the source stays unchanged, unlike in rotateAndProject. Vertices
// behind the viewer are projected too, so the screen positions mean something only while nearestW
// is positive.
Placed placeAndProject(const std::vector<ObjVertex>& source, float a, float b, float c, float tx, float ty, float tz)
{
    const Matrix m = rotation(a, b, c);
    Placed out;
    out.nearestW = 1e30f;
    for (const auto& v : source) {
        const auto p = apply(m, v.x, v.y, v.z);
        const auto n = apply(m, v.nx, v.ny, v.nz);
        out.work.push_back({p[0], p[1], p[2], n[0], n[1], n[2]});
        const float w = float(double(tz) + p[2]);
        out.nearestW = std::min(out.nearestW, w);
        out.screen.push_back({(nearest((double(tx) + p[0]) / w * 600.0) + 160) * 256,
                              nearest((double(ty) + p[1]) / w * 600.0 * 0.8) + 100});
    }
    return out;
}

// Same formula as effectNormalZ, but on projected corners, so perspective counts. screenX is
// scaled by 256, which leaves the sign usable but not the size.
float sceneNormalZ(const Placed& placed, const ObjFace& f)
{
    const auto& s0 = placed.screen[f.v0];
    const auto& s1 = placed.screen[f.v1];
    const auto& s2 = placed.screen[f.v2];
    return float((double(s2.screenY) - s1.screenY) * (double(s0.screenX) - s1.screenX) -
                 (double(s0.screenY) - s1.screenY) * (double(s2.screenX) - s1.screenX));
}

// Runs from p[i + 1] at u = 0 to p[i + 2] at u = 1, with slopes taken from the neighbours on
// either side. Needs t >= 0 and int(t) + 3 inside the channel. Points 0, 1, 2, 3 at t = 0.5 give a
// = b = 0 and the value 1.5.
float evalCatmullRom(const std::vector<float>& p, float t)
{
    const int i = int(t);
    const float u = t - float(i);
    const float p0 = p[i], p1 = p[i + 1], p2 = p[i + 2], p3 = p[i + 3];
    const float m1 = (p2 - p0) * 0.5f;
    const float m2 = (p3 - p1) * 0.5f;
    const float a = m2 - 2.0f * p2 + m1 + 2.0f * p1;
    const float b = (m2 - 3.0f * a - m1) * 0.5f;
    return a * u * u * u + b * u * u + m1 * u + p1;
}

}  // namespace showview
