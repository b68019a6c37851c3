/*
 * Serialises speech requests and child runs to flat byte strings and back, and moves such strings
 * over a stream socket as length-prefixed frames. Out appends each field's raw bytes, so integers
 * travel in the host's byte order and layout, which both ends must share. Strings travel as a
 * 32-bit length followed by their bytes. In reads the same fields in the same order and checks
 * each against the bytes left, so each type's encoder and decoder must list their fields
 * identically.
 */
#include "speech_request.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace varnolt::speechgen {

namespace {

class Out {
  public:
    template <class T>
    void put(const T& v) { bytes_.append(reinterpret_cast<const char*>(&v), sizeof v); }
    void text(const std::string& s) {
        put(static_cast<uint32_t>(s.size()));
        bytes_ += s;
    }
    std::string take() { return std::move(bytes_); }

  private:
    std::string bytes_;
};

class In {
  public:
    explicit In(const std::string& bytes) : bytes_(bytes) {}
    template <class T>
    bool get(T& v) {
        // at_ never passes the size, so this subtraction cannot wrap; asking for 4 bytes with 3
        // left fails here instead of reading past the end.
        if (sizeof v > bytes_.size() - at_) return false;
        std::memcpy(&v, bytes_.data() + at_, sizeof v);
        at_ += sizeof v;
        return true;
    }
    bool text(std::string& s) {
        uint32_t n = 0;
        if (!get(n) || n > bytes_.size() - at_) return false;
        s.assign(bytes_, at_, n);
        at_ += n;
        return true;
    }
    bool done() const { return at_ == bytes_.size(); }

  private:
    // Only a reference is kept, so the string being decoded must outlive the In that reads it.
    const std::string& bytes_;
    size_t at_ = 0;
};

}  // namespace

std::string encodeRequest(const SpeechRequest& r) {
    Out o;
    o.put(static_cast<uint8_t>(r.engine));
    o.text(r.text);
    o.text(r.settings.voice);
    o.put(static_cast<int32_t>(r.settings.rate));
    o.put(static_cast<int32_t>(r.settings.pitch));
    o.put(static_cast<int32_t>(r.settings.range));
    o.put(static_cast<int32_t>(r.settings.volume));
    return o.take();
}

std::optional<SpeechRequest> decodeRequest(const std::string& bytes) {
    In in(bytes);
    SpeechRequest r;
    uint8_t engine = 0;
    int32_t rate = 0, pitch = 0, range = 0, volume = 0;
    // Every field is required and nothing may be left over. Text "hi" with voice "en-us" encodes
    // to 1 + (4+2) + (4+5) + 4×4 = 32 bytes, so a 31-byte input fails on a get and a 33-byte one
    // fails on done().
    if (!in.get(engine) || !in.text(r.text) || !in.text(r.settings.voice) || !in.get(rate) ||
        !in.get(pitch) || !in.get(range) || !in.get(volume) || !in.done())
        return std::nullopt;
    // An engine byte other than the two known values is refused here rather than cast into the
    // enum.
    if (engine != static_cast<uint8_t>(SpeechEngine::Espeak) &&
        engine != static_cast<uint8_t>(SpeechEngine::Flite))
        return std::nullopt;
    r.engine = static_cast<SpeechEngine>(engine);
    r.settings.rate = rate;
    r.settings.pitch = pitch;
    r.settings.range = range;
    r.settings.volume = volume;
    return r;
}

std::string encodeRun(const varnolt::tools::ChildRun& run) {
    Out o;
    o.put(static_cast<uint8_t>(run.started));
    o.put(static_cast<int32_t>(run.exitCode));
    o.put(static_cast<int32_t>(run.signal));
    o.text(run.error);
    o.text(run.out);
    o.text(run.err);
    return o.take();
}

std::optional<varnolt::tools::ChildRun> decodeRun(const std::string& bytes) {
    In in(bytes);
    varnolt::tools::ChildRun run;
    uint8_t started = 0;
    int32_t exitCode = 0, signal = 0;
    if (!in.get(started) || !in.get(exitCode) || !in.get(signal) || !in.text(run.error) ||
        !in.text(run.out) || !in.text(run.err) || !in.done())
        return std::nullopt;
    // Any nonzero byte counts as started.
    run.started = started != 0;
    run.exitCode = exitCode;
    run.signal = signal;
    return run;
}

bool sendFrame(int fd, const std::string& bytes) {
    if (bytes.size() > UINT32_MAX) return false;
    const auto n = static_cast<uint32_t>(bytes.size());
    // The length and the payload are built into one buffer so that a single loop sends both and
    // resumes after partial sends.
    std::string frame(reinterpret_cast<const char*>(&n), sizeof n);
    frame += bytes;
    const char* p = frame.data();
    size_t left = frame.size();
    while (left > 0) {
        // MSG_NOSIGNAL: a helper that died must give an error here, not end this process.
        const ssize_t w = ::send(fd, p, left, MSG_NOSIGNAL);
        if (w < 0 && errno == EINTR) continue;
        // A send of zero bytes is treated as an error so the loop cannot spin.
        if (w <= 0) return false;
        p += w;
        left -= static_cast<size_t>(w);
    }
    return true;
}

namespace {

bool readExactly(int fd, char* p, size_t n) {
    while (n > 0) {
        const ssize_t r = ::read(fd, p, n);
        if (r < 0 && errno == EINTR) continue;
        // End of stream (0) before n bytes have arrived is a failure, whether it comes at a
        // frame's start or in its middle.
        if (r <= 0) return false;
        p += r;
        n -= static_cast<size_t>(r);
    }
    return true;
}

}  // namespace

std::optional<std::string> receiveFrame(int fd, uint32_t limit) {
    uint32_t n = 0;
    // The length is checked against limit before allocating, so a damaged length cannot ask for an
    // enormous buffer.
    if (!readExactly(fd, reinterpret_cast<char*>(&n), sizeof n) || n > limit) return std::nullopt;
    std::string bytes(n, '\0');
    if (!readExactly(fd, bytes.data(), n)) return std::nullopt;
    return bytes;
}

}  // namespace varnolt::speechgen
