// The programs' system interface on Windows (64-bit, the C runtime of MinGW-w64). Names are
// taken as the wide strings Windows keeps them in, files by handle, stop requests from the
// console's control events.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

#include "host/platform/platform.h"
#include "host/platform/stop_requests.h"

namespace platform {

namespace fs = std::filesystem;

namespace {

// The identity given to the console: a process has one, whichever streams lead to it.
constexpr uint64_t kConsoleVolume = ~uint64_t(0);
// The identity of a character device other than the console (NUL among them).
constexpr uint64_t kDeviceVolume = ~uint64_t(0) - 1;

int errnoOf(DWORD error)
{
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_NETPATH: return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION: return EACCES;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS: return EEXIST;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return ENOSPC;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY: return ENOMEM;
    case ERROR_BROKEN_PIPE:
    case ERROR_NO_DATA: return EPIPE;
    case ERROR_DIRECTORY: return EISDIR;
    default: return EIO;
    }
}

// A handle as a stream of `mode`; the handle is closed when that fails.
std::FILE* streamOf(HANDLE handle, int flags, const char* mode)
{
    const int fd = _open_osfhandle(intptr_t(handle), flags | _O_BINARY);
    if (fd < 0) {
        CloseHandle(handle);
        errno = EMFILE;
        return nullptr;
    }
    std::FILE* stream = _fdopen(fd, mode);
    if (!stream) {
        const int number = errno;
        _close(fd);
        errno = number;
    }
    return stream;
}

HANDLE handleOf(int descriptor)
{
    const intptr_t handle = _get_osfhandle(descriptor);
    return handle == -1 || handle == -2 ? INVALID_HANDLE_VALUE : reinterpret_cast<HANDLE>(handle);
}

bool isConsole(HANDLE handle)
{
    DWORD mode = 0;
    return handle != INVALID_HANDLE_VALUE && handle != nullptr && GetConsoleMode(handle, &mode) != 0;
}

std::optional<FileId> idOf(HANDLE handle)
{
    switch (GetFileType(handle)) {
    case FILE_TYPE_DISK: {
        BY_HANDLE_FILE_INFORMATION info{};
        if (!GetFileInformationByHandle(handle, &info)) return std::nullopt;
        return FileId{info.dwVolumeSerialNumber, uint64_t(info.nFileIndexHigh) << 32 | info.nFileIndexLow, false};
    }
    case FILE_TYPE_CHAR:
        if (isConsole(handle)) return FileId{kConsoleVolume, 0, false};
        return FileId{kDeviceVolume, 0, true};
    default: return std::nullopt;  // a pipe: which one cannot be told
    }
}

std::wstring wide(std::string_view text)
{
    if (text.empty()) return {};
    const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0);
    std::wstring out(size_t(n > 0 ? n : 0), L'\0');
    if (n > 0) MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), out.data(), n);
    return out;
}

bool hasStandardHandle(DWORD which)
{
    const HANDLE handle = GetStdHandle(which);
    return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetFileType(handle) != FILE_TYPE_UNKNOWN;
}

// Nobody sees standard error: a window program with neither a console nor a redirection.
std::atomic<bool> unseenStandardError{false};

}  // namespace

const char* const kNullDevice = "NUL";
const int kBrokenPipeEvent = 13;

std::FILE* openRegularFile(const fs::path& path, uint64_t& size)
{
    // Looked at before opening, so that no device or pipe is ever opened.
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        errno = errnoOf(GetLastError());
        return nullptr;
    }
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
        errno = EISDIR;
        return nullptr;
    }
    const HANDLE handle =
        CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        errno = errnoOf(GetLastError());
        return nullptr;
    }
    // What counts is what was opened: the name may lead elsewhere by now.
    BY_HANDLE_FILE_INFORMATION info{};
    LARGE_INTEGER bytes{};
    if (GetFileType(handle) != FILE_TYPE_DISK || !GetFileInformationByHandle(handle, &info) ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || !GetFileSizeEx(handle, &bytes)) {
        CloseHandle(handle);
        errno = EINVAL;
        return nullptr;
    }
    size = uint64_t(bytes.QuadPart);
    return streamOf(handle, _O_RDONLY, "rb");
}

std::FILE* createNewFile(const fs::path& path)
{
    const HANDLE handle =
        CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        errno = errnoOf(GetLastError());
        return nullptr;
    }
    return streamOf(handle, _O_WRONLY, "wb");
}

std::FILE* openForWriting(const fs::path& path) { return _wfopen(path.c_str(), L"wb"); }

std::optional<FileId> fileId(int descriptor)
{
    const HANDLE handle = handleOf(descriptor);
    if (handle == INVALID_HANDLE_VALUE) return std::nullopt;
    return idOf(handle);
}

std::optional<FileId> fileId(const fs::path& path)
{
    // Opened for no access at all, a folder too: only to ask which file it is.
    const HANDLE handle = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return std::nullopt;
    const std::optional<FileId> id = idOf(handle);
    CloseHandle(handle);
    return id;
}

bool isTerminal(int descriptor) { return isConsole(handleOf(descriptor)); }

