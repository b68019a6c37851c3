/*
 * Runs child processes and collects what they write. runProgram makes one or two close-on-exec
 * pipes, starts the program with posix_spawn with its standard input on /dev/null and its output
 * streams on the pipes' write ends, then drains both read ends with drain before reaping the child
 * with waitFor. runForked makes one pipe and forks; the child runs the work and ends with _exit,
 * while the parent drains the pipe and then waits. Draining always comes before waiting, so a
 * child never blocks on a full pipe while the parent waits for it to end.
 */
#include "child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

// Handed to posix_spawn so the program inherits the caller's environment.
extern char** environ;

namespace varnolt::tools {

namespace {

std::string systemError(const char* what, int code) {
    return std::string(what) + ": " + std::strerror(code);
}

// Resetting to -1 makes a second call harmless; closeAll and the end of drain rely on this.
void closeFd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

// Reads the open descriptors until each has reached its end.
void drain(int outFd, std::string& out, int errFd, std::string& err) {
    char buf[65536];
    while (outFd >= 0 || errFd >= 0) {
        // poll skips entries with a negative descriptor, so a stream that has ended, or errFd at
        // -1, takes no further part.
        pollfd fds[2] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}};
        // Any poll failure other than an interrupt ends the loop early, and whatever was not yet
        // read is lost.
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            const ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
            if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
            // A read of 0 is end of stream; any other failed read also ends that stream only.
            if (n <= 0) {
                closeFd(i == 0 ? outFd : errFd);
                continue;
            }
            (i == 0 ? out : err).append(buf, static_cast<size_t>(n));
        }
    }
    closeFd(outFd);
    closeFd(errFd);
}

void waitFor(pid_t pid, ChildRun& run) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        // If waitpid fails for any reason other than an interrupt, exitCode stays -1 and signal
        // stays 0.
        if (errno != EINTR) return;
    }
    if (WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) run.signal = WTERMSIG(status);
}

}  // namespace

bool writeAll(int fd, const void* data, size_t size) {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t w = ::write(fd, p, size);
        if (w < 0 && errno == EINTR) continue;
        // A write of 0 bytes also counts as a failure, so the loop cannot spin without making
        // progress.
        if (w <= 0) return false;
        p += w;
        size -= static_cast<size_t>(w);
    }
    return true;
}

ChildRun runProgram(const std::vector<std::string>& argv, const ProgramOptions& options) {
    ChildRun run;
    if (argv.empty()) {
        run.error = "no program to run";
        return run;
    }
    std::vector<char*> args;
    // exec takes char* const[], but the strings are never changed; argv must outlive the spawn.
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);

    int outPipe[2] = {-1, -1}, errPipe[2] = {-1, -1};
    const auto closeAll = [&] {
        for (int* p : {outPipe, errPipe}) {
            closeFd(p[0]);
            closeFd(p[1]);
        }
    };
    if (::pipe2(outPipe, O_CLOEXEC) != 0 ||
        (!options.mergeErrors && ::pipe2(errPipe, O_CLOEXEC) != 0)) {
        run.error = systemError("pipe", errno);
        closeAll();
        return run;
    }
    // posix_spawn, not fork: the caller may be large (the trainer holds gigabytes), and a fork
    // copies its page tables only for the exec to throw them away. An exec that fails comes back
    // as the call's error.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, outPipe[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, options.mergeErrors ? outPipe[1] : errPipe[1],
                                     STDERR_FILENO);
    pid_t pid = -1;
    const int rc = options.searchPath
                       ? ::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ)
                       : ::posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns its error number and does not set errno.
    if (rc != 0) {
        run.error = "cannot run " + argv[0] + ": " + std::strerror(rc);
        closeAll();
        return run;
    }
    // The parent's own write ends must close, or drain never sees end of stream.
    closeFd(outPipe[1]);
    closeFd(errPipe[1]);
    drain(outPipe[0], run.out, errPipe[0], run.err);
    // drain has already closed these ends.
    outPipe[0] = errPipe[0] = -1;
    waitFor(pid, run);
    run.started = true;
    return run;
}

ChildRun runForked(const std::function<int(int fd)>& work) {
    ChildRun run;
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        run.error = systemError("pipe", errno);
        return run;
    }
    const pid_t pid = ::fork();
    if (pid < 0) {
        run.error = systemError("fork", errno);
        ::close(fds[0]);
        ::close(fds[1]);
        return run;
    }
    if (pid == 0) {
        ::close(fds[0]);
        // Returned when the work throws.
        int status = kChildThrew;
        try {
            status = work(fds[1]);
        } catch (...) {
            status = kChildThrew;
        }
        // _exit, not exit: the parent's atexit handlers and buffered streams are not the child's.
        ::_exit(status);
    }
    ::close(fds[1]);
    run.started = true;
    // err stays empty here because there is no second stream.
    drain(fds[0], run.out, -1, run.err);
    waitFor(pid, run);
    return run;
}

}  // namespace varnolt::tools
