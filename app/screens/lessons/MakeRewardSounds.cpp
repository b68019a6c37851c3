// Writes the reward sounds into a folder: for each reward picture name given, a short chime
// (a rising arpeggio of soft bell tones), 44100 Hz 16-bit mono. The notes differ per reward so
// that each picture has its own sound.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

namespace {

void put32(std::ofstream& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.put(char((v >> (8 * i)) & 0xff));
}
void put16(std::ofstream& out, uint16_t v) {
    out.put(char(v & 0xff));
    out.put(char(v >> 8));
}

bool writeWave(const std::string& file, const std::vector<int16_t>& s) {
    std::ofstream out(file, std::ios::binary);
    if (!out) return false;
    const uint32_t bytes = uint32_t(s.size() * 2);
    out.write("RIFF", 4);
    put32(out, 36 + bytes);
    out.write("WAVEfmt ", 8);
    put32(out, 16);
    put16(out, 1);
    put16(out, 1);
    put32(out, 44100);
    put32(out, 44100 * 2);
    put16(out, 2);
    put16(out, 16);
    out.write("data", 4);
    put32(out, bytes);
    for (int16_t v : s) put16(out, uint16_t(v));
    return bool(out);
}

std::vector<int16_t> chime(const std::vector<double>& notes) {
    const int rate = 44100;
    const int step = rate * 12 / 100;  // 120 ms between notes
    const int ring = rate * 6 / 10;    // each note rings 600 ms
    std::vector<double> mix(size_t(step) * notes.size() + size_t(ring), 0.0);
    for (size_t n = 0; n < notes.size(); ++n) {
        for (int i = 0; i < ring; ++i) {
            const double t = double(i) / rate;
            const double envelope = std::exp(-6.0 * t) * std::min(1.0, i / 200.0);
            const double tone = std::sin(2 * M_PI * notes[n] * t) +
                                0.3 * std::sin(2 * M_PI * 2 * notes[n] * t);
            mix[n * size_t(step) + size_t(i)] += 0.25 * envelope * tone;
        }
    }
    std::vector<int16_t> out(mix.size());
    for (size_t i = 0; i < mix.size(); ++i)
        out[i] = int16_t(std::lround(std::clamp(mix[i], -1.0, 1.0) * 32000.0));
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::cerr << "usage: " << argv[0] << " <folder> <name>...\n";
        return 2;
    }
    const std::string folder = argv[1];
    // C major, F major and G major arpeggios, one per reward in turn.
    const std::vector<std::vector<double>> chords = {
        {523.25, 659.25, 783.99, 1046.5}, {349.23, 440.0, 523.25, 698.46},
        {392.0, 493.88, 587.33, 783.99}};
    for (int i = 2; i < argc; ++i) {
        const std::string file = folder + "/" + argv[i] + ".wav";
        if (!writeWave(file, chime(chords[size_t(i - 2) % chords.size()]))) {
            std::cerr << "cannot write " << file << "\n";
            return 1;
        }
    }
    return 0;
}
