// A user's broken data folder: every file the show reads, missing, empty, cut in half, random
// bytes of the same size, a folder, a FIFO or a link to /dev/zero in its place, or 2 GB of
// zeros (a sparse file); a mesh also without the ";;" after its last normal. The show must end
// with its one line and status, or play to its end where it tolerates the damage; never a
// signal, a hang or a sanitizer report. Each outcome is also written to bad-data-sweep/ in the
// build folder, for the table in the README.
#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <sstream>
#include <sys/stat.h>

#include "support/files.h"
#include "support/process.h"
#include "support/scratch_dir.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ScratchDir;

const char* const kFiles[] = {
    "intropic.raw", "vexaline.raw", "vexaline.pal", "wormhole.raw", "wormhole.pal", "bump.raw",
    "b_coding.raw", "b_music.raw",  "b_art.raw",    "colblob.raw",  "colblob.pal",  "envmap.raw",
    "envmap.pal",   "flare.raw",    "flare.pal",    "fractal.raw",  "fractal.pal",  "dragon.raw",
    "dragon.pal",   "blob.x",       "blob2.x",      "spikboll.x",   "orri.x",       "boll.x",
    "spline1.spl",  "spline2.spl",  "spline3.spl",  "spline4.spl",  "veriviva.xm",
};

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
    if (status == 0 && out.size() >= kEndText.size() && out.compare(out.size() - kEndText.size(), kEndText.size(), kEndText) == 0)
        return "plays to the end";
    const std::string loading = "Loading music\n";
    const size_t start = out.find(loading);
    std::string line = start == std::string::npos ? out : out.substr(start + loading.size());
    if (line.empty()) line = withoutHostLines(err);
    while (!line.empty() && line.back() == '\n') line.pop_back();
    return "\"" + line + "\", status " + std::to_string(status);
}

struct BadData : ::testing::TestWithParam<const char*> {};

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

INSTANTIATE_TEST_SUITE_P(EveryFile, BadData, ::testing::ValuesIn(kFiles), [](const auto& info) {
    std::string n = info.param;
    for (char& c : n)
        if (!std::isalnum(uint8_t(c))) c = '_';
    return n;
});

}  // namespace
