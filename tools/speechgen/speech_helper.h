// Synthesising children started without copying the caller.
//
// espeak-ng and flite keep state from one utterance to the next, so every utterance is said in
// a child forked from a freshly prepared synthesiser (espeak_voice.h says why). Forking the
// caller itself costs kernel time in proportion to the caller's size, and the trainer holds about
// 2 GB by the end of a run. So the forking is done by small helper processes: the caller's own
// program started again (posix_spawn of /proc/self/exe, which copies nothing of the caller) with
// a helper argument that this library looks for before main runs. Being the same program, a
// helper can never be an older build than its caller. Each helper prepares the synthesisers once
// and forks one child per utterance from that state; the caller starts helpers as its threads
// need them and keeps them for later utterances.
#pragma once

#include <sys/types.h>

#include <mutex>
#include <string>
#include <vector>

#include "child_process.h"
#include "speech_request.h"

namespace varnolt::speechgen {

// Readies the request's synthesiser in the process that forks the children; an error message
// (unknown voice, library unusable) or empty.
std::string prepareSpeech(const SpeechRequest& request);
// The child's work: says the request with the prepared synthesiser and writes the reply to fd
// (the synthesiser's own format, read by synthesise and makeFliteUtterance). Returns the
// child's exit status.
int saySpeech(int fd, const SpeechRequest& request);

// Defined with each synthesiser.
bool prepareEspeak();
int sayWithEspeak(int fd, const std::string& text, const SynthSettings& settings);
std::string prepareFlite(const std::string& voice);
int sayWithFlite(int fd, const std::string& text, const SynthSettings& settings);

// Helper processes of one program, each serving one request at a time.
class SpeechHelperPool {
  public:
    // program is started as: program --varnolt-speech-helper FD.
    explicit SpeechHelperPool(std::string program);
    // Closes the helpers' sockets (they end at that) and waits for them.
    ~SpeechHelperPool();
    SpeechHelperPool(const SpeechHelperPool&) = delete;
    SpeechHelperPool& operator=(const SpeechHelperPool&) = delete;

    // The request said by an idle helper's child; a helper is started when all are busy. A
    // helper that cannot be started or ends without answering gives a run that did not start,
    // with the reason in error, and is not used again.
    varnolt::tools::ChildRun run(const SpeechRequest& request);

  private:
    struct Helper {
        pid_t pid = -1;
        int fd = -1;
    };
    bool start(Helper& helper, std::string& error);
    static void stop(Helper& helper);

    std::string program_;
    std::mutex mutex_;
    std::vector<Helper> idle_;
};

// The argument that turns a program linked with this library into a helper; the next argument
// is the descriptor of its socket.
inline constexpr const char* kSpeechHelperArgument = "--varnolt-speech-helper";

// Says request in a child of one of this process's helpers.
varnolt::tools::ChildRun runSpeech(const SpeechRequest& request);
// Says request in a child forked from this process: the same bytes, the way that copies the
// caller (kept as the reference the helpers are held to).
varnolt::tools::ChildRun runSpeechHere(const SpeechRequest& request);

// The helper's work: requests read from fd, each said in a forked child, the child's run sent
// back, until fd reaches its end. Returns the helper's exit status.
int serveSpeech(int fd);

}  // namespace varnolt::speechgen
