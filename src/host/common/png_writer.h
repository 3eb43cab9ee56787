#pragma once
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>

namespace host {

// Writes an 8-bit RGB picture of width x height, row by row in `rgb`; returns false (with
// errno-style reason in `why`) on failure, or when `rgb` does not hold that many pixels.
bool writePng(const std::string& path, std::span<const uint8_t> rgb, int width, int height, std::string& why);
// The same into a stream the caller opened, and closes: it is flushed, not closed.
bool writePng(std::FILE* file, std::span<const uint8_t> rgb, int width, int height, std::string& why);

}  // namespace host
