#pragma once
// The real programs run as a user runs them, in a scratch folder, within a bound on time.
#include <chrono>
#include <filesystem>
#include <string>
#include <sys/types.h>

namespace testing_support {

// Far beyond what any run needs on a slow, busy machine with sanitizers; a run past it is a hang.
constexpr std::chrono::seconds kRunBound{600};

struct Outcome {
    int status = -1;  // the exit status; -1 when the run did not end by exiting
    int signal = 0;   // the signal that ended it, if one did
    bool timedOut = false;
    std::string out, err;  // what it wrote to its standard output and error streams
};

// A shell command line of the test's own (never outside input) started in `dir`, reading
// nothing, writing its streams to dir/stdout.txt and dir/stderr.txt.
class Process {
public:
    Process(const std::filesystem::path& dir, const std::string& commandLine);
    ~Process();  // kills what is still running
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    // The command's shell itself, or the program when the line starts with `exec`.
    void signal(int number);
    // Waits for the end, at most `bound`; past it the whole run is killed and the test fails.
    Outcome wait(std::chrono::seconds bound = kRunBound);

private:
    std::filesystem::path dir_;
    std::string commandLine_;
    pid_t pid_ = -1;
};

// Runs `commandLine` in `dir` to its end.
Outcome runShell(const std::filesystem::path& dir, const std::string& commandLine,
                 std::chrono::seconds bound = kRunBound);

// Runs a copy of `program` made in dir/bin, so that only dir's own data is found and never the
// data beside the build's copy, with `args` and after `prefix` (environment settings, a
// wrapper such as xvfb-run).
Outcome runProgram(const std::filesystem::path& dir, const std::filesystem::path& program, const std::string& args,
                   const std::string& prefix = "", std::chrono::seconds bound = kRunBound);
// The command line that runs the copy of `program` in dir/bin, making the copy first (with the
// video module, for the capture program).
std::string programCopy(const std::filesystem::path& dir, const std::filesystem::path& program);
// The command line that runs `program` where it is; in a cross build, under the build's emulator.
std::string programLine(const std::filesystem::path& program);

}  // namespace testing_support
