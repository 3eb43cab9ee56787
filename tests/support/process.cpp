#include "process.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "files.h"

namespace testing_support {

namespace fs = std::filesystem;

Process::Process(const fs::path& dir, const std::string& commandLine) : dir_(dir), commandLine_(commandLine)
{
    // Everything the child needs is made before the fork: after it, only calls safe there.
    const std::string where = dir.string(), out = (dir / "stdout.txt").string(), err = (dir / "stderr.txt").string();
    pid_ = fork();
    // A group of its own, so that a run past its bound is killed with all it started. Both
    // sides set it, so that it holds whichever runs first.
    if (pid_ != 0) {
        if (pid_ > 0) setpgid(pid_, pid_);
        return;
    }
    setpgid(0, 0);
    const int in = open("/dev/null", O_RDONLY);
    const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (chdir(where.c_str()) != 0 || in < 0 || o < 0 || e < 0) _exit(127);
    dup2(in, 0);
    dup2(o, 1);
    dup2(e, 2);
    execl("/bin/sh", "sh", "-c", commandLine.c_str(), static_cast<char*>(nullptr));
    _exit(127);
}

Process::~Process()
{
    if (pid_ <= 0) return;
    kill(-pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
}

void Process::signal(int number)
{
    if (pid_ > 0) kill(pid_, number);
}

Outcome Process::wait(std::chrono::seconds bound)
{
    Outcome r;
    if (pid_ < 0) {
        ADD_FAILURE() << "cannot start: " << commandLine_;
        return r;
    }
    const auto until = std::chrono::steady_clock::now() + bound;
    int raw = 0;
    for (;;) {
        const pid_t done = waitpid(pid_, &raw, WNOHANG);
        if (done == pid_) break;
        if (std::chrono::steady_clock::now() >= until) {
            kill(-pid_, SIGKILL);
            waitpid(pid_, &raw, 0);
            r.timedOut = true;
            ADD_FAILURE() << "did not end within " << bound.count() << " s: " << commandLine_;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    pid_ = -1;
    if (WIFEXITED(raw)) r.status = WEXITSTATUS(raw);
    if (WIFSIGNALED(raw)) r.signal = WTERMSIG(raw);
    r.out = slurp(dir_ / "stdout.txt");
    r.err = slurp(dir_ / "stderr.txt");
    return r;
}

Outcome runShell(const fs::path& dir, const std::string& commandLine, std::chrono::seconds bound)
{
    return Process(dir, commandLine).wait(bound);
}

std::string programCopy(const fs::path& dir, const fs::path& program)
{
    const fs::path copy = dir / "bin" / program.filename();
    if (!fs::exists(copy)) {
        fs::create_directories(copy.parent_path());
        fs::copy_file(program, copy);
        // The capture program's video module goes with it, as it sits beside it in the build.
        const fs::path module = program.parent_path() / "vexaline-video.so";
        if (fs::exists(module) && !fs::exists(copy.parent_path() / module.filename()))
            fs::copy_file(module, copy.parent_path() / module.filename());
    }
    return programLine(copy);
}

std::string programLine(const fs::path& program)
{
    const std::string quoted = std::string("'").append(program.string()).append("'");
#ifdef VEXALINE_EMULATOR
    // A cross build's programs run under the emulator that runs its tests.
    return VEXALINE_EMULATOR " " + quoted;
#else
    return quoted;
#endif
}

Outcome runProgram(const fs::path& dir, const fs::path& program, const std::string& args, const std::string& prefix,
                   std::chrono::seconds bound)
{
    const std::string line = (prefix.empty() ? "exec " : prefix + " ") + programCopy(dir, program) + " " + args;
    return runShell(dir, line, bound);
}

}  // namespace testing_support
