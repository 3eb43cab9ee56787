#pragma once
#include <cstdint>
#include <string>

namespace host {

// Writes an 8-bit RGB picture; returns false (with errno-style reason in `error`) on failure.
bool writePng(const std::string& path, const uint8_t* rgb, int width, int height, std::string& error);

}  // namespace host
