// Synthesising children started without copying the caller.
//
// espeak-ng and flite keep state from one utterance to the next, so every utterance is said in
// a child forked from a freshly prepared synthesiser (espeak_voice.h says why). Forking the
// caller itself costs kernel time in proportion to the caller's size, and the trainer holds about
// 2 GB by the end of a run. So the forking is done by small helper processes
// (varnolt-speech-helper, found next to the running program): each prepares the synthesisers
// once and forks one child per utterance from that state. The caller starts helpers with
// posix_spawn, which does not copy it, as its threads need them, and keeps them for later
// utterances. Without the helper program the caller forks the child itself: the same bytes,
// only slower.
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

// The helper program beside the running program, or empty when it is not there.
std::string findSpeechHelper();

// Says request in a helper's child when the helper program is found, else in runSpeechHere's way.
varnolt::tools::ChildRun runSpeech(const SpeechRequest& request);
// Says request in a child forked from this process.
varnolt::tools::ChildRun runSpeechHere(const SpeechRequest& request);

// The helper's work: requests read from fd, each said in a forked child, the child's run sent
// back, until fd reaches its end. Returns the helper's exit status.
int serveSpeech(int fd);

}  // namespace varnolt::speechgen
