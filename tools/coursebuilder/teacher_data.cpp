/*
 * Computes the teacher's word data for one recording with the engine's own routines, then writes
 * that data and the audio out as files. teacherWordData runs the real-time processor over the
 * whole recording for frame values, candidates and lags. It passes whole 20-ms blocks through the
 * equal-loudness front end, then cuts, centres, peak-normalises and high-passes the synthesiser's
 * span. Phoneme boundaries at half rate go with the trimmed candidates to the formant tracker,
 * which also yields pitch, and the loudness curve is cut to the same span, floored and smoothed.
 * combinedWordText writes the four results as text sections. displaySampleBytes and waveBytes
 * produce the peak-per-block display samples and a mono wave file.
 */
#include "teacher_data.h"

#include <algorithm>
#include <cmath>
#include <sstream>

#include "corvane.hpp"
#include "engine.h"
#include "errors.h"
#include "formants.h"
#include "frontend.h"
#include "pitch.h"
#include "rounding.h"

namespace varnolt::coursebuilder {

using lumerise::IMat;
using lumerise::IMat3D;
using lumerise::IVec;
using lumerise::Mat;
using lumerise::MatArray;
using lumerise::roundHalfUp;
using lumerise::Vec;

namespace {

// The real-time processor's three per-frame outputs for a recording, fed as the program feeds
// it: the whole recording in one block, then Flush.
struct RealTimeFrames {
    Vec frameValues;
    Vec candidates;
    IVec frameLags;
};

RealTimeFrames realTimeFrames(const std::vector<int16_t>& pcm) {
    corvane::client::Processor rt;  // std::bad_alloc when it cannot be made
    // The rate is fixed at 44100, the rate teacherWordData's callers supply, and the block size is
    // the whole recording.
    rt.init(44100, static_cast<int32_t>(pcm.size()));
    rt.addSamples(pcm);
    rt.flush();
    const auto values = rt.frameValues();
    const auto candidates = rt.candidates();
    const auto lags = rt.frameLags();
    RealTimeFrames out;
    out.frameValues = Vec(values.data(), static_cast<int>(values.size()));
    out.candidates = Vec(candidates.data(), static_cast<int>(candidates.size()));
    out.frameLags = IVec(lags.data(), static_cast<int>(lags.size()));
    return out;
}

// Values are separated by single spaces, and each row ends in a newline. Cells go through a stream
// with default formatting, so doubles are written to six significant digits.
template <class Cell>
std::string rowsText(int rows, int cols, const Cell& cell) {
    std::ostringstream out;
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < cols; ++c) out << (c ? " " : "") << cell(r, c);
        out << '\n';
    }
    return out.str();
}

}  // namespace

