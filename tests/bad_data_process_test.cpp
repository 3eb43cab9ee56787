// A user's broken data folder: every file the show reads, missing, empty, cut in half, random
// bytes of the same size, a folder, a FIFO or a link to /dev/zero in its place, or 2 GB of
// zeros (a sparse file); a mesh also without the ";;" after its last normal. The show must end
// with its one line and status, or play to its end where it tolerates the damage; never a
// signal, a hang or a sanitizer report. Each outcome is also written to bad-data-sweep/ in the
// build folder, for the table in docs/data.md.
#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <sstream>
#include <sys/stat.h>

#include "show/scenes.h"
#include "support/assets_fixtures.h"
#include "support/files.h"
#include "support/process.h"
#include "support/scratch_dir.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ScratchDir;

enum class Damage { Missing, Empty, CutInHalf, RandomBytes, Directory, Fifo, DevZero, HugeSparse, NoFinalTerminator };
const std::pair<Damage, const char*> kDamages[] = {
    {Damage::Missing, "missing"},
    {Damage::Empty, "empty"},
    {Damage::CutInHalf, "cut in half"},
    {Damage::RandomBytes, "random bytes"},
    {Damage::Directory, "a folder"},
    {Damage::Fifo, "a FIFO"},
    {Damage::DevZero, "a link to /dev/zero"},
    {Damage::HugeSparse, "2 GB of zeros"},
    {Damage::NoFinalTerminator, "no \";;\" after the last normal"},
};

const std::string kEndText = "Artwork   - Saltfern\n";

using testing_support::slurp;

void damage(const fs::path& file, Damage how, uint32_t seed)
{
    const std::string bytes = slurp(file);
    fs::remove(file);
    std::ofstream out;
    switch (how) {
    case Damage::Missing: return;
    case Damage::Directory: fs::create_directory(file); return;
    case Damage::Fifo: ASSERT_EQ(mkfifo(file.c_str(), 0644), 0); return;
    case Damage::DevZero: fs::create_symlink("/dev/zero", file); return;
    case Damage::HugeSparse:
        out.open(file, std::ios::binary);
        out.close();
        fs::resize_file(file, uint64_t(2) << 30);
        return;
    case Damage::NoFinalTerminator: {
        // The file ends right after the last normal's z: the first ";;" of the normals.
        const size_t last = bytes.find(";;", bytes.find("MeshNormals"));
        out.open(file, std::ios::binary);
        out.write(bytes.data(), std::streamsize(last));
        return;
    }
    case Damage::Empty: out.open(file, std::ios::binary); return;
    case Damage::CutInHalf:
        out.open(file, std::ios::binary);
        out.write(bytes.data(), std::streamsize(bytes.size() / 2));
        return;
    case Damage::RandomBytes: {
        std::mt19937 random(seed);
        std::string noise(bytes.size(), '\0');
        for (char& c : noise) c = char(random() & 0xFF);
        out.open(file, std::ios::binary);
        out.write(noise.data(), std::streamsize(noise.size()));
        return;
    }
    }
}

// The capture program's own lines about the run ("vexaline-capture: ..."), which follow the
// show's; what is left of `text`.
std::string withoutHostLines(const std::string& text)
{
    std::string kept;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("vexaline-capture: ", 0) != 0) kept += line + "\n";
    return kept;
}

// The one line the show ends with after its start-up lines (or "plays to the end").
std::string outcome(int status, const std::string& out, const std::string& err)
{
    if (status == 0 && out.size() >= kEndText.size() &&
        out.compare(out.size() - kEndText.size(), kEndText.size(), kEndText) == 0)
        return "plays to the end";
    const std::string loading = "Loading music\n";
    const size_t start = out.find(loading);
    std::string line = start == std::string::npos ? out : out.substr(start + loading.size());
    if (line.empty()) line = withoutHostLines(err);
    while (!line.empty() && line.back() == '\n') line.pop_back();
    return "\"" + line + "\", status " + std::to_string(status);
}

struct BadData : ::testing::TestWithParam<std::string> {};

TEST_P(BadData, EndsWithItsOneLineOrPlaysOn)
{
    const std::string name = GetParam();
    const std::string extension = fs::path(name).extension().string();
    std::ofstream table(fs::path(VEXALINE_SWEEP_DIR) / (name + ".md"));
    for (const auto& [how, label] : kDamages) {
        if (how == Damage::NoFinalTerminator && extension != ".x") continue;
        SCOPED_TRACE(name + ", " + label);
        ScratchDir dir;
        testing_support::copyDataFolder(VEXALINE_DATA, dir.path / "data");
        damage(dir.path / "data" / name, how, 1997);
        // A pending key keeps the run short: the flights and the logo show one frame each, the
        // other scenes, which load the rest of the files, run in full.
        const testing_support::Outcome r =
            testing_support::runProgram(dir.path, VEXALINE_CAPTURE, "--unthrottled --key-at 1");
        ASSERT_EQ(r.signal, 0) << "ended by a signal";
        ASSERT_FALSE(r.timedOut);
        const int status = r.status;
        const std::string &out = r.out, &err = r.err;
        EXPECT_EQ(err.find("Sanitizer"), std::string::npos) << err;
        EXPECT_EQ(err.find("runtime error"), std::string::npos) << err;
        const std::string seen = outcome(status, out, err);
        table << "| `" << name << "` | " << label << " | " << seen << " |\n";

        if (seen == "plays to the end") continue;
        EXPECT_TRUE(status == 0 || status == 1 || status == 255) << seen;
        const std::string dosName = "data\\" + name;
        // Only a regular file is data: anything else cannot be opened, as a missing file.
        if (how == Damage::Missing || how == Damage::Directory || how == Damage::Fifo || how == Damage::DevZero) {
            const std::string expected = extension == ".raw"   ? "\"Error opening raw data " + dosName + "!\", status 0"
                                         : extension == ".pal" ? "\"Error opening palette " + dosName + "!\", status 0"
                                         : extension == ".xm"  ? "\"MIDAS Error: Unable to open file\", status 255"
                                                               : "\"Unable to open " + dosName + "\", status 1";
            EXPECT_EQ(seen, expected);
        }
        EXPECT_NE(how, Damage::NoFinalTerminator) << "a mesh without its last terminator plays: " << seen;
        // One line, nothing else after the start-up lines.
        EXPECT_EQ(std::count(seen.begin(), seen.end(), '\n'), 0) << seen;
    }
}

