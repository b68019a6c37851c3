/*
 * Measures how often the engine's frame classifier names the labelled sound. classifyFrames loads
 * one gender's models and redoes the engine's front end on each qualifying recording: normalise,
 * cut to the analysed word, halve the rate, then make 8 kHz mel frames. It then runs the
 * whole-inventory classifier and compares each frame's ranked answers with the label at the
 * frame's centre. classifierCode both maps label codes onto classifier codes and decides which
 * frames count. Each call returns one FrameTally with totals and per-code counts.
 */
#include "frames.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <stdexcept>

#include "classifier.h"
#include "containers.h"
#include "engine.h"
#include "frontend.h"
#include "recording.h"

namespace varnolt::evaluate {

// Codes 1..10 pass unchanged and the listed negative codes are remapped (for example -21 gives -1
// and -28 gives -27). Any other code is kept only when it appears in kConsonants; otherwise the
// result is 0, which makes classifyFrames drop the frame. -36, which classifyFrames gives the
// pauses, is in the list and so passes through.
int classifierCode(int code) {
    if (code >= 1 && code <= 10) return code;
    switch (code) {
        case -21:
            return -1;
        case -23:
            return -3;
        case -25:
            return -5;
        case -10:
            return -8;
        case -11:
            return -9;
        case -18:
            return -13;
        case -28:
            return -27;
        case -30:
            return -29;
        default:
            break;
    }
    static const int kConsonants[] = {-1,  -2,  -3,  -4,  -5,  -6,  -7,  -8,  -9,  -13, -14, -15,
                                      -16, -17, -18, -19, -22, -24, -26, -27, -29, -31, -36};
    return std::find(std::begin(kConsonants), std::end(kConsonants), code) != std::end(kConsonants)
               ? code
               : 0;
}

FrameTally classifyFrames(const std::string& work, const std::string& dataRoot, bool male,
                          const std::vector<Attempt>& attempts,
                          const std::map<std::string, JsonValue>& analyses) {
    using namespace lumerise;
    LumeriseEngine engine;
    // Failure to load aborts the whole tally for this gender, carrying the engine's own error
    // text.
    if (!engine.LoadModels(dataRoot.c_str(), male, male ? "Torvin" : "Lessa"))
        throw std::runtime_error("models: " + engine.lastError);
    const double fs = engine.sampleRate;
    const IVec sounds(discSounds, kDiscSoundCount);
    FrameTally t;
    for (const Attempt& a : attempts) {
        // Only attempts of kind "correct" with no wrong phonemes count, and only those of the
        // gender whose models are loaded.
        if (a.kind != "correct" || !a.wrong.empty() || (a.gender == 'M') != male) continue;
        const auto it = analyses.find(a.file);
        // A missing "ok" member reads as a null value whose boolean is false, so such analyses are
        // skipped too.
        if (it == analyses.end() || !it->second["ok"].boolean) continue;
        const std::vector<int16_t> pcm = varnolt::tools::readRecording(work + "/" + a.file);

        // As the analysis: whole 20-ms blocks, scaled and centred, equal loudness; then the
        // stretch the analysis found.
        const int N = static_cast<int>(std::floor(pcm.size() * 50.0 / fs) * fs * 0.02);
        // N counts the samples in whole 20-ms blocks: at fs = 16000, 16500 samples give
        // floor(51.56) = 51 blocks of 320, so N = 16320 and the tail is dropped.
        Vec x(N);
        double mean = 0.0;
        // Scales the 16-bit samples to [-1, 1) and sums them for the mean in the same pass.
        for (int i = 0; i < N; ++i) mean += (x[i] = pcm[static_cast<size_t>(i)] / 32768.0);
        // The max keeps an empty recording (N = 0) from dividing by zero.
        mean /= std::max(N, 1);
        for (int i = 0; i < N; ++i) x[i] -= mean;
        Vec spNorm(N), loudness;
        equalLoudness(engine, x, spNorm, loudness);
        const int begin = static_cast<int>(it->second["wordStart"].num());
        // The analysis's word end is capped to the last kept sample; unusable bounds then skip the
        // recording.
        const int end = std::min(static_cast<int>(it->second["wordEnd"].num()), N - 1);
        if (begin < 0 || end <= begin) continue;
        truncate(spNorm, begin, end);

        Vec half;
        decimate2(spNorm, true, half);
        Mat mel8, mel8corr;
        // A recording whose mel frames cannot be made is skipped, not counted as wrong.
        if (!melFilterBank(engine, half, fs / 2.0, 8000.0, true, true, mel8, mel8corr)) continue;
        const int F = mel8.nrows;
        if (F < 1) continue;
        Vec voicing(F, 0.0), loud(F, 0.0);
        int overall = 0;
        IVec choose(F);
        IMat ranked(F, kDiscSoundCount);
        // Of the outputs, only ranked is read below; row f lists codes best first.
        voicedMelClasAll(mel8, sounds, voicing, engine.models.allDiscMean, engine.models.allDiscVar,
                         engine.models.allDiscK, false, loud, overall, choose, ranked);

        // Labels in the recording's samples, with the pauses around the word as silence.
        for (int f = 0; f < F; ++f) {
            // Mel frame f covers half-rate samples [221 f, 221 f + 551): its centre in the
            // recording is two full-rate samples per half-rate sample after the cut start.
            const double centre = begin + 2.0 * (221.0 * f + 275.0);
            // Mel frame 0 is centred at begin + 550, frame 2 at begin + 2 · (442 + 275) = begin +
            // 1434.
            int truth = 0;
            double edge = 0.0;
            bool inside = false;
            // starts, ends and saidCodes are parallel by index; the first label that contains the
            // centre wins, and edge is the distance to its nearer boundary.
            for (size_t k = 0; k < a.starts.size(); ++k) {
                if (centre >= a.starts[k] && centre < a.ends[k]) {
                    truth = a.saidCodes[k];
                    edge = std::min(centre - a.starts[k], a.ends[k] - centre);
                    inside = true;
                    break;
                }
            }
            // Outside every label, only the pauses before speechStart or from speechEnd on become
            // silence, measured from the speech boundary; gaps between labels within speech are
            // left out.
            if (!inside) {
                if (centre < a.speechStart) {
                    truth = -36;
                    edge = a.speechStart - centre;
                } else if (centre >= a.speechEnd) {
                    truth = -36;
                    edge = centre - a.speechEnd;
                } else {
                    continue;
                }
            }
            // The 10-ms margin is in samples: 160 at fs = 16000.
            if (edge < 0.010 * fs) continue;
            const int code = classifierCode(truth);
            if (code == 0) continue;
            // Codes -6..-1 are the stops, for which the extra code -35 also counts as right.
            const bool stop = code >= -6 && code <= -1;
            bool hit1 = false, hit3 = false;
            // At most three ranks are checked, fewer if ranked has fewer columns; a top-1 hit is
            // always a top-3 hit as well.
            for (int r = 0; r < std::min(3, ranked.ncols); ++r) {
                const int c = ranked[f][r];
                const bool right = c == code || (stop && c == -35);
                if (right && r == 0) hit1 = true;
                if (right) hit3 = true;
            }
            ++t.frames;
            t.top1 += hit1;
            t.top3 += hit3;
            // A new code's counters start at zero, because map operator[] value-initialises the
            // array.
            auto& slot = t.byCode[code];
            ++slot[0];
            slot[1] += hit1;
            slot[2] += hit3;
        }
    }
    return t;
}

}  // namespace varnolt::evaluate
