#pragma once
#include <cstdint>
#include <span>
#include <string>

namespace host {

// Writes an 8-bit RGB picture of width x height, row by row in `rgb`; returns false (with
// errno-style reason in `error`) on failure, or when `rgb` does not hold that many pixels.
bool writePng(const std::string& path, std::span<const uint8_t> rgb, int width, int height, std::string& error);

}  // namespace host
