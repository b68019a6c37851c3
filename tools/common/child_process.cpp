#include "child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace varnolt::tools {

namespace {

std::string systemError(const char* what, int code) {
    return std::string(what) + ": " + std::strerror(code);
}

void closeFd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

// Reads the open descriptors until each has reached its end.
void drain(int outFd, std::string& out, int errFd, std::string& err) {
    char buf[65536];
    while (outFd >= 0 || errFd >= 0) {
        pollfd fds[2] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            const ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
            if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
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
    // Everything the child needs is made before the fork: between fork and exec only
    // async-signal-safe calls are allowed.
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);

    int outPipe[2] = {-1, -1}, errPipe[2] = {-1, -1}, execPipe[2] = {-1, -1};
    const auto closeAll = [&] {
        for (int* p : {outPipe, errPipe, execPipe}) {
            closeFd(p[0]);
            closeFd(p[1]);
        }
    };
    if (::pipe2(outPipe, O_CLOEXEC) != 0 ||
        (!options.mergeErrors && ::pipe2(errPipe, O_CLOEXEC) != 0) ||
        ::pipe2(execPipe, O_CLOEXEC) != 0) {
        run.error = systemError("pipe", errno);
        closeAll();
        return run;
    }
    const pid_t pid = ::fork();
    if (pid < 0) {
        run.error = systemError("fork", errno);
        closeAll();
        return run;
    }
    if (pid == 0) {
        const int nul = ::open("/dev/null", O_RDONLY);
        if (nul >= 0) ::dup2(nul, STDIN_FILENO);
        ::dup2(outPipe[1], STDOUT_FILENO);
        ::dup2(options.mergeErrors ? outPipe[1] : errPipe[1], STDERR_FILENO);
        if (options.searchPath)
            ::execvp(args[0], args.data());
        else
            ::execv(args[0], args.data());
        // The exec pipe closes on a successful exec; here it carries the reason it failed.
        const int code = errno;
        (void)!::write(execPipe[1], &code, sizeof code);
        ::_exit(127);
    }
    closeFd(outPipe[1]);
    closeFd(errPipe[1]);
    closeFd(execPipe[1]);
    drain(outPipe[0], run.out, errPipe[0], run.err);
    outPipe[0] = errPipe[0] = -1;
    int execError = 0;
    ssize_t got;
    while ((got = ::read(execPipe[0], &execError, sizeof execError)) < 0 && errno == EINTR) {
    }
    closeFd(execPipe[0]);
    waitFor(pid, run);
    if (got == static_cast<ssize_t>(sizeof execError)) {
        run.error = "cannot run " + argv[0] + ": " + std::strerror(execError);
        return run;
    }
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
    drain(fds[0], run.out, -1, run.err);
    waitFor(pid, run);
    return run;
}

}  // namespace varnolt::tools