// A closed octahedron as a mesh file: corners at `scale` (`scaleZ` on z) moved by `shiftZ`,
// every normal `normal` on each axis.
std::string octahedronMesh(double scale, double scaleZ, double shiftZ, double normal)
{
    const double corners[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    const char* const faces =
        "  8;\n  3;0,2,4;,\n  3;2,1,4;,\n  3;1,3,4;,\n  3;3,0,4;,\n"
        "  3;2,0,5;,\n  3;1,2,5;,\n  3;3,1,5;,\n  3;0,3,5;;\n";
    std::ostringstream mesh;
    mesh.precision(9);
    mesh << testing_support::meshHeader() << "  6;\n";
    for (int i = 0; i < 6; ++i)
        mesh << "  " << corners[i][0] * scale << ';' << corners[i][1] * scale << ';' << corners[i][2] * scaleZ + shiftZ
             << (i < 5 ? ";,\n" : ";;\n");
    mesh << faces << "  MeshNormals {\n  6;\n";
    for (int i = 0; i < 6; ++i) mesh << "  " << normal << ';' << normal << ';' << normal << (i < 5 ? ";,\n" : ";;\n");
    mesh << "  }\n }\n}\n";
    return mesh.str();
}

const char* const kMeshes[] = {"blob.x", "blob2.x", "spikboll.x", "orri.x", "boll.x"};
const char* const kPaths[] = {"spline1.spl", "spline2.spl", "spline3.spl", "spline4.spl"};

// Numbers no renderer can hold, as small files in place of the generated ones: meshes through
// the eye plane, far beyond the screen or with normals far from unit length, and flights that
// come close to the eye. The show plays to its end with no undefined arithmetic (the sanitizer
// build checks), and a face far outside the frame costs no more than one inside it.
TEST(CraftedNumbers, EveryRendererPlaysThemToTheEnd)
{
    const std::string nearTheEye =
        "8;\n0.1,0,1,0,0,0\n0.2,0.1,0.5,0.1,0,0\n0.3,0.1,0.1,0.2,0.1,0\n"
        "0.2,0,0.05,0.3,0.1,0.1\n0.1,0,0.01,0.4,0.2,0.1\n0,0.1,0.05,0.5,0.2,0.2\n"
        "-0.1,0.1,0.5,0.6,0.3,0.2\n-0.2,0,1,0.7,0.3,0.3\n";
    struct Case {
        const char* name;
        std::vector<const char*> files;
        std::string content;
    };
    const Case cases[] = {
        // The wormhole's eye is 2.5 before the mesh, the blobs' 2.0.
        {"a mesh through the wormhole's eye plane", {"blob.x"}, octahedronMesh(0.3, 0.5, -2.49999, 0.5)},
        {"a mesh through the blobs' eye plane", {"blob.x"}, octahedronMesh(0.3, 0.5, -1.99999, 0.5)},
        {"a wormhole mesh a hundred thousand times the screen", {"blob.x"}, octahedronMesh(1e5, 1, 0, 0.5)},
        {"meshes at the float's end", {std::begin(kMeshes), std::end(kMeshes)}, octahedronMesh(3e38, 3e38, 0, 0.5)},
        {"normals of a hundred thousand", {std::begin(kMeshes), std::end(kMeshes)}, octahedronMesh(0.3, 0.3, 0, 1e5)},
        {"normals at the float's end", {std::begin(kMeshes), std::end(kMeshes)}, octahedronMesh(0.3, 0.3, 0, 3e38)},
        {"flights that pass close to the eye", {std::begin(kPaths), std::end(kPaths)}, nearTheEye},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        testing_support::copyDataFolder(VEXALINE_DATA, dir.path / "data");
        for (const char* file : c.files) std::ofstream(dir.path / "data" / file, std::ios::binary) << c.content;
        const testing_support::Outcome r = testing_support::runProgram(dir.path, VEXALINE_CAPTURE, "--unthrottled");
        ASSERT_EQ(r.signal, 0) << "ended by a signal";
        ASSERT_FALSE(r.timedOut);
        EXPECT_EQ(r.err.find("Sanitizer"), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("runtime error"), std::string::npos) << r.err;
        EXPECT_EQ(outcome(r.status, r.out, r.err), "plays to the end");
    }
}

INSTANTIATE_TEST_SUITE_P(EveryFile, BadData, ::testing::ValuesIn(show::showDataFileNames()), [](const auto& info) {
    std::string n = info.param;
    for (char& c : n)
        if (!std::isalnum(uint8_t(c))) c = '_';
    return n;
});

}  // namespace
