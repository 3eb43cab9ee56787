#pragma once
// What the programs ask of the system they run on, in one place: opening files so that nothing
// but a regular file is read as data, telling whether two names or streams are one file, the
// null device, the program's own place, the standard streams and the console, and the requests
// to stop (signals on POSIX, console events on Windows). Each system has its form of this in
// a file of its own (platform_posix.cpp, platform_windows.cpp); nothing else in the tree asks
// which system it is on. The modelled PC and the show know none of it: the host hands the
// machine its file opener.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string_view>

namespace platform {

// Files

// A regular file (or a link to one) opened for reading in binary, and its size when opened.
// A folder, a FIFO, a device or a socket in its place is not opened at all, and nothing waits
// for a writer: null, with errno set.
std::FILE* openRegularFile(const std::filesystem::path& path, uint64_t& size);

// A new file for writing in binary, made only when nothing has the name, a link included: null
// with errno set (EEXIST when the name is taken).
std::FILE* createNewFile(const std::filesystem::path& path);

// A file for writing in binary, made or emptied, as fopen's "wb" with a name of any script.
std::FILE* openForWriting(const std::filesystem::path& path);

// Which file an open stream or a name is: by the file itself, never by its name, so that two
// names of one file (a link, another spelling) are the same file and a file made anew under
// an old name is another.
struct FileId {
    uint64_t volume = 0;
    uint64_t index = 0;
    // The null device: whatever is written there is gone, so it mixes nothing.
    bool discards = false;
    bool operator==(const FileId& other) const { return volume == other.volume && index == other.index; }
};
// Of an open descriptor (0, 1, 2 or fileno of a stream); nothing when it is not open.
std::optional<FileId> fileId(int descriptor);
// Of the file a name leads to, through links; nothing when it leads to none.
std::optional<FileId> fileId(const std::filesystem::path& path);

// The null device's name, for fopen and for the user.
extern const char* const kNullDevice;

// Whether a descriptor is a terminal (a console) a person reads.
bool isTerminal(int descriptor);

// How much more may be written to an open regular file before the process's limit on a file's
// size; nothing when there is no such limit.
std::optional<int64_t> roomUnderFileSizeLimit(std::FILE* file);

// A write beyond the file-size limit fails (EFBIG), like one on a full disk, instead of ending
// the process.
void failWritesAtFileSizeLimit();

// The program and its streams

// The running program's own file; empty when that cannot be told.
std::filesystem::path programPath();

// A standard stream left closed by whoever started us would be taken by the first file we
// open, and the show's text would land in a trace, a video or a saved picture: each closed one
// is opened on the null device.
void ensureStandardStreams();

// A window program started from a command line shows its lines there: on Windows it is a
// program without a console of its own, so it takes its parent's, if it has one, for the
// standard streams that lead nowhere. Call it first in main.
void attachParentConsole();

// One failure line, "program: line", on standard error; when nobody can see that (a window
// program started from the desktop) also in a message box.
void showFailure(std::string_view program, std::string_view line);

// Standard error led to the null device and back, around a library that prints what the user
// need not see. silenceStandardError returns what restoreStandardError takes.
int silenceStandardError();
void restoreStandardError(int saved);

// Writes to standard error as it stands, past the C library's lock that a stuck thread may
// hold.
void writeStandardErrorNow(std::string_view text);

// Flushes a stream unless another thread holds it (and might never let it go).
void flushUnlessHeld(std::FILE* file);

// Requests to stop: SIGINT, SIGTERM, SIGHUP, SIGQUIT and SIGPIPE on POSIX; Ctrl+C, Ctrl+Break
// and closing the console (or logging off, shutting down) on Windows. They are taken on a
// thread of their own so that the main flow can finish its outputs at a moment of its choosing:
// it looks at caughtStopEvent() between display frames. A main flow that does not come to look
// (it is blocked in a read, or opening a FIFO nobody reads) is not waited for long.

// Call it first in main. `stalled` runs on that thread when the main flow has not taken the
// first request within `grace`, or when a second one comes; it must end the process. False,
// with errno set, when the thread cannot be started: the requests then keep their usual
// effect, and none is ever caught.
bool startStopEvents(std::chrono::milliseconds grace, void (*stalled)(int event));
// The first request that came, as a signal number (Windows: SIGINT for Ctrl+C, SIGBREAK for
// Ctrl+Break, SIGTERM for the rest), or 0. A program stopped by it exits with 128 + that.
int caughtStopEvent();
// The main flow has seen the request (or is finishing anyway) and ends the run itself.
void takeStopEvent();
// The number for a write to a pipe nobody reads any more (SIGPIPE; 13 on Windows, which has
// no such signal), for the exit status 128 + it.
extern const int kBrokenPipeEvent;

}  // namespace platform
