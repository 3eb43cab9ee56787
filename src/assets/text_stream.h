#pragma once
// Reading the show's text formats by position: numbers, one-character separators and lines of
// bounded length from a C++ input stream, with the stream's failed state doing the checking.
#include <array>
#include <fstream>
#include <istream>

#include "pc/dos_files.h"

namespace assets {

// Opens a DOS name as a text input stream; a name that names no file gives a stream that
// failed to open.
inline std::ifstream openDosStream(const char* name)
{
    std::ifstream in;
    if (const auto path = pc::resolveDosPath(name)) in.open(*path);
    return in;
}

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
inline void readSeparator(std::istream& in)
{
    char separator = 0;
    in >> separator;
}

// The rest of the current line, at most 78 characters before its line end; a longer one
// leaves the stream failed.
inline void skipLine(std::istream& in)
{
    std::array<char, 79> line;
    in.getline(line.data(), line.size());
}

}  // namespace assets
