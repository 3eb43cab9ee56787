#pragma once
// The capture's standard streams and output files: which names lead to one file, which output
// reaches standard output, and the program's own lines beside the show's text.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

#include "capture_options.h"

namespace host {

inline constexpr const char* kProgram = "vexaline-capture";

void ensureStandardStreams();
bool sameFile(int fd, const struct stat& other);
std::filesystem::path resolvedName(const std::string& name);
bool nameSameFile(const std::string& a, const std::string& b);
std::string pngName(int64_t frame);
bool namesAPngFrame(const std::string& name, const host::CaptureOptions& options);
bool reachesStdout(const struct stat& file);

// The show's text and our own lines on the standard streams. Our lines always begin a line
// of their own, even after show text that ended without one ("Error opening raw data ...!"),
// on either stream when both reach the same terminal or file.
class Console {
public:
    void start()
    {
        struct stat out {};
        sameDestination_ = fstat(STDOUT_FILENO, &out) == 0 && sameFile(STDERR_FILENO, out);
    }
    // False, with errno set, when the text could not be written.
    bool write(std::FILE* f, std::string_view text)
    {
        if (text.empty()) return true;
        const bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size() && std::fflush(f) == 0;
        midLine(f) = text.back() != '\n';
        return ok;
    }
    void say(const std::string& line)
    {
        if (midLine(stderr) || (sameDestination_ && midLine(stdout))) std::fputc('\n', stderr);
        std::fprintf(stderr, "%s: %s\n", kProgram, line.c_str());
        std::fflush(stderr);
        midLine(stderr) = false;
        if (sameDestination_) midLine(stdout) = false;
    }

private:
    bool& midLine(std::FILE* f) { return f == stdout ? outMidLine_ : errMidLine_; }
    bool sameDestination_ = false, outMidLine_ = false, errMidLine_ = false;
};
extern Console streams;

}  // namespace host
