#include "capture_streams.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdio>

namespace host {

void ensureStandardStreams()
{
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
        const int opened = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (opened >= 0 && opened != fd) {
            dup2(opened, fd);
            close(opened);
        }
    }
}

bool sameFile(int fd, const struct stat& other)
{
    struct stat s {};
    return fstat(fd, &s) == 0 && s.st_dev == other.st_dev && s.st_ino == other.st_ino;
}

std::filesystem::path resolvedName(const std::string& name)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::path p = fs::absolute(name, ec);
    // weakly_canonical leaves a link to a file not made yet as it is.
    for (int hops = 0; hops < 40 && fs::is_symlink(p, ec); ++hops) {
        const fs::path target = fs::read_symlink(p, ec);
        if (ec) break;
        p = target.is_absolute() ? target : p.parent_path() / target;
    }
    return fs::weakly_canonical(p, ec);
}

bool nameSameFile(const std::string& a, const std::string& b)
{
    struct stat sa {};
    struct stat sb {};
    if (stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0) return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
    return resolvedName(a) == resolvedName(b);
}

std::string pngName(int64_t frame)
{
    char name[32];
    std::snprintf(name, sizeof name, "frame-%06" PRId64 ".png", frame);
    return name;
}

bool namesAPngFrame(const std::string& name, const CaptureOptions& options)
{
    if (name.empty() || options.pngDir.empty() || !options.frames) return false;
    const std::filesystem::path file = resolvedName(name);
    if (file.parent_path() != resolvedName(options.pngDir)) return false;
    const std::string base = file.filename().string();
    constexpr std::string_view kStart = "frame-", kEnd = ".png";
    if (!base.starts_with(kStart) || !base.ends_with(kEnd)) return false;
    const std::string digits = base.substr(kStart.size(), base.size() - kStart.size() - kEnd.size());
    if (digits.empty() || digits.size() > 18 ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    const int64_t frame = std::stoll(digits);
    return pngName(frame) == base && options.frames->contains(frame);
}

bool reachesStdout(const struct stat& file)
{
    struct stat null {};
    const bool discards = stat("/dev/null", &null) == 0 && S_ISCHR(file.st_mode) && file.st_rdev == null.st_rdev;
    return sameFile(STDOUT_FILENO, file) && !discards;
}

Console streams;

void Console::start()
{
    struct stat out {};
    sameDestination_ = fstat(STDOUT_FILENO, &out) == 0 && sameFile(STDERR_FILENO, out);
}

bool Console::write(std::FILE* f, std::string_view text)
{
    if (text.empty()) return true;
    const bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size() && std::fflush(f) == 0;
    midLine(f) = text.back() != '\n';
    return ok;
}

void Console::say(const std::string& line)
{
    if (midLine(stderr) || (sameDestination_ && midLine(stdout))) std::fputc('\n', stderr);
    std::fprintf(stderr, "%s: %s\n", kProgram, line.c_str());
    std::fflush(stderr);
    midLine(stderr) = false;
    if (sameDestination_) midLine(stdout) = false;
}

}  // namespace host