TeacherWordData teacherWordData(const lumerise::LumeriseEngine& engine,
                                const std::vector<int16_t>& pcm, const std::vector<Phone>& phones) {
    if (phones.empty()) lumerise::raise("An item without phonemes has no word data.");
    const lumerise::Models& models = engine.models;
    const double fs = engine.sampleRate;
    const int P = static_cast<int>(phones.size());

    TeacherWordData data;
    {
        // Row 0 holds the P codes and then -100 in the last column; row 1 holds the P + 1
        // boundaries, so every column pairs a phoneme with its start.
        const std::vector<int> ms = boundariesMs(phones, static_cast<int>(fs));
        data.phoneme = IMat(2, P + 1);
        for (int i = 0; i < P; ++i) data.phoneme[0][i] = phones[static_cast<size_t>(i)].code;
        data.phoneme[0][P] = -100;
        for (int i = 0; i <= P; ++i) data.phoneme[1][i] = ms[static_cast<size_t>(i)];
    }

    const RealTimeFrames rt = realTimeFrames(pcm);
    // C, the number of real-time frames, caps the frame ranges taken below.
    const int C = rt.frameValues.n;
    Mat candValues;
    IMat candLags;
    lumerise::candidateMatrices(rt.candidates, engine.maleModels, candValues, candLags);

    // Whole 20-ms blocks, scaled and centred, then the equal-loudness front end.
    const int nSamples = static_cast<int>(pcm.size());
    // N covers only whole 20-ms blocks. For example, 50000 samples at 44100 Hz make floor(56.69) =
    // 56 blocks of 882 samples, so N = 49392.
    const int N = static_cast<int>(std::floor(nSamples * 50.0 / fs) * fs * 0.02);
    Vec x(N);
    {
        // The sum is kept in long double to limit rounding before the mean is removed.
        long double total = 0.0L;
        for (int i = 0; i < N; ++i) {
            x[i] = pcm[static_cast<size_t>(i)] / 32768.0;
            total += x[i];
        }
        const double mean = N > 0 ? static_cast<double>(total / N) : 0.0;
        for (int i = 0; i < N; ++i) x[i] -= mean;
    }
    Vec spNorm(N), loudness;
    lumerise::equalLoudness(engine, x, spNorm, loudness);

    // The utterance in units of 4 samples, from the synthesiser's first phoneme to its last.
    const int V = std::max(1, static_cast<int>(phones.front().start / 4));
    int U = static_cast<int>((phones.back().end + 3) / 4);
    if (4 * U > N) U = N / 4;
    if (U - V < 2) lumerise::raise("The teacher's utterance is too short.");
    lumerise::truncate(x, 4 * V - 1, 4 * U - 1);
    {
        double mean = 0.0;
        for (double v : x) mean += v;
        mean /= x.n;
        double peak = 0.0;
        for (double& v : x) {
            v -= mean;
            peak = std::max(peak, std::fabs(v));
        }
        // The negated test also raises when peak is NaN.
        if (!(peak > 0.0)) lumerise::raise("The teacher's utterance is silent.");
        for (double& v : x) v /= peak;
    }
    Vec h(x.n);
    lumerise::filter(models.hpfNum, models.hpfDen, x, h);

    // The real-time data over the utterance.
    const int f1 = std::max(roundHalfUp(V / 22.0) - 1, 1) - 1;
    const int f2 = std::min(roundHalfUp(U / 22.0) - 1, C) - 1;
    lumerise::truncate(candValues, f1, f2);
    lumerise::truncate(candLags, f1, f2);

    // Formant tracks and pitch over the synthesiser's phoneme boundaries (half-rate samples
    // from the start of the cut).
    Vec half;
    lumerise::decimate2(h, false, half);
    // Boundaries are measured from the first sample of the cut, halved because decimate2 halves
    // the rate, and clamped to [0, half.n]. A start at 1000 with cutStart 999 gives
    // roundHalfUp(0.5) = 1.
    const int64_t cutStart = 4 * static_cast<int64_t>(V) - 1;
    IVec codes(P), bounds(P + 1);
    for (int i = 0; i < P; ++i) codes[i] = phones[static_cast<size_t>(i)].code;
    for (int i = 0; i <= P; ++i) {
        const int64_t at = i < P ? phones[static_cast<size_t>(i)].start : phones.back().end;
        bounds[i] = std::clamp(roundHalfUp((at - cutStart) / 2.0), 0, half.n);
    }
    // Clamping can reorder nothing, but rounding can make a boundary fall before the previous one;
    // this pass keeps them non-decreasing.
    for (int i = 1; i <= P; ++i) bounds[i] = std::max(bounds[i], bounds[i - 1]);
    MatArray tracks;
    IVec counts;
    Vec pitch;
    lumerise::trackVowelFormants(engine, h, half, codes, candValues, candLags, models.formants,
                                 bounds, tracks, counts, pitch);
    // Every pitch value is held to the range 70 to 320 Hz.
    for (double& p : pitch) p = std::clamp(p, 70.0, 320.0);
    data.pitch = std::move(pitch);

    // Vowels are counted as codes above 0, and there is one formant column per vowel. points
    // starts at 1 and the vowel count is raised to at least 1, so the matrix is never empty. Cells
    // that no track fills stay 0, and values are truncated toward zero.
    int vowels = 0, points = 1;
    for (int i = 0; i < P; ++i)
        if (codes[i] > 0) ++vowels;
    for (int v = 0; v < tracks.count() && v < vowels; ++v)
        points = std::max(points, tracks[v].ncols);
    data.formants = IMat3D(2, points, std::max(vowels, 1), 0);
    for (int v = 0; v < tracks.count() && v < vowels; ++v)
        for (int f = 0; f < 2 && f < tracks[v].nrows; ++f)
            for (int t = 0; t < tracks[v].ncols; ++t)
                data.formants[f][t][v] = static_cast<int>(tracks[v][f][t]);

    // Loudness over the utterance: at most 25 dB of range, smoothed.
    const int l1 = std::max(roundHalfUp(4.0 * V / 441.0) - 1, 1) - 1;
    const int l2 = std::min({roundHalfUp(4.0 * U / 441.0) - 1, C, loudness.n}) - 1;
    Vec loud(loudness);
    lumerise::truncate(loud, l1, l2);
    double top = loud[0];
    for (double v : loud) top = std::max(top, v);
    // Values more than 25 dB below the peak are raised to that floor, so near-silence does not
    // pull the curve down.
    for (double& v : loud) v = std::max(v, top - 25.0);
    const double bCoef[] = {0.16};
    // The denominator is (1 − 0.6 z⁻¹)², and 0.16 = (1 − 0.6)² gives unit gain at zero frequency,
    // so a flat curve keeps its level. Running filtfilt forwards and backwards leaves the curve
    // unshifted in time.
    const double aCoef[] = {1.0, -1.2, 0.36};
    Vec smooth(loud.n);
    lumerise::filtfilt(Vec(bCoef, 1), Vec(aCoef, 3), loud, smooth);
    data.loud = std::move(smooth);
    return data;
}

