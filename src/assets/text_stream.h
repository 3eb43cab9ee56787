#pragma once
// Reading the show's text formats by position: numbers, one-character separators and lines of
// bounded length from a C++ input stream, with the stream's failed state doing the checking.
#include <array>
#include <istream>
#include <optional>
#include <utility>

#include "pc/data_file.h"

namespace assets {

// A data file read as a DOS text stream (see pc/data_file.h): lines of bounded length, CR LF
// read as LF, so a file written on DOS (CR LF) reads exactly like one written here.
class TextFile {
public:
    explicit TextFile(const char* name)
    {
        pc::DataFile file = pc::openDataFile(name);
        opened_ = bool(file);
        tooLarge_ = pc::tooLargeForText(file);
        if (opened_ && !tooLarge_) stream_.rdbuf(&buffer_.emplace(std::move(file)));
    }
    TextFile(const TextFile&) = delete;
    TextFile& operator=(const TextFile&) = delete;

    // False when the name leads to no regular file: missing, a folder, a FIFO, a device.
    bool opened() const { return opened_; }
    // Opened, but longer than any text file of the show can be; nothing is read.
    bool tooLarge() const { return tooLarge_; }
    std::istream& stream() { return stream_; }
    // The text ended before the file did: a line or the file beyond its bound, or a read error.
    bool stoppedEarly() const { return buffer_ && buffer_->stoppedEarly(); }

private:
    bool opened_ = false, tooLarge_ = false;
    std::optional<pc::TextFileBuffer> buffer_;
    std::istream stream_{nullptr};
};

// One number with white space before it. A read that fails leaves `value` as it was (the
// stream stays failed, so every later read fails too).
template <typename T>
bool readValue(std::istream& in, T& value)
{
    T read{};
    if (!(in >> read)) return false;
    value = read;
    return true;
}

// A separator is the next character that is not white space; its value is never looked at.
// faithful: a missing separator is not noticed; the next number's first character is taken
// for it, so "1.0 2.0 3.0;;" reads as 1.0, .0 and .0.
inline void readSeparator(std::istream& in)
{
    char separator = 0;
    in >> separator;
}

// The rest of the current line, read into a line buffer of 79 bytes. faithful: a line of more
// than 78 characters does not fit and leaves the stream failed.
inline void skipLine(std::istream& in)
{
    std::array<char, 79> line;
    in.getline(line.data(), line.size());
}

}  // namespace assets
