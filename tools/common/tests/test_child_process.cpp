// The child-process helper at its edges: exit codes, deaths by signal, output larger than a
// pipe on both streams at once, programs that cannot be run, and work that throws in the child.
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include <unistd.h>

#include "child_process.h"

using varnolt::tools::ChildRun;
using varnolt::tools::kChildThrew;
using varnolt::tools::ProgramOptions;
using varnolt::tools::runForked;
using varnolt::tools::runProgram;
using varnolt::tools::writeAll;

namespace {

ChildRun shell(const std::string& script, ProgramOptions options = {}) {
    return runProgram({"/bin/sh", "-c", script}, options);
}

}  // namespace

TEST(ChildProcess, ExitStatusAndSignalAreTold) {
    struct Case {
        const char* script;
        int exitCode;
        int signal;
    };
    const Case cases[] = {
        {"exit 0", 0, 0},
        {"exit 3", 3, 0},
        {"exit 255", 255, 0},
        {"kill -TERM $$", -1, SIGTERM},
        {"kill -KILL $$", -1, SIGKILL},
    };
    for (const Case& c : cases) {
        const ChildRun run = shell(c.script);
        EXPECT_TRUE(run.started) << c.script;
        EXPECT_EQ(run.exitCode, c.exitCode) << c.script;
        EXPECT_EQ(run.signal, c.signal) << c.script;
        EXPECT_EQ(run.succeeded(), c.exitCode == 0 && c.signal == 0) << c.script;
    }

    const ChildRun killed = runForked([](int) {
        ::raise(SIGTERM);
        return 0;
    });
    EXPECT_EQ(killed.signal, SIGTERM);
    EXPECT_EQ(killed.exitCode, -1);
    EXPECT_FALSE(killed.succeeded());
    EXPECT_EQ(runForked([](int) { return 7; }).exitCode, 7);
}

// A child that fills its error pipe before it writes any output blocks for ever when the
// parent reads the streams one after the other.
TEST(ChildProcess, LargeOutputOnBothStreamsDoesNotStall) {
    const size_t n = 4u << 20;
    const std::string script = "head -c " + std::to_string(n) + " /dev/zero | tr '\\0' e >&2; " +
                               "head -c " + std::to_string(n) + " /dev/zero | tr '\\0' o";
    const ChildRun run = shell(script);
    ASSERT_TRUE(run.succeeded()) << run.error;
    EXPECT_EQ(run.out, std::string(n, 'o'));
    EXPECT_EQ(run.err, std::string(n, 'e'));

    // The same through a forked child's pipe: the parent reads while the child writes.
    const std::string big(n + 12345, 'x');
    const ChildRun forked =
        runForked([&](int fd) { return writeAll(fd, big.data(), big.size()) ? 0 : 1; });
    ASSERT_TRUE(forked.succeeded());
    EXPECT_EQ(forked.out, big);
}

TEST(ChildProcess, MergedErrorsKeepTheOrderTheyWereWritten) {
    ProgramOptions merged;
    merged.mergeErrors = true;
    const ChildRun run = shell("echo a; echo b >&2; echo c", merged);
    EXPECT_EQ(run.out, "a\nb\nc\n");
    EXPECT_EQ(run.err, "");
}

// No shell between the caller and the program: quotes, spaces and $ reach it as they are.
TEST(ChildProcess, ArgumentsArriveVerbatimAndInputIsEmpty) {
    const ChildRun run =
        runProgram({"/usr/bin/printf", "%s|", "a b", "\"c\"", "$HOME", "; exit 9", ""});
    ASSERT_TRUE(run.succeeded()) << run.error;
    EXPECT_EQ(run.out, "a b|\"c\"|$HOME|; exit 9||");

    // Input is /dev/null: cat ends at once instead of waiting on the test's own input.
    const ChildRun cat = runProgram({"/bin/cat"});
    EXPECT_TRUE(cat.succeeded());
    EXPECT_EQ(cat.out, "");
}

TEST(ChildProcess, AProgramThatCannotRunIsReportedNotStarted) {
    ProgramOptions path;
    path.searchPath = true;
    struct Case {
        std::vector<std::string> argv;
        ProgramOptions options;
        const char* reason;
    };
    const Case cases[] = {
        {{"/nonexistent/varnolt-no-such-program"}, {}, "No such file or directory"},
        {{"varnolt-no-such-program-in-path"}, path, "No such file or directory"},
        {{"/dev/null"}, {}, "Permission denied"},                   // a file, but not executable
        {{"sh", "-c", "exit 0"}, {}, "No such file or directory"},  // a bare name is not looked up
    };
    for (const Case& c : cases) {
        const ChildRun run = runProgram(c.argv, c.options);
        EXPECT_FALSE(run.started) << c.argv[0];
        EXPECT_FALSE(run.succeeded()) << c.argv[0];
        EXPECT_NE(run.error.find("cannot run " + c.argv[0]), std::string::npos) << run.error;
        EXPECT_NE(run.error.find(c.reason), std::string::npos) << run.error;
    }
    EXPECT_TRUE(runProgram({"sh", "-c", "exit 0"}, path).succeeded());
    EXPECT_FALSE(runProgram({}).started);
}

// An exception must not unwind into the caller's code in the child: the test would then go on
// twice, once in each process.
TEST(ChildProcess, WorkThatThrowsEndsTheChildOnly) {
    const pid_t parent = ::getpid();
    const ChildRun run = runForked([](int fd) -> int {
        writeAll(fd, "before", 6);
        throw std::runtime_error("in the child");
    });
    ASSERT_EQ(::getpid(), parent);
    EXPECT_TRUE(run.started);
    EXPECT_EQ(run.exitCode, kChildThrew);
    EXPECT_EQ(run.out, "before");
}
