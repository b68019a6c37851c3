// Child processes for the tools and their tests: a program run with its output collected, or a
// piece of this program's own work done in a forked copy that sends its result back through a
// pipe (for libraries that keep state from one call to the next).
//
// Nothing here goes through a shell: arguments reach the program exactly as given. The child's
// standard input is /dev/null, so a program that reads it never waits on the caller's terminal.
// Both output streams are read while the child runs, so a child that writes more than a pipe
// holds on either stream cannot stall.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace varnolt::tools {

struct ChildRun {
    bool started = false;  // false when the child could not be made or its program not run
    std::string error;     // why it did not start ("fork: ...", "cannot run X: ..."), else empty
    int exitCode = -1;     // the status it exited with; -1 when it did not exit normally
    int signal = 0;        // the signal that ended it; 0 when it exited
    std::string out;       // its standard output (runProgram) or what it wrote to its pipe
    std::string err;       // its standard error (empty when merged into out)

    bool succeeded() const { return started && signal == 0 && exitCode == 0; }
};

struct ProgramOptions {
    bool searchPath = false;   // look the program up in PATH (otherwise argv[0] is a path)
    bool mergeErrors = false;  // standard error into out, in the order the child wrote them
};

// Runs argv[0] with argv as its arguments and waits for it. The program is started without
// copying the caller (posix_spawn).
ChildRun runProgram(const std::vector<std::string>& argv, const ProgramOptions& options = {});

// The exit status of a forked child whose work raised an exception.
inline constexpr int kChildThrew = 125;

// Forks; the child calls work with the write end of a pipe and exits with what it returns
// (kChildThrew when it throws), without running anything of the caller's after it. The parent
// collects every byte written to the pipe in out and waits for the child.
ChildRun runForked(const std::function<int(int fd)>& work);

// Writes all of data to fd, retrying short writes; false on an error.
bool writeAll(int fd, const void* data, size_t size);

}  // namespace varnolt::tools
