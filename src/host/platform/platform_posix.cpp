// The programs' system interface on POSIX systems (Linux, and the page's runtime).
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <system_error>
#include <thread>

#include "host/platform/platform.h"
#include "host/platform/stop_requests.h"

namespace platform {

namespace fs = std::filesystem;

namespace {

// A descriptor as a stream of `mode`; the descriptor is closed when that fails.
std::FILE* streamOf(int descriptor, const char* mode)
{
    if (descriptor < 0) return nullptr;
    std::FILE* stream = fdopen(descriptor, mode);
    if (!stream) {
        const int number = errno;
        ::close(descriptor);
        errno = number;
    }
    return stream;
}

FileId idOf(const struct stat& s)
{
    static const dev_t kNullRdev = [] {
        struct stat null {};
        return ::stat(kNullDevice, &null) == 0 && S_ISCHR(null.st_mode) ? null.st_rdev : dev_t(-1);
    }();
    return {uint64_t(s.st_dev), uint64_t(s.st_ino), S_ISCHR(s.st_mode) && s.st_rdev == kNullRdev};
}

}  // namespace

const char* const kNullDevice = "/dev/null";
const int kBrokenPipeEvent = SIGPIPE;

std::FILE* openRegularFile(const fs::path& path, uint64_t& size)
{
    // Looked at before opening, so that no device or FIFO is ever opened.
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return nullptr;
    if (!S_ISREG(info.st_mode)) {
        errno = S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
        return nullptr;
    }
    // Without blocking all the same: the name may lead elsewhere by now, and what counts is
    // what was opened.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    const int flags = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) ? ::fcntl(fd, F_GETFL) : -1;
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        ::close(fd);
        errno = EINVAL;
        return nullptr;
    }
    size = uint64_t(info.st_size);
    return streamOf(fd, "rb");
}

std::FILE* createNewFile(const fs::path& path)
{
    return streamOf(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, 0666), "wb");
}

std::FILE* openForWriting(const fs::path& path) { return std::fopen(path.c_str(), "wb"); }

std::optional<FileId> fileId(int descriptor)
{
    struct stat s {};
    if (::fstat(descriptor, &s) != 0) return std::nullopt;
    return idOf(s);
}

std::optional<FileId> fileId(const fs::path& path)
{
    struct stat s {};
    if (::stat(path.c_str(), &s) != 0) return std::nullopt;
    return idOf(s);
}

bool isTerminal(int descriptor) { return ::isatty(descriptor) == 1; }

std::optional<int64_t> roomUnderFileSizeLimit(std::FILE* file)
{
    struct rlimit limit {};
    struct stat s {};
    if (getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY || ::fstat(fileno(file), &s) != 0 ||
        !S_ISREG(s.st_mode))
        return std::nullopt;
    return int64_t(std::min<rlim_t>(limit.rlim_cur, INT64_MAX)) - int64_t(s.st_size);
}

void failWritesAtFileSizeLimit() { std::signal(SIGXFSZ, SIG_IGN); }

fs::path programPath()
{
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    return ec ? fs::path() : exe;
}

void ensureStandardStreams()
{
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
        const int opened = ::open(kNullDevice, fd == 0 ? O_RDONLY : O_WRONLY);
        if (opened >= 0 && opened != fd) {
            dup2(opened, fd);
            ::close(opened);
        }
    }
}

// A POSIX program's standard streams are its terminal's already.
void attachParentConsole() {}

void showFailure(std::string_view program, std::string_view line)
{
    std::fprintf(stderr, "%.*s: %.*s\n", int(program.size()), program.data(), int(line.size()), line.data());
    std::fflush(stderr);
}

int silenceStandardError()
{
    std::fflush(stderr);
    const int saved = dup(STDERR_FILENO);
    const int null = ::open(kNullDevice, O_WRONLY | O_CLOEXEC);
    if (saved >= 0 && null >= 0) dup2(null, STDERR_FILENO);
    if (null >= 0) ::close(null);
    return saved;
}

void restoreStandardError(int saved)
{
    std::fflush(stderr);
    if (saved < 0) return;
    dup2(saved, STDERR_FILENO);
    ::close(saved);
}

void writeStandardErrorNow(std::string_view text)
{
    while (!text.empty()) {
        const ssize_t n = ::write(STDERR_FILENO, text.data(), text.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;  // nowhere left to say it
        text.remove_prefix(size_t(n));
    }
}

void flushUnlessHeld(std::FILE* file)
{
    if (ftrylockfile(file) != 0) return;
    fflush_unlocked(file);
    funlockfile(file);
}

#ifdef __EMSCRIPTEN__

// Under node there are no threads to take signals on: Ctrl+C ends the program at once, as node
// ends any program, and the main flow never sees a stop request.
bool startStopEvents(std::chrono::milliseconds, void (*)(int)) { return true; }

#else

namespace {

void watch(sigset_t set, std::chrono::milliseconds grace, void (*stalled)(int))
{
    for (;;) {
        int signal = 0;
        if (sigwait(&set, &signal) == 0) stop_requests::arrived(signal, grace, stalled);
    }
}

}  // namespace

bool startStopEvents(std::chrono::milliseconds grace, void (*stalled)(int event))
{
    constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE};
    sigset_t set;
    sigemptyset(&set);
    for (int s : kSignals) sigaddset(&set, s);
    // A write to a closed pipe then fails with EPIPE in the thread that made it, which reports it.
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    for (int s : kSignals) {
        // An ignored signal never arrives, blocked or not. A shell starts background jobs with
        // SIGINT and SIGQUIT ignored, yet a user who sends them means them; an ignored SIGHUP
        // is nohup's promise to keep running, and is kept.
        struct sigaction was {};
        if (s != SIGHUP && sigaction(s, nullptr, &was) == 0 && was.sa_handler == SIG_IGN) std::signal(s, SIG_DFL);
    }
    try {
        std::thread(watch, set, grace, stalled).detach();
    } catch (const std::system_error& e) {
        pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
        errno = e.code().value();
        return false;
    }
    return true;
}

#endif

}  // namespace platform
