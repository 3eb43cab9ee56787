// Pictures and palettes are read the way the show always read them, with the C library: one
// block read for a picture, 256 triplets scanned as "%d %d %d" for a palette. Both open only
// regular files (pc/data_file.h); a palette is read as a text of bounded lines, scanned here
// exactly as the C library's scanf scans it.
#include "assets/raw_picture.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>

#include "pc/bus.h"
#include "pc/data_file.h"

namespace assets {

namespace {

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// A picture's bytes as stored. Null when the name leads to no regular file (a folder, a FIFO
// or a device does not open, as a folder did not on DOS).
File openPicture(const char* name) { return File(pc::openDataFile(name).release()); }

// One "%d" of scanf: white space skipped, a sign, then the digits. The character that ends
// the number is left for the next read; a sign with no digit after it is used up, and the
// conversion fails. A number beyond the range keeps its low 32 bits, as glibc's does.
bool scanInteger(std::streambuf& text, int& value)
{
    using Traits = std::streambuf::traits_type;
    const auto eof = Traits::eof();
    auto c = text.sgetc();
    while (c != eof && std::isspace(uint8_t(c))) c = text.snextc();
    if (c == eof) return false;
    std::string number;
    if (c == '+' || c == '-') {
        number += char(c);
        c = text.snextc();
    }
    const size_t digitsFrom = number.size();
    while (c != eof && std::isdigit(uint8_t(c))) {
        number += char(c);
        c = text.snextc();
    }
    if (number.size() == digitsFrom) return false;
    value = int32_t(std::strtoll(number.c_str(), nullptr, 10));
    return true;
}

// One fscanf(file, "%d %d %d", ...): it stops at the first conversion that fails, and the
// values scanned before it are stored.
void scanTriplet(std::streambuf& text, int& red, int& green, int& blue)
{
    [[maybe_unused]] const bool scanned = scanInteger(text, red) && scanInteger(text, green) && scanInteger(text, blue);
}

// The file is closed before the program ends, as the C runtime's exit would close it.
[[noreturn]] void failWith(File& file, const char* format, const char* name)
{
    file.reset();
    pc::printOut(format, name);
    pc::exitProgram(0);
}

}  // namespace

void loadRawPicture(const char* name, uint8_t* destination, size_t count)
{
    File file = openPicture(name);
    if (!file) failWith(file, "Error opening raw data %s!", name);
    // A short file is no error: the read stops at its end and the rest of the destination
    // keeps what it held.
    [[maybe_unused]] const size_t read = std::fread(destination, 1, count, file.get());
    if (std::ferror(file.get())) failWith(file, "Error reading raw data %s!", name);
}

void loadTextPalette(const char* name, display::Palette& palette)
{
    pc::DataFile data = pc::openDataFile(name);
    File none;
    if (!data) failWith(none, "Error opening palette %s!", name);
    // Bigger than any palette could be: not read at all.
    if (pc::tooLargeForText(data)) failWith(none, "Error reading palette %s!", name);
    // As a text stream of bounded lines: a line longer than any palette's is an error where a
    // scan reaches it, as the stream's error indicator was.
    auto text = std::make_unique<pc::TextFileBuffer>(std::move(data));
    // A file in which not even the first triplet reads leaves these at 0, so its entries
    // are black rather than whatever the stack held.
    int red = 0, green = 0, blue = 0;
    for (size_t entry = 0; entry < 256; ++entry) {
        // faithful: the scan's result is not tested; once the numbers run out (or a token is
        // not a number) the last triplet read is stored again for every remaining entry.
        scanTriplet(*text, red, green, blue);
        // 8-bit intensity to 6-bit DAC value; no range check, the low 8 bits are kept.
        palette[3 * entry + 0] = uint8_t(red >> 2);
        palette[3 * entry + 1] = uint8_t(green >> 2);
        palette[3 * entry + 2] = uint8_t(blue >> 2);
    }
    if (text->stoppedEarly()) {
        text.reset();
        failWith(none, "Error reading palette %s!", name);
    }
}

void loadTexture(const char* baseName, uint8_t* texels, display::Palette& palette)
{
    // Built as strings, so a base name of any length fits.
    const std::string pictureName = std::string(baseName) + ".raw";
    const std::string paletteName = std::string(baseName) + ".pal";
    loadRawPicture(pictureName.c_str(), texels, 65536);
    loadTextPalette(paletteName.c_str(), palette);
}

}  // namespace assets
