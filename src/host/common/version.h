#pragma once
// The one version number, set in the build.
#ifndef VEXALINE_VERSION
#define VEXALINE_VERSION "unknown"
#endif

namespace host {

inline constexpr const char* kVersion = VEXALINE_VERSION;

}  // namespace host
