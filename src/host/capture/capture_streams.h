#pragma once
// The capture's standard streams and output files: which names lead to one file, which output
// reaches standard output, and the program's own lines beside the show's text.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "capture_options.h"
#include "host/platform/platform.h"

namespace host {

inline constexpr const char* kProgram = "vexaline-capture";

// Where a name leads, through links of either kind, even to a file not made yet.
std::filesystem::path resolvedName(const std::string& name);
// Two names of one file, whether or not it exists yet.
bool nameSameFile(const std::string& a, const std::string& b);
// A PNG frame's file name in the --png folder.
std::string pngName(int64_t frame);
// A name that leads to one of the PNG frames asked for, which would overwrite it or be
// overwritten by it.
bool namesAPngFrame(const std::string& name, const CaptureOptions& options);
// The first output asked for (trace, video, a PNG frame) that is a file of the data/ folder
// under `root`, through links of either kind, or that the show would read in place of one (it
// finds names in any case): one line saying so. Empty when there is none.
std::string outputOverData(const CaptureOptions& options, const std::filesystem::path& root);
// An output file that is standard output. The null device takes both without mixing them.
bool reachesStdout(const std::optional<platform::FileId>& file);

// The show's text and our own lines on the standard streams. Our lines always begin a line
// of their own, even after show text that ended without one ("Error opening raw data ...!"),
// on either stream when both reach the same terminal or file.
class Console {
public:
    void start();
    // False, with errno set, when the text could not be written.
    bool write(std::FILE* f, std::string_view text);
    void say(const std::string& line);

private:
    bool& midLine(std::FILE* f) { return f == stdout ? outMidLine_ : errMidLine_; }
    bool sameDestination_ = false, outMidLine_ = false, errMidLine_ = false;
};
extern Console streams;

}  // namespace host
