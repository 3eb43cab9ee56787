// The runner the process tests share: statuses, streams, and a run past its bound.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <string>
#include <thread>

#include "support/files.h"
#include "support/process.h"
#include "support/scratch_dir.h"

namespace {

using testing_support::Outcome;

TEST(ProcessRunner, GivesStatusStreamsAndTheEndingSignal)
{
    testing_support::ScratchDir dir;
    const Outcome r = testing_support::runShell(dir.path, "pwd; echo oops >&2; read x || exit 3");
    EXPECT_EQ(r.status, 3) << "no input to read";
    EXPECT_EQ(r.out, dir.path.string() + "\n");
    EXPECT_EQ(r.err, "oops\n");
    EXPECT_FALSE(r.timedOut);

    const Outcome killed = testing_support::runShell(dir.path, "kill -TERM $$");
    EXPECT_EQ(killed.status, -1);
    EXPECT_EQ(killed.signal, SIGTERM);
}

TEST(ProcessRunner, ARunPastItsBoundIsKilledWithAllItStarted)
{
    testing_support::ScratchDir dir;
    Outcome r;
    // The sleep in the background would keep the group alive if only the shell were killed.
    EXPECT_NONFATAL_FAILURE(
        r = testing_support::runShell(dir.path, "sleep 60 & echo $! >child; wait", std::chrono::seconds(1)),
        "did not end within 1 s");
    EXPECT_TRUE(r.timedOut);
    const std::string child = testing_support::slurp(dir.path / "child");
    ASSERT_FALSE(child.empty());
    // A kill lands when the process next runs: wait for it to go, or to be dead and not yet
    // reaped by whoever inherited it.
    const std::string stat = "/proc/" + std::to_string(std::stoi(child)) + "/stat";
    const auto alive = [&] {
        const std::string line = testing_support::slurp(stat);
        return !line.empty() && line.compare(line.rfind(')'), 3, ") Z") != 0;
    };
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (alive() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_FALSE(alive()) << "the background sleep outlived its run";
}

}  // namespace
