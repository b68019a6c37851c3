// Recordings whose headers claim more than they hold, made on the spot for the reader's tests,
// its benchmark and the fuzzing seeds.
#pragma once

#include <sndfile.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

namespace varnolt::tools::hostile {

inline void putLE(std::string& out, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// A 16-bit PCM WAV file with the given header values and `frames` frames of silence.
inline void writeWav(const std::string& path, uint32_t rate, uint16_t channels, uint32_t frames) {
    const uint32_t dataBytes = frames * channels * 2u;
    std::string b = "RIFF";
    putLE(b, 36 + dataBytes, 4);
    b += "WAVEfmt ";
    putLE(b, 16, 4);
    putLE(b, 1, 2);
    putLE(b, channels, 2);
    putLE(b, rate, 4);
    putLE(b, rate * channels * 2u, 4);
    putLE(b, channels * 2u, 2);
    putLE(b, 16, 2);
    b += "data";
    putLE(b, dataBytes, 4);
    b.append(dataBytes, '\0');
    std::ofstream(path, std::ios::binary | std::ios::trunc) << b;
}

// A FLAC file holding `frames` frames of a quiet tone whose stream header then claims
// `claimedFrames` (the 36-bit total in the stream information block).
inline void writeFlacClaiming(const std::string& path, int rate, int channels, int64_t frames,
                              uint64_t claimedFrames) {
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!f)
        throw std::runtime_error(std::string("cannot write ") + path + ": " + sf_strerror(nullptr));
    std::vector<short> block(static_cast<size_t>(channels) * 1024);
    for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<short>((i * 37) % 200 - 100);
    for (int64_t done = 0; done < frames; done += 1024)
        sf_writef_short(f, block.data(), std::min<int64_t>(1024, frames - done));
    sf_close(f);

    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();
    // "fLaC", a 4-byte block header, then 10 bytes of block and frame sizes; the next 8 bytes
    // hold rate (20 bits), channels (3), bits (5) and the total (36), big-endian.
    constexpr size_t kAt = 18;
    if (bytes.size() < kAt + 8 || bytes.compare(0, 4, "fLaC") != 0)
        throw std::runtime_error("unexpected FLAC layout in " + path);
    uint64_t v = 0;
    for (size_t i = 0; i < 8; ++i) v = (v << 8) | static_cast<unsigned char>(bytes[kAt + i]);
    v = (v & ~((uint64_t(1) << 36) - 1)) | (claimedFrames & ((uint64_t(1) << 36) - 1));
    for (size_t i = 0; i < 8; ++i) bytes[kAt + 7 - i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

}  // namespace varnolt::tools::hostile
