// Raw pictures, text palettes and textures: what is read, what is tolerated, and the four
// failure lines with their status.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <system_error>

#include "assets/raw_picture.h"
#include "support/assets_fixtures.h"

namespace {

using testing_support::AssetsDir;
using testing_support::BoundMachine;
using testing_support::runReader;

std::vector<uint8_t> countingBytes(size_t count)
{
    std::vector<uint8_t> bytes(count);
    // The step 7 is odd, so the values repeat only after 256 bytes and a shifted copy shows. Byte
    // 0 is 1, which the failure test at the end relies on.
    for (size_t i = 0; i < count; ++i) bytes[i] = uint8_t(i * 7 + 1);
    return bytes;
}

// 256 lines "r g b" with entry i = (i, 255 - i, i / 2).
std::string paletteLines(int lines = 256)
{
    std::string text;
    for (int i = 0; i < lines; ++i)
        text += std::to_string(i) + " " + std::to_string(255 - i) + " " + std::to_string(i / 2) + "\n";
    return text;
}

TEST(RawPicture, ReadsExactlyTheCountAndAShortFileOnlyAsFarAsItGoes)
{
    AssetsDir dir;
    BoundMachine b{dir.config()};
    const std::vector<uint8_t> bytes = countingBytes(300);
    dir.write("pic.raw", bytes);
    dir.write("short.raw", std::vector<uint8_t>(bytes.begin(), bytes.begin() + 100));

    // The filler marks what the reader leaves alone. The file's own byte 200 is 1401 mod 256 =
    // 121, so reading one byte too many would be noticed.
    std::vector<uint8_t> destination(64000, 0xAB);
    auto run = runReader(b, [&] { assets::loadRawPicture("data\\pic.raw", destination.data(), 200); });
    EXPECT_FALSE(run.exited);
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.begin() + 200, destination.begin()));
    EXPECT_EQ(destination[200], 0xAB) << "a longer file is read only up to the count";

    // The filler is renewed, or bytes from the first read could hide what the second one does.
    destination.assign(64000, 0xAB);
    // The file has 100 bytes and 64000 are asked for. That is no error: nothing is printed and the
    // other 63900 bytes keep their old values.
    run = runReader(b, [&] { assets::loadRawPicture("data\\short.raw", destination.data(), 64000); });
    EXPECT_FALSE(run.exited);
    EXPECT_EQ(run.out, "");
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.begin() + 100, destination.begin()));
    EXPECT_TRUE(std::all_of(destination.begin() + 100, destination.end(), [](uint8_t v) { return v == 0xAB; }));
}

TEST(RawPicture, DosNamesMatchWhateverCaseTheFileHas)
{
    AssetsDir dir;
    BoundMachine b{dir.config()};
    dir.write("Mixed.RAW", std::vector<uint8_t>{1, 2, 3});
    uint8_t destination[3] = {};
    // Both the folder and the file name differ in case from what is on disk. The last of the three
    // bytes shows that the file was found and read to its end.
    const auto run = runReader(b, [&] { assets::loadRawPicture("DATA\\mixed.raw", destination, 3); });
    EXPECT_FALSE(run.exited);
    EXPECT_EQ(destination[2], 3);
}

TEST(TextPalette, ValuesAreScaledToSixBitsWhateverTheLineLayout)
{
    struct Case {
        const char* what;
        std::string text;
    };
    std::string oneLine = paletteLines();
    // Blanks, tabs and line ends are interchangeable, so the three layouts below must give the
    // same palette as one triplet a line.
    std::replace(oneLine.begin(), oneLine.end(), '\n', ' ');
    std::string tabs = paletteLines();
    std::replace(tabs.begin(), tabs.end(), ' ', '\t');
    std::string oneNumberALine = paletteLines();
    std::replace(oneNumberALine.begin(), oneNumberALine.end(), ' ', '\n');
    const Case cases[] = {
        {"256 lines", paletteLines()},
        {"one line", oneLine},
        {"tabs", tabs},
        {"one number a line, no final line end", oneNumberALine.substr(0, oneNumberALine.size() - 1)},
    };
    AssetsDir dir;
    BoundMachine b{dir.config()};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        dir.write("test.pal", c.text);
        display::Palette palette;
        // The expected values reach 63 at most, so an entry still holding 0xEE was not written.
        palette.fill(0xEE);
        const auto run = runReader(b, [&] { assets::loadTextPalette("data\\test.pal", palette); });
        ASSERT_FALSE(run.exited);
        for (int i = 0; i < 256; ++i) {
            // Each entry takes three bytes in the order red, green, blue, and each value loses its
            // two low bits. Entry 200, "200 55 100", becomes 50, 13, 25.
            ASSERT_EQ(palette[3 * i], i >> 2) << i;
            ASSERT_EQ(palette[3 * i + 1], (255 - i) >> 2) << i;
            ASSERT_EQ(palette[3 * i + 2], (i / 2) >> 2) << i;
        }
    }
    EXPECT_EQ(b.host.out, "");
}

