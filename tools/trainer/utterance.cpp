/*
 * Turns a labelled PCM recording into the engine's prepared inputs. It runs the real-time
 * processor over the whole recording, then cuts the recording either around the labels with a
 * margin or where the engine's word detection puts it. The cut is normalised and high-passed, and
 * from it come the half-rate log spectrogram, the frame energy, the mel frames and the ear
 * loudness per mel frame. The real-time pitch data are trimmed to the same stretch, and the labels
 * are shifted by the cut's offset. Every failure returns early with ok false and a reason, and any
 * exception is caught and reported the same way.
 */
#include "utterance.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <exception>

#include "driver.h"
#include "engine.h"
#include "frontend.h"
#include "pitch.h"
#include "processor.h"
#include "rounding.h"
#include "voicing.h"
#include "worddetect.h"

namespace varnolt::trainer {

using lumerise::IMat;
using lumerise::IVec;
using lumerise::Mat;
using lumerise::Vec;

namespace {

constexpr double kFs = 44100.0;
// The rate after decimate2; the spectrogram and the mel frames are made at this rate, and
// voicingPerMelFrame times frames by it.
constexpr double kFs2 = kFs / 2.0;
// Silence kept either side of the labelled speech, like the margin word detection leaves.
constexpr int kMarginSamples = 2205;

}  // namespace

// The hop and offset are in half-rate samples and are doubled to full-rate samples: frame 0 is
// centred at 551, frame 1 at 993.
double melFrameCentre(int i) {
    return 2.0 * (221.0 * i + 275.5);
}
// Spectrogram frame 0 is centred at sample 256, and each later frame is 256 samples on.
double spectFrameCentre(int j) {
    return 2.0 * (128.0 * j + 128.0);
}

// Mel frame i falls at 12.5 + 10(i+1) ms. For i = 0 (22.5 ms), j steps from 3 (about 17.5 ms) to 4
// (about 23.3 ms) and stops, because frame 5 (about 29.1 ms) is farther away. j never moves back,
// which relies on the times rising with i.
Vec voicingPerMelFrame(const Vec& specVoicing, int melFrames) {
    Vec out(melFrames, 0.0);
    // With no spectrogram values, every mel frame gets voicing 0.
    if (specVoicing.n == 0) return out;
    auto specTime = [&](int j) { return (1.0 + 128.0 * j) * 1000.0 / kFs2; };
    int j = 0;
    for (int i = 0; i < melFrames; ++i) {
        const double t = 12.5 + 10.0 * (i + 1);
        while (j + 1 < specVoicing.n && std::fabs(specTime(j + 1) - t) < std::fabs(specTime(j) - t))
            ++j;
        out[i] = specVoicing[j];
    }
    return out;
}

Vec spectVoicing(const lumerise::LumeriseEngine& engine, const Prepared& p) {
    Vec out;
    lumerise::getVoicingData(engine, p.half.n, p.spect, p.frameValues, p.frameLags, p.energy, out);
    return out;
}

Prepared prepareUtterance(const lumerise::LumeriseEngine& engine, const std::vector<int16_t>& pcm,
                          const std::vector<PhoneLabel>& labels, bool male, Cut cut) {
    Prepared p;
    try {
        // The word's phonemes: the labelled stretch between the leading and trailing pauses.
        int64_t first = -1, last = -1;
        for (const PhoneLabel& l : labels) {
            // Code -36 labels are the pauses around the word and are skipped; a code of 0 fails
            // the whole utterance.
            if (l.code == -36) continue;
            if (l.code == 0) {
                p.error = "unknown phoneme";
                return p;
            }
            if (first < 0) first = l.start;
            last = l.end;
        }
        if (first < 0) {
            p.error = "no phonemes";
            return p;
        }
        const int n = int(pcm.size());

        // The real-time processor over the whole recording, as the program runs it.
        corvane::Corvane rt;
        rt.Init(44100, n);
        rt.AddSamples(pcm.data(), n);
        rt.Flush();
        const int C = rt.FrameCount();
        Vec frameValues(rt.FrameValues(), C);
        IVec frameLags(rt.FrameLags(), C);
        Vec candidates(rt.Candidates(), 6 * C);
        Mat candValues;
        IMat candLags;
        lumerise::candidateMatrices(candidates, male, candValues, candLags);

        // Whole 20-ms blocks, scaled and centred; equal loudness.
        const int N = int(std::floor(n * 50.0 / kFs) * kFs * 0.02);
        Vec x(N);
        double total = 0.0;
        for (int i = 0; i < N; ++i) {
            x[i] = pcm[size_t(i)] / 32768.0;
            total += x[i];
        }
        const double mean = N > 0 ? total / N : 0.0;
        for (int i = 0; i < N; ++i) x[i] -= mean;
        Vec spNorm(N), loudness;
        lumerise::equalLoudness(engine, x, spNorm, loudness);

        // The cut, in the engine's units of 4 samples.
        int V = std::max(1, int((first - kMarginSamples) / 4));
        int U = int((last + kMarginSamples) / 4);
        if (cut == Cut::WordDetection) {
            // The expected phonemes as the teacher's word file lists them.
            std::vector<int> said;
            for (const PhoneLabel& l : labels)
                if (l.code != -36) said.push_back(l.code);
            lumerise::IVec codes(int(said.size()));
            for (int i = 0; i < codes.n; ++i) codes[i] = said[size_t(i)];
            std::array<int, 2> wordBnd{}, voicBnd{}, pauseBnd{};
            Vec diag;
            Mat stay;
            const bool found = lumerise::wrdDtViterbi(engine, loudness, frameValues, codes, codes.n != 1,
                                                      x, wordBnd, voicBnd, pauseBnd, diag, stay);
            if (!found) {
                p.error = "word detection failed";
                return p;
            }
            V = wordBnd[0];
            U = wordBnd[1];
            // Relative to the cut's start, and at least 1.
            p.voicedStart = std::max(voicBnd[0] - V, 1);
            p.voicedEnd = voicBnd[1] - V;
        }
        // The end may not pass the whole-block signal. The cut must span at least 360 units, which
        // is 1440 samples.
        if (4 * U > N) U = N / 4;
        if (U - V <= 359) {
            p.error = "utterance too short";
            return p;
        }
        // This is the first sample kept. The label positions are shifted by it further down.
        const int offset = 4 * V - 1;
        p.cutStart = offset;
        lumerise::truncate(spNorm, 4 * V - 1, 4 * U - 1);
        lumerise::truncate(x, 4 * V - 1, 4 * U - 1);
        // The cut is re-centred on its own mean, then scaled so its peak is 1. A zero or NaN peak
        // fails as silent.
        double m2 = 0.0;
        for (double v : x) m2 += v;
        m2 /= x.n;
        double peak = 0.0;
        for (double& v : x) {
            v -= m2;
            peak = std::max(peak, std::fabs(v));
        }
        if (!(peak > 0.0)) {
            p.error = "silent";
            return p;
        }
        for (double& v : x) v /= peak;
        Vec h(x.n);
        lumerise::filter(engine.models.hpfNum, engine.models.hpfDen, x, h);

        // The cut's bounds are mapped to real-time frame indices. With V = 1948, 1948 / 22 = 88.55
        // rounds to 89, giving f1 = 87; f2 is capped at C − 1.
        const int f1 = std::max(lumerise::roundHalfUp(V / 22.0) - 1, 1) - 1;
        const int f2 = std::min(lumerise::roundHalfUp(U / 22.0) - 1, C) - 1;
        lumerise::truncate(frameValues, f1, f2);
        lumerise::truncate(frameLags, f1, f2);
        lumerise::truncate(candValues, f1, f2);
        lumerise::truncate(candLags, f1, f2);

        // Half rate, log spectrogram relative to the loudest frame.
        Vec half;
        lumerise::decimate2(h, false, half);
        Mat spect;
        lumerise::getSpect(half, spect);
        Vec energy(spect.nrows);
        double emax = 0.0;
        // Each frame's energy is the RMS of its spectrogram row, accumulated in long double.
        for (int j = 0; j < spect.nrows; ++j) {
            long double acc = 0.0L;
            for (int k = 0; k < spect.ncols; ++k)
                acc += static_cast<long double>(spect[j][k]) * spect[j][k];
            energy[j] = spect.ncols > 0 ? std::sqrt(double(acc / spect.ncols)) : 0.0;
            emax = std::max(emax, energy[j]);
        }
        if (!(emax > 0.0)) {
            p.error = "silent";
            return p;
        }
        // The loudest frame becomes 0, and the 1e-12 floor keeps values at or above about −27.6.
        auto logRel = [&](double v) { return std::log(std::max(v / emax, 1e-12)); };
        for (int j = 0; j < spect.nrows; ++j) {
            energy[j] = logRel(energy[j]);
            for (int k = 0; k < spect.ncols; ++k) spect[j][k] = logRel(spect[j][k]);
        }

        // Mel frames and the ear loudness per mel frame.
        Vec melHalf;
        lumerise::decimate2(spNorm, true, melHalf);
        Mat mel8, mel8corr;
        lumerise::melFilterBank(engine, melHalf, kFs2, 8000.0, true, true, mel8, mel8corr);
        const int F = mel8.nrows;
        if (F < 3) {
            p.error = "too few mel frames";
            return p;
        }
        Vec ear;
        lumerise::earLoudnessCurve(engine, spNorm, ear);
        Vec loudMel(F);
        {
            // Ear loudness above its minimum over the first F values. Past the end of ear the last
            // value repeats, and an empty ear gives zeros.
            const int have = std::min(F, ear.n);
            double lo = 0.0;
            for (int i = 0; i < have; ++i) lo = i == 0 ? ear[i] : std::min(lo, ear[i]);
            for (int i = 0; i < F; ++i)
                loudMel[i] = have > 0 ? ear[std::min(i, have - 1)] - lo : 0.0;
        }

        for (const PhoneLabel& l : labels) {
            if (l.code == -36) continue;
            Segment s;
            s.code = l.code;
            // Labels are clamped to the cut, so one wholly outside it collapses to an empty
            // segment and is dropped.
            s.start = std::clamp(int(l.start) - offset, 0, x.n);
            s.end = std::clamp(int(l.end) - offset, 0, x.n);
            if (s.end > s.start) p.segs.push_back(s);
        }
        if (p.segs.empty()) {
            p.error = "no phoneme inside the cut";
            return p;
        }
        // The segments must abut exactly; any gap between them means a pause inside the word.
        for (size_t i = 1; i < p.segs.size(); ++i)
            if (p.segs[i].start != p.segs[i - 1].end) {
                p.error = "pause inside the word";
                return p;
            }

        p.h = std::move(h);
        p.mel = std::move(spNorm);
        p.half = std::move(half);
        p.spect = std::move(spect);
        p.energy = std::move(energy);
        p.mel8 = std::move(mel8);
        p.mel8corr = std::move(mel8corr);
        p.loudMel = std::move(loudMel);
        p.earLoud = std::move(ear);
        p.frameValues = std::move(frameValues);
        p.frameLags = std::move(frameLags);
        p.candValues = std::move(candValues);
        p.candLags = std::move(candLags);
        // Checked after the moves, on the trimmed real-time frames.
        if (p.frameValues.n < 1) {
            p.error = "no real-time frames";
            return p;
        }
        p.ok = true;
    } catch (const std::exception& e) {
        p.ok = false;
        p.error = e.what();
    }
    return p;
}

}  // namespace varnolt::trainer
