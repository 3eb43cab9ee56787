// What a hostile user can put where a data file should be: a FIFO, a device, a socket or a
// folder, a file bigger than any of the show's, a line longer than any of its formats, a file
// that opens but cannot be read. Every reader (picture, palette, mesh, path, music) ends at once
// with its own line and status, or loads, and reads no more of the file than it can mean.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <string>

#include "assets/object_loader.h"
#include "assets/raw_picture.h"
#include "assets/scene_assets.h"
#include "music/midas.h"
#include "pc/data_file.h"
#include "support/assets_fixtures.h"

namespace {

namespace fs = std::filesystem;
using testing_support::AssetsDir;
using testing_support::BoundMachine;
using testing_support::runReader;

// Bytes this process has read so far, through any descriptor.
uint64_t bytesReadByThisProcess()
{
    std::ifstream io("/proc/self/io");
    std::string key;
    uint64_t value = 0;
    while (io >> key >> value)
        if (key == "rchar:") return value;
    return 0;
}

void makeSocket(const fs::path& path)
{
    const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(s, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(path.string().size(), sizeof address.sun_path);
    std::strcpy(address.sun_path, path.c_str());
    ASSERT_EQ(::bind(s, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0) << path;
    ::close(s);
}

// `prefix`, then a hole up to `size` bytes in all (read as zeros, held by no disk block).
void writeSparse(const fs::path& path, const std::string& prefix, uint64_t size)
{
    std::ofstream(path, std::ios::binary).write(prefix.data(), std::streamsize(prefix.size()));
    fs::resize_file(path, size);
}

constexpr uint64_t kTwoGigabytes = uint64_t(2) << 30;
constexpr uint64_t kSixtyMegabytes = uint64_t(60) << 20;

// What a file does to every reader, as far as it matters.
enum class Effect {
    CannotOpen,   // not a regular file
    TooLarge,     // beyond the size any reader holds
    LineTooLong,  // a first line longer than any line of a text format
    Unreadable,   // opens, but the first read fails
    Zeros,        // a file of zeros under the size bound
};

struct Special {
    const char* what;
    Effect effect;
    std::function<void(const fs::path&)> make;
};

const Special kSpecials[] = {
    {"a FIFO", Effect::CannotOpen, [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0644), 0); }},
    {"a link to /dev/zero", Effect::CannotOpen, [](const fs::path& p) { fs::create_symlink("/dev/zero", p); }},
    {"a link to /dev/urandom", Effect::CannotOpen, [](const fs::path& p) { fs::create_symlink("/dev/urandom", p); }},
    {"a link to /dev/null", Effect::CannotOpen, [](const fs::path& p) { fs::create_symlink("/dev/null", p); }},
    {"a socket", Effect::CannotOpen, makeSocket},
    {"a folder", Effect::CannotOpen, [](const fs::path& p) { fs::create_directory(p); }},
    {"a link to a folder", Effect::CannotOpen, [](const fs::path& p) { fs::create_directory_symlink("/", p); }},
    {"a link that leads nowhere", Effect::CannotOpen, [](const fs::path& p) { fs::create_symlink("nowhere", p); }},
    {"2 GB of zeros, sparse", Effect::TooLarge, [](const fs::path& p) { writeSparse(p, "", kTwoGigabytes); }},
    {"a good start continued by a hole to 2 GB", Effect::TooLarge,
     [](const fs::path& p) { writeSparse(p, "3;\n0,0,5,0,0,0\n", kTwoGigabytes); }},
    {"64 MB and one byte", Effect::TooLarge, [](const fs::path& p) { writeSparse(p, "", pc::kMaxFileBytes + 1); }},
    {"60 MB of zeros, sparse", Effect::Zeros, [](const fs::path& p) { writeSparse(p, "", kSixtyMegabytes); }},
    {"a first line of 70000 digits, then a hole to 60 MB", Effect::LineTooLong,
     [](const fs::path& p) { writeSparse(p, std::string(70000, '7'), kSixtyMegabytes); }},
    {"this process's memory, whose first page is never mapped", Effect::Unreadable,
     [](const fs::path& p) { fs::create_symlink("/proc/self/mem", p); }},
};

// One reader on data\special.EXT: what it said (or "loads"), and its status.
struct Reader {
    const char* extension;
    std::function<std::string(BoundMachine&)> run;
    std::function<std::string(Effect)> expected;
};

std::string seen(const testing_support::RunResult& run)
{
    if (!run.exited) return "loads";
    return "\"" + run.out + run.err + "\", status " + std::to_string(run.status);
}

const Reader kReaders[] = {
    {"raw",
     [](BoundMachine& b) {
         std::vector<uint8_t> pixels(64000);
         return seen(runReader(b, [&] { assets::loadRawPicture("data\\special.raw", pixels.data(), pixels.size()); }));
     },
     [](Effect e) -> std::string {
         switch (e) {
         case Effect::CannotOpen: return "\"Error opening raw data data\\special.raw!\", status 0";
         case Effect::Unreadable: return "\"Error reading raw data data\\special.raw!\", status 0";
         default: return "loads";  // a picture reads its own count of bytes, lines or not
         }
     }},
    {"pal",
     [](BoundMachine& b) {
         display::Palette palette{};
         return seen(runReader(b, [&] { assets::loadTextPalette("data\\special.pal", palette); }));
     },
     [](Effect e) -> std::string {
         switch (e) {
         case Effect::CannotOpen: return "\"Error opening palette data\\special.pal!\", status 0";
         case Effect::Zeros: return "loads";  // faithful: no number at all reads as black
         default: return "\"Error reading palette data\\special.pal!\", status 0";
         }
     }},
    {"x",
     [](BoundMachine& b) {
         assets::Object3D object;
         return seen(runReader(b, [&] { assets::loadObject(object, "data\\special.x"); }));
     },
     [](Effect e) -> std::string {
         return e == Effect::CannotOpen ? "\"Unable to open data\\special.x\n\", status 1"
                                        : "\"Invalid object!\n\", status 1";
     }},
    {"spl", [](BoundMachine& b) { return seen(runReader(b, [&] { assets::loadSplinePath("data\\special.spl"); })); },
     [](Effect e) -> std::string {
         return e == Effect::CannotOpen ? "\"Unable to open data\\special.spl\n\", status 1"
                                        : "\"Invalid spline path!\n\", status 1";
     }},
    {"xm",
     [](BoundMachine&) -> std::string {
         music::detectSoundDevice();
         EXPECT_EQ(music::initSound(), music::Error::Ok);
         music::Module module = nullptr;
         const int code = music::loadModule("data\\special.xm", true, nullptr, &module);
         music::closeSound();
         return music::errorText(code);
     },
     [](Effect e) -> std::string {
         switch (e) {
         case Effect::CannotOpen: return "Unable to open file";
         case Effect::TooLarge: return "Not enough memory";
         case Effect::Unreadable: return "Unable to read file";
         default: return "Invalid module file";
         }
     }},
};

TEST(SpecialFiles, EveryReaderEndsAtOnceWithItsOwnLineOrLoads)
{
    for (const Special& special : kSpecials) {
        for (const Reader& reader : kReaders) {
            const std::string name = std::string("special.") + reader.extension;
            SCOPED_TRACE(std::string(special.what) + " as " + name);
            AssetsDir dir;
            BoundMachine b{dir.config()};
            special.make(dir.scratch.path / "data" / name);
            const uint64_t before = bytesReadByThisProcess();
            EXPECT_EQ(reader.run(b), reader.expected(special.effect));
            const uint64_t read = bytesReadByThisProcess() - before;
            // The music is read whole, as it always was (up to its bound); every other reader
            // stops where the file stops being what it should be.
            if (std::string(reader.extension) != "xm") {
                EXPECT_LT(read, uint64_t(1) << 20);
            }
        }
    }
}

// A good file that goes on far beyond what its reader reads: the reader loads what it needs and
// reads little more.
TEST(SpecialFiles, AGoodFileWithAHugeTailLoadsAndIsReadNoFurtherThanNeeded)
{
    std::string palette;
    for (int i = 0; i < 256; ++i) palette += std::to_string(i) + " 0 0\n";
    const std::string mesh = testing_support::meshHeader() +
                             "  3;\n 0;0;1;,\n 1;0;1;,\n 0;1;1;;\n  1;\n  3;0,1,2;;\n"
                             " MeshNormals {\n  3;\n 0;0;1;,\n 0;0;1;,\n 0;0;1;;\n }\n";
    AssetsDir dir;
    BoundMachine b{dir.config()};
    writeSparse(dir.scratch.path / "data" / "tail.pal", palette, kSixtyMegabytes);
    writeSparse(dir.scratch.path / "data" / "tail.x", mesh, kSixtyMegabytes);
    writeSparse(dir.scratch.path / "data" / "tail.spl", "2;\n0,0,5,0,0,0\n1,1,6,1,1,1\n", kSixtyMegabytes);
    const uint64_t before = bytesReadByThisProcess();
    display::Palette loaded{};
    assets::Object3D object;
    int32_t points = 0;
    const auto run = runReader(b, [&] {
        assets::loadTextPalette("data\\tail.pal", loaded);
        assets::loadObject(object, "data\\tail.x");
        points = assets::loadSplinePath("data\\tail.spl");
    });
    EXPECT_LT(bytesReadByThisProcess() - before, uint64_t(1) << 20);
    ASSERT_FALSE(run.exited) << run.out;
    EXPECT_EQ(loaded[3 * 255], 255 >> 2);
    EXPECT_EQ(object.vertexCount, 3);
    EXPECT_EQ(points, 2);
    EXPECT_EQ(assets::splinePath.positionZ[1], 6);
}

// The text bounds themselves: a line may be as long as the bound, and the text stops where the
// first longer line passes it, but only when that character is asked for. CR LF reads as LF,
// also where the two fall into two reads of the file.
TEST(SpecialFiles, TextLinesAreBoundedAndDosLineEndsReadAsOne)
{
    AssetsDir dir;
    BoundMachine b{dir.config()};
    auto readAll = [](const char* name, size_t atMost = size_t(-1)) {
        pc::TextFileBuffer text(pc::openDataFile(name));
        std::string got;
        for (int c; got.size() < atMost && (c = text.sbumpc()) != EOF;) got += char(c);
        return std::make_pair(got, text.stoppedEarly());
    };
    const size_t bound = pc::kMaxTextLineLength;
    dir.write("longest.txt", std::string(bound, 'a') + "\n" + std::string(bound, 'b'));
    dir.write("longer.txt", "ok\n" + std::string(bound + 1, 'c') + "\nnot read");
    std::string dos = "yy";  // puts a CR at the end of the first read and its LF at the start of the next
    for (int i = 0; i < 30000; ++i) dos += "x\r\n";
    dir.write("dos.txt", dos + "\r" + "lone\rCR\r");

    const auto [longest, longestStopped] = readAll("data\\longest.txt");
    EXPECT_EQ(longest.size(), 2 * bound + 1);
    EXPECT_FALSE(longestStopped);

    const auto [longer, longerStopped] = readAll("data\\longer.txt");
    EXPECT_EQ(longer, "ok\n" + std::string(bound, 'c'));
    EXPECT_TRUE(longerStopped);
    EXPECT_FALSE(readAll("data\\longer.txt", 100).second) << "the long line's end was never asked for";

    std::string expected = "yy";
    for (int i = 0; i < 30000; ++i) expected += "x\n";
    const auto [text, stopped] = readAll("data\\dos.txt");
    EXPECT_EQ(text, expected + "\rlone\rCR\r");
    EXPECT_FALSE(stopped);
}

}  // namespace
