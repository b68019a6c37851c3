/*
 * Derives each utterance's variation from a seed and turns synthesised speech into a padded, noisy
 * 44.1 kHz recording with labels. drawParams computes every setting from the seed, voice, text and
 * take. makeUtterance synthesises with espeak-ng, labels its events, rescales the labels with
 * assumedRate and paddingSamples, and calls postProcess; finishSegmentedUtterance follows the same
 * path. postProcess either passes level and noise to applyAcoustics when the room is enabled, or
 * sets the peak and adds pink noise itself.
 */
#include "generator.h"

#include <algorithm>
#include <cmath>

#include "audio.h"
#include "phoneme_map.h"
#include "recording.h"
#include "sinc_resampler.h"

namespace varnolt::speechgen {

UtteranceParams drawParams(uint64_t seed, const std::string& voice, const std::string& text,
                           int take, const Options& options) {
    UtteranceParams p;
    p.synth.voice = voice;
    const uint64_t key =
        mixSeed(mixSeed(mixSeed(seed, hashText(voice)), hashText(text)), static_cast<uint64_t>(take));
    Rng rng(key);
    // noiseSeed is drawn first and always, so the noise stays the same whether or not variation is
    // enabled.
    p.noiseSeed = rng.next();
    const Variation& v = options.variation;
    if (v.enabled) {
        const auto pickInt = [&](int lo, int hi) {
            // This spreads uniform() over hi-lo+1 integer steps starting at lo; for 35 to 65 that
            // is 31 values.
            return lo + static_cast<int>(rng.uniform() * (hi - lo + 1));
        };
        p.synth.pitch = pickInt(v.pitchLo, v.pitchHi);
        p.synth.range = pickInt(v.rangeLo, v.rangeHi);
        p.synth.rate = pickInt(v.rateLo, v.rateHi);
        p.peakDb = rng.uniform(v.peakLo, v.peakHi);
        p.snrDb = rng.uniform(v.snrLo, v.snrHi);
        p.tiltDb = rng.uniform(v.tiltLo, v.tiltHi);
        p.highPassHz = rng.uniform(v.highPassLo, v.highPassHi);
        const bool band = rng.uniform() < v.lowPassChance;
        const double lowPass = rng.uniform(v.lowPassLo, v.lowPassHi);  // drawn always: fixed stream
        p.lowPassHz = band ? lowPass : 0.0;
    }

    // The acoustic variation comes from its own stream, so turning it on leaves the draws above
    // as they were.
    const AcousticRanges& a = options.acoustics;
    if (a.enabled) {
        // The second stream is keyed from key, so enabling acoustics leaves the first stream's
        // draws unchanged; its SNR and peak then replace the ones drawn above.
        Rng more(mixSeed(key, 0x726f6f6dULL));
        p.room = drawAcoustics(more, a);
        p.snrDb = more.uniform(a.snrLo, a.snrHi);
        p.peakDb = more.uniform(a.peakLo, a.peakHi);
        // Reading the samples faster raises the pitch with the formants: ask the synthesiser
        // for a pitch lower by the same factor (its pitch control is about 1 % a step).
        const double factor =
            (1.0 + (p.synth.pitch - 50) / 100.0) * a.pitchTarget / p.room.formantScale;
        p.synth.pitch = std::clamp(static_cast<int>(std::lround(50.0 + 100.0 * (factor - 1.0))), 0, 100);
    }
    return p;
}

int assumedRate(int synthRate, const UtteranceParams& params) {
    return params.room.enabled ? scaledRate(synthRate, params.room.formantScale) : synthRate;
}

// Rounds to the nearest sample, so 0.3 s gives 13230.
int64_t paddingSamples(const Options& options) {
    return static_cast<int64_t>(options.paddingSeconds * kOutputRate + 0.5);
}

std::vector<double> postProcess(const std::vector<int16_t>& speech, int inRate,
                                const UtteranceParams& params, const Options& options,
                                int64_t speechBegin, int64_t speechEnd, double& speechRmsDb,
                                double& noiseDb) {
    std::vector<double> x(speech.size());
    for (size_t i = 0; i < speech.size(); ++i) x[i] = speech[i] / 32768.0;
    // The samples are resampled from the assumed rate rather than the true one, so a room's
    // formant scale shifts pitch and formants together.
    x = sincResample(x, assumedRate(inRate, params), kOutputRate);

    if (params.highPassHz > 0) butterworthHighPass(params.highPassHz, kOutputRate).run(x);
    if (params.lowPassHz > 0) butterworthLowPass(params.lowPassHz, kOutputRate).run(x);
    if (params.tiltDb != 0) highShelf(2000.0, params.tiltDb, kOutputRate).run(x);

    // With a room, padding is added before applyAcoustics, which sets the level and the noise
    // itself. speechBegin and speechEnd come from labels already shifted by the padding, so they
    // index into the padded buffer.
    if (params.room.enabled) {
        const int64_t pad = paddingSamples(options);
        std::vector<double> out(x.size() + 2 * static_cast<size_t>(pad), 0.0);
        std::copy(x.begin(), x.end(), out.begin() + pad);
        applyAcoustics(out, params.room, params.peakDb, params.snrDb, kOutputRate,
                       static_cast<size_t>(std::max<int64_t>(speechBegin, 0)),
                       static_cast<size_t>(std::max<int64_t>(speechEnd, 0)), speechRmsDb, noiseDb);
        return out;
    }

    const double peak = peakDb(x);
    // The gain is skipped for a near-silent signal so that it stays finite.
    if (peak > -300.0) {
        const double g = dbToGain(params.peakDb - peak);
        for (double& v : x) v *= g;
    }

    const int64_t pad = paddingSamples(options);
    std::vector<double> out(x.size() + 2 * static_cast<size_t>(pad), 0.0);
    std::copy(x.begin(), x.end(), out.begin() + pad);

    speechRmsDb = rmsDb(out, static_cast<size_t>(std::max<int64_t>(speechBegin, 0)),
                        static_cast<size_t>(std::max<int64_t>(speechEnd, 0)));
    // Example: a speech level of -20 dB with an SNR of 30 gives -50 dB of noise. An SNR of 60
    // would give -80, which is raised to lowestNoiseDb (-75). An SNR of 0 uses the fixed noise
    // floor.
    noiseDb = params.snrDb > 0 ? std::max(options.lowestNoiseDb, speechRmsDb - params.snrDb)
                               : options.noiseFloorDb;
    // Seeding the noise from noiseSeed makes the same parameters give identical noise.
    Rng rng(params.noiseSeed);
    const std::vector<double> noise = pinkNoise(out.size(), noiseDb, rng);
    for (size_t i = 0; i < out.size(); ++i) out[i] += noise[i];
    return out;
}

Utterance makeUtterance(const std::string& text, const UtteranceParams& params,
                        const Options& options) {
    SynthOutput said = synthesise(text, params.synth);
    Utterance u;
    u.synthRate = said.sampleRate;
    u.synthSamples = static_cast<int64_t>(said.samples.size());
    u.gender = said.gender;

    // The stress from the transcript is matched to the events and passed in, so vowel labels carry
    // stress.
    Labelling lab = labelEvents(said.events, u.synthSamples,
                                stressOfEvents(said.events, said.transcript));
    applyContextCodes(lab.labels);
    u.unknown = std::move(lab.unknown);
    u.labels = rescaleLabels(lab.labels, assumedRate(said.sampleRate, params), kOutputRate,
                             paddingSamples(options));

    // The speech level is measured from the first to the last phoneme, pauses left out.
    int64_t begin = 0, end = 0;
    for (const Label& l : u.labels) {
        if (l.code == kSilenceCode) continue;
        if (begin == end) begin = l.start;
        end = l.end;
        if (l.end - l.start < kOutputRate / 100) ++u.shortLabels;
    }
    const std::vector<double> out = postProcess(said.samples, said.sampleRate, params, options,
                                                begin, end, u.speechRmsDb, u.noiseDb);
    u.pcm.resize(out.size());
    std::transform(out.begin(), out.end(), u.pcm.begin(), varnolt::tools::toPcm16);
    // Labels never reach past the audio (rounding at the rate change can add a sample).
    const auto n = static_cast<int64_t>(u.pcm.size());
    for (Label& l : u.labels) {
        l.start = std::min(l.start, n);
        l.end = std::min(l.end, n);
    }
    u.events = std::move(said.events);
    u.transcript = std::move(said.transcript);
    return u;
}

}  // namespace varnolt::speechgen