TEST(TextPalette, ShiftsWithoutRangeCheckAndRepeatsTheLastTripletWhenNumbersRunOut)
{
    struct Case {
        const char* what;
        std::string text;
        int entry;
        uint8_t r, g, b;
    };
    const std::string last10Missing = paletteLines(246);
    // The shift is kept to 8 bits: 300 gives 75, 1023 gives 255, 1024 gives 256 and so 0, and -8
    // gives -2, stored as 0xFE. Numbers that run out leave the last values in place: after "4 8
    // 12", a lone 16 changes only red, so entry 1 is 4, 2, 3. With no number read at all, those
    // values are still 0.
    const Case cases[] = {
        {"255, 128, 3", "255 128 3", 0, 63, 32, 0},
        {"4 is the first value to give 1", "4 7 8", 0, 1, 1, 2},
        {"a negative value keeps the low 8 bits of its arithmetic shift", "-4 -1 -8", 0, 0xFF, 0xFF, 0xFE},
        {"a value above 255", "300 1023 1024", 0, 75, 255, 0},
        {"a signed number", "+8 8 8", 0, 2, 2, 2},
        {"the last ten lines missing: 246 repeats 245", last10Missing, 246, 245 >> 2, 10 >> 2, 122 >> 2},
        {"the last ten lines missing: 255 repeats 245", last10Missing, 255, 245 >> 2, 10 >> 2, 122 >> 2},
        {"a word stops the scan for good", "4 8 12\n16 20 24\nred 100 100\n200 200 200\n", 3, 4, 5, 6},
        {"a triplet cut short updates what it read", "4 8 12\n16\n", 1, 4, 2, 3},
        {"an empty file gives black", "", 0, 0, 0, 0},
        {"a file of words gives black", "no numbers here", 255, 0, 0, 0},
    };
    AssetsDir dir;
    BoundMachine b{dir.config()};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        dir.write("test.pal", c.text);
        display::Palette palette;
        // The filler matters for the black cases: their zeros must have been written by the
        // reader.
        palette.fill(0xEE);
        const auto run = runReader(b, [&] { assets::loadTextPalette("data\\test.pal", palette); });
        ASSERT_FALSE(run.exited);
        EXPECT_EQ(palette[3 * c.entry], c.r);
        EXPECT_EQ(palette[3 * c.entry + 1], c.g);
        EXPECT_EQ(palette[3 * c.entry + 2], c.b);
    }
    EXPECT_EQ(b.host.out, "");
}

TEST(Texture, ReadsBaseNameDotRawThenDotPal)
{
    AssetsDir dir;
    BoundMachine b{dir.config()};
    // A full texture of 65536 bytes, so the comparison below covers each texel.
    const std::vector<uint8_t> texels = countingBytes(65536);
    dir.write("flare.raw", texels);
    dir.write("flare.pal", paletteLines());
    // A base name far beyond what an 80-byte name buffer would hold.
    const std::string longName(120, 'x');
    dir.write(longName + ".raw", texels);
    dir.write(longName + ".pal", paletteLines());

    for (const std::string& base : {std::string("data\\flare"), "data\\" + longName}) {
        SCOPED_TRACE(base.size());
        // A new texture for each name, so the second load cannot pass on what the first one left.
        // It is on the heap because of its size.
        auto texture = std::make_unique<assets::Texture>();
        const auto run =
            runReader(b, [&] { assets::loadTexture(base.c_str(), texture->texels.data(), texture->palette); });
        ASSERT_FALSE(run.exited) << run.out;
        EXPECT_TRUE(std::equal(texels.begin(), texels.end(), texture->texels.begin()));
        // Red of entry 200, which is 50, shows that the palette was read from the .pal file beside
        // the picture.
        EXPECT_EQ(texture->palette[3 * 200], 200 >> 2);
    }
}

