#include "speech_helper.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

extern char** environ;

namespace varnolt::speechgen {

using varnolt::tools::ChildRun;

namespace {

// The descriptor the helper finds its socket on.
constexpr int kHelperFd = 3;

ChildRun notStarted(std::string error) {
    ChildRun run;
    run.error = std::move(error);
    return run;
}

// flite's voices are registered lazily in the forking process; in a caller with several threads
// the registration and the fork that relies on it go one at a time.
std::mutex& hereMutex() {
    static std::mutex m;
    return m;
}

}  // namespace

std::string prepareSpeech(const SpeechRequest& request) {
    switch (request.engine) {
        case SpeechEngine::Espeak:
            return prepareEspeak()
                       ? std::string()
                       : "espeak-ng cannot be initialised (is espeak-ng-data installed?)";
        case SpeechEngine::Flite:
            return prepareFlite(request.settings.voice);
    }
    return "unknown synthesiser";
}

int saySpeech(int fd, const SpeechRequest& request) {
    return request.engine == SpeechEngine::Flite
               ? sayWithFlite(fd, request.text, request.settings)
               : sayWithEspeak(fd, request.text, request.settings);
}

SpeechHelperPool::SpeechHelperPool(std::string program) : program_(std::move(program)) {}

SpeechHelperPool::~SpeechHelperPool() {
    for (Helper& h : idle_) stop(h);
}

bool SpeechHelperPool::start(Helper& helper, std::string& error) {
    int sv[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) {
        error = std::string("socketpair: ") + std::strerror(errno);
        return false;
    }
    // dup2 onto itself would keep close-on-exec set, and the helper would start without it.
    if (sv[1] == kHelperFd) {
        const int moved = ::fcntl(sv[1], F_DUPFD_CLOEXEC, kHelperFd + 1);
        const int code = errno;
        ::close(sv[1]);
        if (moved < 0) {
            ::close(sv[0]);
            error = std::string("fcntl: ") + std::strerror(code);
            return false;
        }
        sv[1] = moved;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    // Whatever a synthesiser prints goes with the caller's messages, never into its output.
    posix_spawn_file_actions_adddup2(&actions, STDERR_FILENO, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, sv[1], kHelperFd);
    const std::string fdArg = std::to_string(kHelperFd);
    char* argv[] = {program_.data(), const_cast<char*>(kSpeechHelperArgument),
                    const_cast<char*>(fdArg.c_str()), nullptr};
    pid_t pid = -1;
    const int rc = ::posix_spawn(&pid, program_.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(sv[1]);
    if (rc != 0) {
        ::close(sv[0]);
        error = "cannot run " + program_ + ": " + std::strerror(rc);
        return false;
    }
    helper.pid = pid;
    helper.fd = sv[0];
    return true;
}

void SpeechHelperPool::stop(Helper& helper) {
    if (helper.fd >= 0) ::close(helper.fd);
    helper.fd = -1;
    if (helper.pid > 0) {
        int status = 0;
        while (::waitpid(helper.pid, &status, 0) < 0 && errno == EINTR) {
        }
    }
    helper.pid = -1;
}

ChildRun SpeechHelperPool::run(const SpeechRequest& request) {
    Helper helper;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!idle_.empty()) {
            helper = idle_.back();
            idle_.pop_back();
        }
    }
    if (helper.pid < 0) {
        std::string error;
        if (!start(helper, error)) return notStarted(error);
    }
    std::optional<ChildRun> run;
    if (sendFrame(helper.fd, encodeRequest(request)))
        if (const auto reply = receiveFrame(helper.fd)) run = decodeRun(*reply);
    if (!run) {
        stop(helper);
        return notStarted("the speech helper " + program_ + " ended without an answer");
    }
    std::lock_guard<std::mutex> lock(mutex_);
    idle_.push_back(helper);
    return *run;
}

ChildRun runSpeechHere(const SpeechRequest& request) {
    std::lock_guard<std::mutex> lock(hereMutex());
    if (std::string why = prepareSpeech(request); !why.empty()) return notStarted(why);
    return varnolt::tools::runForked([&](int fd) { return saySpeech(fd, request); });
}

ChildRun runSpeech(const SpeechRequest& request) {
    static SpeechHelperPool pool("/proc/self/exe");
    return pool.run(request);
}

int serveSpeech(int fd) {
    while (const auto frame = receiveFrame(fd)) {
        ChildRun run;
        if (const auto request = decodeRequest(*frame)) {
            if (std::string why = prepareSpeech(*request); !why.empty())
                run.error = why;
            else
                run = varnolt::tools::runForked([&](int out) { return saySpeech(out, *request); });
        } else {
            run.error = "the speech helper got an unreadable request";
        }
        if (!sendFrame(fd, encodeRun(run))) return 1;
    }
    return 0;
}

}  // namespace varnolt::speechgen

namespace {

// A program started as a helper serves and ends here, before the program's own static objects
// (the lowest constructor priority runs first) and its main: nothing of the program runs in a
// helper but the synthesis. glibc gives constructors the program's arguments.
__attribute__((constructor(101))) void serveWhenStartedAsHelper(int argc, char** argv, char**) {
    if (argc == 3 && argv && std::strcmp(argv[1], varnolt::speechgen::kSpeechHelperArgument) == 0)
        ::_exit(varnolt::speechgen::serveSpeech(std::atoi(argv[2])));
}

}  // namespace
