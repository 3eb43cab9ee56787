#pragma once
// Reading the show's text formats by position: numbers, one-character separators and lines of
// bounded length from a C++ input stream, with the stream's failed state doing the checking.
#include <array>
#include <filesystem>
#include <fstream>
#include <istream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>

#include "pc/dos_files.h"

namespace assets {

// Opens a DOS name as a text input stream, or nothing when it names no file that opens. Line
// ends are translated as a DOS text stream translates them, so a file written on DOS (CR LF)
// reads exactly like one written here: its lines are no longer by the CR.
inline std::optional<std::istringstream> openDosStream(const char* name)
{
    const auto path = pc::resolveDosPath(name);
    // A folder does not open as a file, as on DOS (reading one here would throw).
    std::error_code ec;
    if (!path || std::filesystem::is_directory(*path, ec)) return std::nullopt;
    std::ifstream file(*path, std::ios::binary);
    if (!file.is_open()) return std::nullopt;
    std::string text{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    size_t kept = 0;
    for (size_t i = 0; i < text.size(); ++i)
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) text[kept++] = text[i];
    text.resize(kept);
    return std::istringstream(std::move(text));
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