TEST(AssetFailures, PicturesAndPalettesPrintOneLineWithoutLineEndAndExitWithZero)
{
    AssetsDir dir;
    BoundMachine b{dir.config()};
    // A folder where a file is expected does not open. A file that opens but cannot be read:
    // this process's own memory, whose first page is never mapped, where the system shows it
    // as a file and a link can lead to it (Wine shows Linux's, but makes no such link).
    std::filesystem::create_directories(dir.scratch.path / "data" / "folder.raw");
    // The readers see the scratch folder's "data" as their own data folder, so these folders
    // answer to data\folder.raw and data\folder.pal.
    std::filesystem::create_directories(dir.scratch.path / "data" / "folder.pal");
    // With an error code the calls below report a failed link instead of throwing, so a system
    // without links skips those cases and the test goes on.
    std::error_code noLink;
    if (std::filesystem::exists("/proc/self/mem")) {
        std::filesystem::create_symlink("/proc/self/mem", dir.scratch.path / "data" / "unread.raw", noLink);
        if (!noLink)
            std::filesystem::create_symlink("/proc/self/mem", dir.scratch.path / "data" / "badpal.pal", noLink);
    }
    // Both conditions are needed: where /proc/self/mem does not exist no link was tried, and
    // noLink holds no error either.
    const bool unreadable = std::filesystem::exists("/proc/self/mem") && !noLink;
    // A texture's picture is read before its palette, so these two need a whole picture for the
    // palette's failure to be reached.
    dir.write("badpal.raw", countingBytes(65536));
    dir.write("nopal.raw", countingBytes(65536));

    std::vector<uint8_t> pixels(65536, 0xAB);
    display::Palette palette{};
    struct Case {
        std::function<void()> reader;
        const char* message;
        // Set for the cases that read through a link; they are skipped where the links could not
        // be made.
        bool needsUnreadable = false;
    };
    const Case cases[] = {
        {[&] { assets::loadRawPicture("data\\missing.raw", pixels.data(), 10); },
         "Error opening raw data data\\missing.raw!"},
        {[&] { assets::loadRawPicture("data\\folder.raw", pixels.data(), 10); },
         "Error opening raw data data\\folder.raw!"},
        {[&] { assets::loadRawPicture("data\\unread.raw", pixels.data(), 10); },
         "Error reading raw data data\\unread.raw!", true},
        {[&] { assets::loadTextPalette("data\\missing.pal", palette); }, "Error opening palette data\\missing.pal!"},
        {[&] { assets::loadTextPalette("data\\folder.pal", palette); }, "Error opening palette data\\folder.pal!"},
        {[&] { assets::loadTexture("data\\missing", pixels.data(), palette); },
         "Error opening raw data data\\missing.raw!"},
        {[&] { assets::loadTexture("data\\nopal", pixels.data(), palette); }, "Error opening palette data\\nopal.pal!"},
        {[&] { assets::loadTexture("data\\badpal", pixels.data(), palette); },
         "Error reading palette data\\badpal.pal!", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        if (c.needsUnreadable && !unreadable) continue;
        const auto run = runReader(b, c.reader);
        EXPECT_TRUE(run.exited);
        // These readers end the program with status 0, while the mesh reader ends it with 1. The
        // messages also have no line end, which the exact comparison below checks.
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.out, c.message);
        EXPECT_EQ(run.err, "");
    }
    // Only the texture cases with a whole picture change the filler, and byte 0 of that picture is
    // 1. The case without a palette needs no link, so this holds on systems that skip the
    // unreadable files.
    EXPECT_EQ(pixels[0], 1) << "the picture is read before the palette is opened";
}

}  // namespace