std::string combinedWordText(const TeacherWordData& d) {
    const std::string s1 =
        rowsText(d.phoneme.nrows, d.phoneme.ncols, [&](int r, int c) { return d.phoneme[r][c]; });
    const IMat3D& f = d.formants;
    const std::string s2 =
        rowsText(f.d1 * f.d2, f.d3, [&](int r, int c) { return f[r % f.d1][r / f.d1][c]; });
    const std::string s3 = rowsText(1, d.loud.n, [&](int, int c) { return d.loud[c]; });
    const std::string s4 = rowsText(1, d.pitch.n, [&](int, int c) { return d.pitch[c]; });
    std::ostringstream out;
    // The header gives cell and byte counts for the phoneme, formant and loudness sections in that
    // order; the pitch section has no counts.
    out << d.phoneme.nrows * d.phoneme.ncols << '\t' << s1.size() << '\t' << f.d1 * f.d2 * f.d3
        << '\t' << s2.size() << '\t' << d.loud.n << '\t' << s3.size() << '\t' << '\n';
    out << s1 << s2 << s3 << s4;
    return out.str();
}

std::string displaySampleBytes(const std::vector<int16_t>& pcm, int64_t begin, int64_t end) {
    // Both ends are clamped into the recording, and end is never before begin, so out-of-range
    // requests shrink rather than fail.
    begin = std::clamp<int64_t>(begin, 0, static_cast<int64_t>(pcm.size()));
    end = std::clamp<int64_t>(end, begin, static_cast<int64_t>(pcm.size()));
    std::string out;
    for (int64_t b = begin; b < end; b += 100) {
        int16_t pick = 0;
        // Magnitudes are compared as int, so -32768 is handled. On a tie the earlier sample is
        // kept, and a final block shorter than 100 samples still gives one value.
        for (int64_t i = b; i < std::min(b + 100, end); ++i)
            if (std::abs(static_cast<int>(pcm[static_cast<size_t>(i)])) >
                std::abs(static_cast<int>(pick)))
                pick = pcm[static_cast<size_t>(i)];
        // Bytes are written low first, then high.
        const auto u = static_cast<uint16_t>(pick);
        out += static_cast<char>(u & 0xff);
        out += static_cast<char>(u >> 8);
    }
    return out;
}

std::string waveBytes(const std::vector<int16_t>& pcm, int sampleRate) {
    std::string out;
    const auto put = [&](uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) out += static_cast<char>((v >> (8 * i)) & 0xff);
    };
    const auto data = static_cast<uint32_t>(2 * pcm.size());
    out += "RIFF";
    // The RIFF size counts everything after its own field: the 36 remaining header bytes plus the
    // data.
    put(36 + data, 4);
    out += "WAVEfmt ";
    put(16, 4);
    // Format 1 is PCM, with 1 channel, a byte rate of rate × 2, a block alignment of 2 and 16 bits
    // per sample.
    put(1, 2);
    put(1, 2);
    put(static_cast<uint32_t>(sampleRate), 4);
    put(static_cast<uint32_t>(sampleRate) * 2, 4);
    put(2, 2);
    put(16, 2);
    out += "data";
    put(data, 4);
    for (int16_t s : pcm) put(static_cast<uint16_t>(s), 2);
    return out;
}

}  // namespace varnolt::coursebuilder
