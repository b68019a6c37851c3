// One utterance asked of an in-library synthesiser (espeak-ng or flite), as it travels to the
// process that forks the synthesising child, and the child's result as it travels back.
//
// Both travel as frames: a 32-bit length, then the bytes. Every read is checked against what is
// left of the frame, so a cut or damaged frame is an error, never a read past the end.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "child_process.h"
#include "espeak_voice.h"

namespace varnolt::speechgen {

enum class SpeechEngine : uint8_t { Espeak = 1, Flite = 2 };

struct SpeechRequest {
    SpeechEngine engine = SpeechEngine::Espeak;
    std::string text;
    SynthSettings settings;  // settings.voice names the voice
};

std::string encodeRequest(const SpeechRequest& request);
std::optional<SpeechRequest> decodeRequest(const std::string& bytes);

std::string encodeRun(const varnolt::tools::ChildRun& run);
std::optional<varnolt::tools::ChildRun> decodeRun(const std::string& bytes);

// A frame on a stream socket: false when the other end is gone. Writing never raises SIGPIPE.
bool sendFrame(int fd, const std::string& bytes);
// The next frame; nothing at the end of the stream, on an error or on a frame over the limit.
std::optional<std::string> receiveFrame(int fd, uint32_t limit = 1u << 30);

}  // namespace varnolt::speechgen
