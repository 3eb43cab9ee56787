// The programs' system interface, as every system's form of it must behave. Written with the
// standard library alone, so that it runs wherever the programs do.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <system_error>

#include "host/platform/platform.h"
#include "pc/dos_files.h"
#include "support/files.h"
#include "support/scratch_dir.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ScratchDir;

struct Closer {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, Closer>;

void writeText(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

TEST(PlatformFileId, NamesAndStreamsOfOneFileAreOneFileAndOthersAreNot)
{
    ScratchDir dir;
    fs::create_directories(dir.path / "sub");
    writeText(dir.path / "a.txt", "a");
    writeText(dir.path / "b.txt", "b");
    fs::create_hard_link(dir.path / "a.txt", dir.path / "sub" / "hard.txt");

    const auto a = platform::fileId(dir.path / "a.txt");
    ASSERT_TRUE(a);
    EXPECT_FALSE(a->discards);
    // Another spelling, a relative name, a hard link: the same file.
    EXPECT_EQ(platform::fileId(dir.path / "sub" / ".." / "a.txt"), a);
    // (On another drive than the working folder's there is no relative name.)
    if (const fs::path relative = fs::relative(dir.path / "a.txt"); !relative.empty()) {
        EXPECT_EQ(platform::fileId(relative), a);
    }
    EXPECT_EQ(platform::fileId(dir.path / "sub" / "hard.txt"), a);
    // An open stream of it, whichever name opened it.
    File opened(platform::openForWriting(dir.path / "sub" / "hard.txt"));
    ASSERT_TRUE(opened);
    EXPECT_EQ(platform::fileId(fileno(opened.get())), a);

    EXPECT_NE(platform::fileId(dir.path / "b.txt"), a);
    EXPECT_NE(platform::fileId(dir.path / "sub"), a);
    EXPECT_FALSE(platform::fileId(dir.path / "missing.txt"));

    // A file made anew under the old name is another file, though the name is the same.
    opened.reset();
    fs::remove(dir.path / "a.txt");
    writeText(dir.path / "a.txt", "new");
    EXPECT_NE(platform::fileId(dir.path / "a.txt"), a);
}

TEST(PlatformFileId, StandardOutputIsTheFileItLeadsTo)
{
    // Whatever this test's standard output is, a stream that is not it is not it, and the
    // descriptor and its stream are one file.
    ScratchDir dir;
    File other(platform::openForWriting(dir.path / "other.txt"));
    ASSERT_TRUE(other);
    const auto out = platform::fileId(1);
    if (out) {
        EXPECT_EQ(platform::fileId(fileno(stdout)), out);
        EXPECT_NE(platform::fileId(fileno(other.get())), out);
    }
}

TEST(PlatformNullDevice, DiscardsWhatIsWrittenAndIsNoRegularFile)
{
    File null(std::fopen(platform::kNullDevice, "wb"));
    ASSERT_TRUE(null) << platform::kNullDevice;
    EXPECT_EQ(std::fputs("gone", null.get()) >= 0 && std::fflush(null.get()) == 0, true);
    const auto byStream = platform::fileId(fileno(null.get()));
    ASSERT_TRUE(byStream);
    EXPECT_TRUE(byStream->discards);
    const auto byName = platform::fileId(fs::path(platform::kNullDevice));
    ASSERT_TRUE(byName);
    EXPECT_TRUE(byName->discards);

    uint64_t size = 0;
    EXPECT_EQ(File(platform::openRegularFile(platform::kNullDevice, size)), nullptr);
}

TEST(PlatformFiles, OnlyARegularFileOpensForReading)
{
    ScratchDir dir;
    writeText(dir.path / "data.bin", std::string("a\r\nb\0c", 6));
    writeText(dir.path / "empty.bin", "");
    fs::create_directories(dir.path / "folder");

    uint64_t size = 99;
    File data(platform::openRegularFile(dir.path / "data.bin", size));
    ASSERT_TRUE(data);
    EXPECT_EQ(size, 6u);
    // In binary: every byte as stored.
    char bytes[8] = {};
    EXPECT_EQ(std::fread(bytes, 1, sizeof bytes, data.get()), 6u);
    EXPECT_EQ(std::string(bytes, 6), std::string("a\r\nb\0c", 6));
    File empty(platform::openRegularFile(dir.path / "empty.bin", size));
    ASSERT_TRUE(empty);
    EXPECT_EQ(size, 0u);

    for (const char* name : {"folder", "missing.bin"}) {
        SCOPED_TRACE(name);
        errno = 0;
        EXPECT_EQ(File(platform::openRegularFile(dir.path / name, size)), nullptr);
        EXPECT_NE(errno, 0);
    }
}

TEST(PlatformFiles, ANewFileIsMadeOnlyWhereNothingIs)
{
    ScratchDir dir;
    File made(platform::createNewFile(dir.path / "new.png"));
    ASSERT_TRUE(made);
    EXPECT_EQ(std::fputs("x\n", made.get()) >= 0, true);
    made.reset();
    EXPECT_EQ(testing_support::slurp(dir.path / "new.png"), "x\n");  // in binary: no CR added

    errno = 0;
    EXPECT_EQ(File(platform::createNewFile(dir.path / "new.png")), nullptr);
    EXPECT_EQ(errno, EEXIST);
    EXPECT_EQ(testing_support::slurp(dir.path / "new.png"), "x\n");
    fs::create_directories(dir.path / "folder");
    EXPECT_EQ(File(platform::createNewFile(dir.path / "folder")), nullptr);

    // Writing over a file empties it first, and keeps the bytes as given.
    File over(platform::openForWriting(dir.path / "new.png"));
    ASSERT_TRUE(over);
    EXPECT_EQ(std::fputs("a\nb\n", over.get()) >= 0, true);
    over.reset();
    EXPECT_EQ(testing_support::slurp(dir.path / "new.png"), "a\nb\n");
}

TEST(PlatformProgram, ItsPathIsTheRunningProgramsFile)
{
    const fs::path program = platform::programPath();
    ASSERT_FALSE(program.empty());
    EXPECT_TRUE(program.is_absolute()) << program;
    std::error_code ec;
    EXPECT_TRUE(fs::is_regular_file(program, ec)) << program;
    EXPECT_EQ(program.stem().string().rfind("vexaline_tests", 0), 0u) << program;
}

TEST(PlatformProgram, StandardErrorCanBeSilencedAndRestored)
{
    const int saved = platform::silenceStandardError();
    ASSERT_GE(saved, 0);
    std::fputs("this line goes nowhere\n", stderr);
    platform::restoreStandardError(saved);
    EXPECT_EQ(std::fflush(stderr), 0);
}

// A DOS name that starts at a root of the host's own ("/", "C:\\") is looked up from there,
// under no drive root at all.
TEST(DosNames, AnAbsoluteNameIsLookedUpFromTheHostsRoot)
{
    ScratchDir dir;
    fs::create_directories(dir.path / "Data");
    writeText(dir.path / "Data" / "Blob.X", "x");
    const fs::path absolute = fs::absolute(dir.path);
    std::string dosName = (absolute / "DATA" / "BLOB.X").string();
    for (char& c : dosName)
        if (c == '/') c = '\\';
    const auto found = pc::resolveDosPath(fs::path(), dosName);
    ASSERT_TRUE(found) << dosName;
    EXPECT_EQ(platform::fileId(*found), platform::fileId(dir.path / "Data" / "Blob.X"));
    // A relative name needs a drive root.
    EXPECT_FALSE(pc::resolveDosPath(fs::path(), "data\\blob.x"));
    EXPECT_TRUE(pc::resolveDosPath(dir.path, "data\\blob.x"));
}

}  // namespace