// Windows sets no limit on a file's size for a process.
std::optional<int64_t> roomUnderFileSizeLimit(std::FILE*) { return std::nullopt; }

void failWritesAtFileSizeLimit() {}

fs::path programPath()
{
    std::wstring name(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, name.data(), DWORD(name.size()));
        if (n == 0) return {};
        if (n < name.size()) {
            name.resize(n);
            return fs::path(name);
        }
        if (name.size() >= 32768) return {};
        name.resize(name.size() * 2);
    }
}

void ensureStandardStreams()
{
    const struct {
        std::FILE* stream;
        const char* mode;
    } kStreams[] = {{stdin, "r"}, {stdout, "w"}, {stderr, "w"}};
    for (const auto& s : kStreams) {
        const int fd = _fileno(s.stream);
        if (fd < 0 || handleOf(fd) == INVALID_HANDLE_VALUE) std::freopen(kNullDevice, s.mode, s.stream);
    }
}

void attachParentConsole()
{
    const bool outGiven = hasStandardHandle(STD_OUTPUT_HANDLE), errGiven = hasStandardHandle(STD_ERROR_HANDLE);
    bool console = GetConsoleWindow() != nullptr;
    if (!console && (!outGiven || !errGiven) && AttachConsole(ATTACH_PARENT_PROCESS)) {
        console = true;
        // Only the streams that lead nowhere: one redirected to a file or a pipe stays there.
        if (!outGiven && std::freopen("CONOUT$", "w", stdout)) std::setvbuf(stdout, nullptr, _IOLBF, 4096);
        if (!errGiven && std::freopen("CONOUT$", "w", stderr)) std::setvbuf(stderr, nullptr, _IONBF, 0);
    }
    unseenStandardError = !console && !errGiven;
}

void showFailure(std::string_view program, std::string_view line)
{
    std::fprintf(stderr, "%.*s: %.*s\n", int(program.size()), program.data(), int(line.size()), line.data());
    std::fflush(stderr);
    if (unseenStandardError)
        MessageBoxW(nullptr, wide(line).c_str(), wide(program).c_str(), MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
}

int silenceStandardError()
{
    std::fflush(stderr);
    const int saved = _dup(_fileno(stderr));
    const int null = _open(kNullDevice, _O_WRONLY);
    if (saved >= 0 && null >= 0) _dup2(null, _fileno(stderr));
    if (null >= 0) _close(null);
    return saved;
}

void restoreStandardError(int saved)
{
    std::fflush(stderr);
    if (saved < 0) return;
    _dup2(saved, _fileno(stderr));
    _close(saved);
}

void writeStandardErrorNow(std::string_view text)
{
    const HANDLE handle = handleOf(_fileno(stderr));
    while (!text.empty() && handle != INVALID_HANDLE_VALUE) {
        DWORD written = 0;
        if (!WriteFile(handle, text.data(), DWORD(text.size()), &written, nullptr) || written == 0) return;
        text.remove_prefix(written);
    }
}

void flushUnlessHeld(std::FILE* file)
{
    // The C runtime here has no lock that can be tried: the flush runs on a thread of its own,
    // and is given up (the thread left to the process's end) when the stream stays held.
    struct Flush {
        std::mutex lock;
        std::condition_variable done;
        bool finished = false;
    };
    auto flush = std::make_shared<Flush>();
    try {
        std::thread([flush, file] {
            std::fflush(file);
            std::lock_guard<std::mutex> guard(flush->lock);
            flush->finished = true;
            flush->done.notify_all();
        }).detach();
    } catch (const std::system_error&) {
        return;
    }
    std::unique_lock<std::mutex> guard(flush->lock);
    flush->done.wait_for(guard, std::chrono::milliseconds(200), [&] { return flush->finished; });
}

namespace {

std::chrono::milliseconds graceTime{0};
void (*onStalled)(int) = nullptr;

// Runs on a thread the system starts for each event.
BOOL WINAPI onConsoleEvent(DWORD type)
{
    int event = 0;
    switch (type) {
    case CTRL_C_EVENT: event = SIGINT; break;
    case CTRL_BREAK_EVENT: event = SIGBREAK; break;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT: event = SIGTERM; break;
    default: return FALSE;
    }
    stop_requests::arrived(event, graceTime, onStalled);
    // The process ends as soon as this returns from a close, a log-off or a shut-down: it waits
    // here for the main flow to finish its outputs and end it (or for the system to give up).
    if (event == SIGTERM)
        for (;;) Sleep(INFINITE);
    return TRUE;
}

}  // namespace

bool startStopEvents(std::chrono::milliseconds grace, void (*stalled)(int event))
{
    graceTime = grace;
    onStalled = stalled;
    // A program started in a new process group has Ctrl+C turned off, as a shell's background
    // job ignores SIGINT; a user who presses it means it.
    SetConsoleCtrlHandler(nullptr, FALSE);
    if (!SetConsoleCtrlHandler(onConsoleEvent, TRUE)) {
        errno = errnoOf(GetLastError());
        return false;
    }
    return true;
}

}  // namespace platform
