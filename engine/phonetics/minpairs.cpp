// The minimal-pair contrast test.
//
// Each lesson contrasts two consonants that differ in one audible feature, and each feature has
// its own measurement: the length of the unvoiced stretch next to the vowel (voicing, aspiration,
// an added /h/), the loudness at the word's start (stop against fricative), the sharpness of a
// burst, the spectral tilt of frication, or a comparison with trained spectra. Every measurement
// ends in a bar position b that grows towards the second word; b decides the heard word and the
// target's score in one shared rule.
#include "rounding.h"
#include "minpairs.h"

#include <cmath>
#include <optional>

#include "classifier.h"
#include "engine.h"
#include "errors.h"
#include "frontend.h"

namespace lumerise {

namespace {


struct PairTest {
    int first;
    int second;
    int group;
};

// Indexed by test number; entry 0 is unused.
constexpr PairTest kTests[18] = {
    {0, 0, 0},       {-21, -13, 3}, {-2, -14, 5},  {-12, -16, 2}, {-100, -17, 2}, {-13, -18, 5},
    {-23, -18, 3},   {-4, -19, 4},  {-24, -26, 6}, {-5, -100, 2}, {-9, -11, 3},   {-21, -2, 1},
    {-23, -4, 1},    {-25, -6, 1},  {-11, -12, 1}, {-7, -8, 1},   {-13, -14, 1},  {-8, -19, 6},
};

// Expected length of the unvoiced stretch before the vowel for each onset consonant.
struct OnsetTiming {
    int code;
    double ms;
    bool voiced;
};
constexpr OnsetTiming kOnsetTimings[] = {
    {-1, 45, false},  {-2, 30, true},   {-3, 65, false},  {-4, 40, true},
    {-5, 75, false},  {-6, 70, true},   {-7, 75, false},  {-8, 45, true},
    {-11, 80, false}, {-12, 60, true},  {-13, 75, false}, {-14, 45, true},
};

constexpr double kAnalysisRate = 44100.0;

double maxAbs(const Vec& x) {
    double m = 0.0;
    for (int i = 0; i < x.n; ++i) m = std::fmax(m, std::fabs(x[i]));
    return m;
}

// x from the 0-based sample `start` to its end, over the largest absolute value of all of x.
// The shortest tail the onset detector measures: two frames of its spectrogram.
constexpr int kOnsetMinTail = 256;

Vec scaledTail(const Vec& x, int start) {
    if (start < 0) start = 0;
    if (start >= x.n) return Vec();
    Vec out(x.n - start);
    const double peak = maxAbs(x);
    const double div = peak > 0.0 ? peak : 1.0;  // an all-zero signal stays zero
    for (int i = 0; i < out.n; ++i) out[i] = x[start + i] / div;
    return out;
}

// The pieces of a linear discriminant with a normalised direction: with y = (x - mean) / var,
// sky = sum k y, syy = sum y^2, skk = sum k^2.
struct Projection {
    double sky = 0.0;
    double syy = 0.0;
    double skk = 0.0;
};
Projection project(const double* x, const double* mean, const double* var, const double* k,
                   int count) {
    Projection p;
    for (int i = 0; i < count; ++i) {
        const double y = (x[i] - mean[i]) / var[i];
        p.sky += k[i] * y;
        p.syy += y * y;
        p.skk += k[i] * k[i];
    }
    return p;
}
// sky * skk / sqrt(syy); a point exactly on the class mean has no direction and adds nothing.
double cubedProjection(const Projection& p) {
    return p.syy > 0.0 ? p.sky * p.skk / std::sqrt(p.syy) : 0.0;
}

// Rows r0..r1 (1-based, inclusive) of m limited to the rows it has; false when none remain.
bool frameRange(const Mat& m, int r0, int r1, int& first, int& last) {
    first = r0 < 1 ? 1 : r0;
    last = r1 > m.nrows ? m.nrows : r1;
    return first <= last;
}

// ---------------------------------------------------------------------------------------------
// The measurements. Each gives b, or nothing when the word is too short to measure, which ends
// the test with the lowest score.

struct Context {
    const LumeriseEngine& engine;
    const PairLesson& lesson;
    const ContrastInput& in;
    int test;
    // The unvoiced stretch next to the voiced part, in samples: after it for a consonant that
    // follows the vowel, before it otherwise.
    int unvoiced;
};

double onsetVoicing(const Context& c) {
    const ContrastInput& in = c.in;
    const int pos = c.lesson.pairArg;
    const OnsetTiming* timing = nullptr;
    if (pos >= 0 && pos < in.codes.n) {
        int code = in.codes[pos];
        if (code < -20) code += 20;  // aspirated stops are timed as their plain forms
        for (const OnsetTiming& o : kOnsetTimings)
            if (o.code == code) timing = &o;
    }
    if (!timing) raise("Matching phon not found in lessonContrast()");

    double b;
    if (c.lesson.pairArg <= 1) {
        const double ms = c.unvoiced * 1000.0 / kAnalysisRate;
        b = timing->voiced ? (ms - timing->ms) / 25.0 : (ms - timing->ms + 5.0) / 25.0 + 0.4;
    } else {
        // Share of clearly periodic 2 ms frames from the vowel's start to the word's end.
        const int from = roundHalfUp(in.vowelStart / 44.0);
        int to = roundHalfUp(in.mel.n / 88.0);
        if (to > in.frameValues.n) to = in.frameValues.n;
        const int first = from < 1 ? 1 : from;
        int count = 0, above = 0;
        for (int f = first; f <= to; ++f, ++count)
            if (in.frameValues[f - 1] > 0.1) ++above;
        const double frac = count > 0 ? double(above) / count : 0.0;
        if (c.test == 16) {
            const int span = in.vowelEnd - in.vowelStart;
            // A vowel of no length gives no ratio of the tail to the vowel.
            const int q = span != 0 ? (in.mel.n / 2 - in.vowelEnd) / span : 0;
            b = q + 4.0 * frac - 2.3;
        } else {
            b = (frac - 0.65) * 6.666666666666667 + 0.5;
        }
    }
    return 1.0 - b;
}

double unvoicedLength(const Context& c) {
    const int T = c.unvoiced;
    switch (c.test) {
        case 3: return (1700 - T) * 0.005 + 0.5;
        case 4: return T - 2350;
        default: return (4000 - T) * 0.001;  // test 9
    }
}

std::optional<double> stopOrFricative(const Context& c) {
    const ContrastInput& in = c.in;
    const Models& md = c.engine.models;
    if (in.word.n < 700) return std::nullopt;
    if (c.lesson.pairArg < 2) {
        if (c.test == 10) {
            if (md.shChMean.n != 3 || md.shChVar.n != 3 || md.shChK.n != 3)
                raise("Data file: shChDiscr incorrect size in lessonContrast()");
            const int T = c.unvoiced;
            Vec dec;
            decimate2(in.mel, false, dec);
            int len = (T + 1) / 2;
            if (len > dec.n) len = dec.n;
            if (len < 0) len = 0;
            Vec head(len);
            for (int i = 0; i < len; ++i) head[i] = dec[i];
            const int p = burstPosition(head);
            Vec env;
            burstEnvelope(head, env);
            double m = 0.0;
            for (int i = 0; i < env.n && i < 1000; ++i)
                if (i == 0 || env[i] > m) m = env[i];
            const Vec& M = md.shChMean;
            const Vec& V = md.shChVar;
            const Vec& K = md.shChK;
            const double y1 = (p - M[0]) / V[0];
            const double y2 = (T - M[1]) / V[1];
            const double y3 = (m - M[2]) / V[2];
            const double norm = std::sqrt(y1 * y1 + y2 * y2 + y3 * y3);
            const double k2 = K[0] * K[0] + K[1] * K[1] + K[2] * K[2];
            const double proj = norm > 0.0 ? (K[0] * y1 + K[1] * y2 + K[2] * y3) / norm * k2 : 0.0;
            return 0.5 - proj;
        }
        // A stop starts loud and falls away; a fricative starts quieter and swells.
        if (in.loudness.n < 3) return std::nullopt;
        const double e0 = in.loudness[0], e1 = in.loudness[1], e2 = in.loudness[2];
        return 0.5 - ((e0 + e1 + e2) / 3.0 + 25.0) * 0.2 + (e2 - e0) / 3.0;
    }
    // A voiced stretch reaching (nearly) to the end of the word leaves a tail too short for
    // the onset detector's spectrogram: as in the frication-slope test, that is too little
    // signal to measure, not a failure of the whole analysis.
    const Vec tail = scaledTail(in.mel, 4 * in.voicedEnd - 1);
    if (tail.n < kOnsetMinTail) return std::nullopt;
    const OnsetPositions pos = detectOnset(tail);
    const double shift = (pos.score - 2000) * 0.005;
    return c.test == 10 ? shift + 0.5 : 0.5 - shift;
}

std::optional<double> stopOrDental(const Context& c) {
    const ContrastInput& in = c.in;
    const Models& md = c.engine.models;
    if (c.lesson.pairArg <= 1) {
        if (in.loudness.n < 5) return std::nullopt;
        double s = 0.0;
        for (int i = 0; i < 5; ++i) s += in.loudness[i];
        return 0.5 - (s + 40.0) * 0.2;
    }
    const Vec tail = scaledTail(in.word, 4 * in.voicedEnd - 1);
    Vec hp(tail.n);
    filter(md.hpfSilenceNum, md.hpfSilenceDen, tail, hp);
    // High-frequency activity: squared first differences summed over the last 128 samples
    // (fewer at the start). Summed afresh for each sample so that no rounding drift can move
    // the crossing below.
    const int nd = hp.n > 0 ? hp.n - 1 : 0;
    Vec sq(nd);
    for (int i = 0; i < nd; ++i) sq[i] = (hp[i + 1] - hp[i]) * (hp[i + 1] - hp[i]);
    Vec act(nd);
    double peak = 0.0;
    for (int i = 0; i < nd; ++i) {
        double run = 0.0;
        for (int k = i < 127 ? 0 : i - 127; k <= i; ++k) run += sq[k];
        act[i] = run;
        if (i == 0 || run > peak) peak = run;
    }
    const double level = 0.2 * peak;
    int start = -1;
    for (int j = 1; j < nd && start < 0; ++j)
        if ((act[j - 1] < level) != (act[j] < level)) start = j;
    if (start < 0) raise("did not find startPt in lessonContrast()");
    auto meanOf = [&](int from, double missing) {
        if (from + 700 > nd) return missing;
        double s = 0.0;
        for (int i = from; i < from + 700; ++i) s += act[i];
        return s / 700.0;
    };
    const double e1 = meanOf(start, 1.0);
    const double e2 = meanOf(start + 700, 0.000001);
    return 1.2 - e1 / e2 + 0.5;
}

// 1-based inclusive sample range [from, to] of x, empty when it lies outside.
Vec samplesOf(const Vec& x, int from, int to) {
    if (from < 1) from = 1;
    if (to > x.n) to = x.n;
    if (from > to) return Vec();
    Vec out(to - from + 1);
    for (int i = 0; i < out.n; ++i) out[i] = x[from - 1 + i];
    return out;
}

std::optional<double> labialOrDental(const Context& c) {
    const ContrastInput& in = c.in;
    const Models& md = c.engine.models;
    if (c.test == 2) {
        // b against v: the first frames of the word against the trained direction.
        if (md.bvMean.n < 39 || md.bvVar.n < 39 || md.bvK.n < 39)
            raise("Data file bv too small in lessonContrast()");
        const double fs2 = c.engine.sampleRate / 2.0;
        const int frameLen = roundHalfUp(fs2 * 0.025);
        const int hop = roundHalfUp(fs2 * 0.01);
        const int head = in.mel.n < 1764 ? in.mel.n : 1764;
        const int decimated = (head + 1) / 2;
        int frames = decimated >= frameLen && hop > 0 ? (decimated - frameLen) / hop + 1 : 0;
        if (frames > in.mel8k.nrows) frames = in.mel8k.nrows;
        double total = 0.0;
        for (int f = 0; f < frames; ++f)
            total += cubedProjection(project(in.mel8k[f], md.bvMean.data, md.bvVar.data,
                                             md.bvK.data, 39));
        return 20.0 * total + 0.5;
    }

    // f against th: the tilt of the frication spectrum around 2, 4, ... 16 kHz.
    if (md.ffthMean.nrows < 8 || md.ffthVar.nrows < 8 || md.ffthK.nrows < 8 ||
        md.ffthMean.ncols < 21 || md.ffthVar.ncols < 21 || md.ffthK.ncols < 21)
        raise("Data file: ffth incorrect size in lessonContrast()");
    if (md.ffthallMean.n < 8 || md.ffthallVar.n < 8 || md.ffthallK.n < 8)
        raise("Data file: ffthall incorrect size in lessonContrast()");
    Vec stretch;
    if (c.lesson.pairArg > 1) {
        const Vec tail = scaledTail(in.word, 4 * in.voicedEnd - 1);
        if (tail.n < kOnsetMinTail) return std::nullopt;
        const int E = detectOnset(tail).energy;
        const int R = in.word.n - E + 1;
        stretch = samplesOf(in.word, E + roundHalfUp(0.1 * R) - 1, in.word.n);
    } else {
        const Vec head = samplesOf(in.word, 1, c.unvoiced);
        const double peak = maxAbs(in.word);
        stretch = Vec(head.n);
        for (int i = 0; i < head.n; ++i) stretch[i] = peak > 0.0 ? head[i] / peak : head[i];
    }
    if (stretch.n == 0) return std::nullopt;
    Vec hp(stretch.n);
    filter(md.hpfNum, md.hpfDen, stretch, hp);
    const int n = hp.n;
    const Vec mid = samplesOf(hp, roundHalfUp(n / 3.0), roundHalfUp(5.0 * n / 6.0));
    double energy = 0.0;
    for (int i = 0; i < mid.n; ++i) energy += mid[i] * mid[i];
    const double rms = mid.n > 0 ? std::sqrt(energy / mid.n) : 0.0;
    // Digital silence has no spectral shape to judge.
    if (rms <= 0.0) return std::nullopt;
    Vec norm(mid.n);
    for (int i = 0; i < mid.n; ++i) norm[i] = mid[i] / rms;
    const int N = nextPow2(norm.n);
    Vec spectrum(N);
    fftMag(norm, N, spectrum);
    const int half = N / 2 > 0 ? N / 2 : 1;

    // 100 Hz band levels up to 20 kHz, centred and smoothed.
    constexpr int kBands = 200;
    double level[kBands];
    const double h = half * 100.0;
    const double nyquist = c.engine.sampleRate / 2.0;
    double levelMean = 0.0;
    for (int i = 0; i < kBands; ++i) {
        int lo = roundHalfUp(i * h / nyquist);
        int hi = roundHalfUp((i + 1) * h / nyquist);
        if (hi > half - 1) hi = half - 1;
        if (lo > hi) lo = hi;
        double s = 0.0;
        for (int k = lo; k <= hi; ++k) s += spectrum[k];
        level[i] = std::log10(s / (hi - lo + 1));
        levelMean += level[i];
    }
    levelMean /= kBands;
    double smooth[kBands];
    for (int i = 0; i < kBands; ++i) {
        double s = 0.0;
        int cnt = 0;
        for (int k = i - 1; k <= i + 1; ++k) {
            if (k < 0 || k >= kBands) continue;
            s += level[k] - levelMean;
            ++cnt;
        }
        smooth[i] = s / cnt;
    }
    double feature[8];
    for (int i = 0; i < 8; ++i) {
        const int from = 20 * (i + 1) - 11;
        const Projection p =
            project(smooth + from, md.ffthMean[i], md.ffthVar[i], md.ffthK[i], 21);
        const double d = std::sqrt(p.syy) * p.skk;
        feature[i] = d != 0.0 ? p.sky / d : 0.0;
    }
    const Projection all =
        project(feature, md.ffthallMean.data, md.ffthallVar.data, md.ffthallK.data, 8);
    return 20.0 * (cubedProjection(all) - 0.25) + 0.5;
}

double nasalOrFricative(const Context& c) {
    const ContrastInput& in = c.in;
    const Models& md = c.engine.models;
    const Mat& mel = in.mel8k;
    const int nb = in.bounds.n;
    const int lastBound = nb > 0 ? in.bounds[nb - 1] : 0;
    if (c.test == 8) {
        // n against ng: the last phoneme's frames against the two average spectra.
        if (md.avgArray.nrows < 36 || md.avgArray.ncols < mel.ncols)
            raise("Data file: avgArray incorrect size in lessonContrast()");
        int first = 0, last = -1;
        const bool any = nb >= 2 && frameRange(mel, roundHalfUp(in.bounds[nb - 2] / 221.0),
                                                roundHalfUp(lastBound / 221.0), first, last);
        if (!any) return 0.0;
        auto rmsDiff = [&](const double* x, const double* ref) {
            double s = 0.0;
            for (int l = 0; l < mel.ncols; ++l) s += (x[l] - ref[l]) * (x[l] - ref[l]);
            return std::sqrt(s / mel.ncols);
        };
        double d1 = 0.0, d2 = 0.0;
        for (int f = first; f <= last; ++f) {
            d1 += rmsDiff(mel[f - 1], md.avgArray[33]);
            d2 += rmsDiff(mel[f - 1], md.avgArray[35]);
        }
        const int count = last - first + 1;
        return (d1 / count - d2 / count) * 20.0 + 0.5;
    }

    // z against dh (test 17): the classifier's choice between the two, unless the frames show
    // the steep high-frequency peak of a sibilant.
    int first = 0, last = -1;
    if (!frameRange(mel, roundHalfUp(2.0 * in.voicedEnd / 221.0), roundHalfUp(lastBound / 221.0),
                    first, last))
        return 0.0;
    const int count = last - first + 1;
    Mat frames(count, mel.ncols);
    for (int f = 0; f < count; ++f)
        for (int l = 0; l < mel.ncols; ++l) frames[f][l] = mel[first - 1 + f][l];
    const int cand[2] = {17, 28};
    const IVec sounds(cand, 2);
    const Vec zeros(count, 0.0);
    int overall = 0;
    IVec choose(count);
    IMat chooseMat(count, 2);
    voicedMelClasAll(frames, sounds, zeros, md.allDiscMean, md.allDiscVar, md.allDiscK, false,
                     zeros, overall, choose, chooseMat);
    double b = overall == 28 ? 1.0 : 0.0;

    const Mat& wide = in.mel16k;
    int wFirst = 0, wLast = -1;
    if (frameRange(wide, first, last, wFirst, wLast) && wide.ncols > 0) {
        int peak = 0;
        double peakMean = 0.0;
        Vec means(wide.ncols);
        for (int l = 0; l < wide.ncols; ++l) {
            double s = 0.0;
            for (int f = wFirst; f <= wLast; ++f) s += wide[f - 1][l];
            means[l] = s / (wLast - wFirst + 1);
            if (l == 0 || means[l] > peakMean) {
                peakMean = means[l];
                peak = l;
            }
        }
        if (peak + 1 > 25 && means[peak - 10] < peakMean - 2.5) b = 0.0;
    }
    return b;
}

}  // namespace

int contrastLessonIndex(int lessonNum) {
    if (lessonNum < 0) return -1;
    if (lessonNum >= 1 && lessonNum <= 17) return lessonNum;
    switch (lessonNum) {
        case 18: return 4;
        case 19: return 5;
        case 20: return 3;
        case 21: return 1;
        case 22: return 6;
        case 23: return 8;
        case 24: return 9;
        default: raise("incorrect lessonNum in lessonContrast().");
    }
}

int contrastTestGroup(int lessonIndex) {
    if (lessonIndex < 1 || lessonIndex > 17) raise("Incorrect lesson TYpe in lessonContrast().");
    return kTests[lessonIndex].group;
}

void contrastPairCodes(int lessonIndex, int& first, int& second) {
    if (lessonIndex < 1 || lessonIndex > 17) raise("Incorrect lesson TYpe in lessonContrast().");
    first = kTests[lessonIndex].first;
    second = kTests[lessonIndex].second;
}

ContrastResult lessonContrast(const LumeriseEngine& engine, const PairLesson& lesson,
                              const ContrastInput& in) {
    ContrastResult r;
    r.lessonIndex = contrastLessonIndex(lesson.lessonNum);
    if (r.lessonIndex < 0) return r;
    const int test = r.lessonIndex;
    const int group = contrastTestGroup(test);
    int first = 0, second = 0;
    contrastPairCodes(test, first, second);

    const int unvoiced = lesson.pairArg > 1 ? in.word.n - 4 * in.voicedEnd : 4 * in.voicedStart;
    const Context c{engine, lesson, in, test, unvoiced};
    std::optional<double> measured;
    switch (group) {
        case 1: measured = onsetVoicing(c); break;
        case 2: measured = unvoicedLength(c); break;
        case 3: measured = stopOrFricative(c); break;
        case 4: measured = stopOrDental(c); break;
        case 5: measured = labialOrDental(c); break;
        case 6: measured = nasalOrFricative(c); break;
        default: raise("Incorrect lesson TYpe in lessonContrast().");
    }
    if (!measured) {
        // Too little signal to measure: the attempt gets the lowest score and no word is heard.
        r.heardCode = -100;
        r.bar = 0.0;
        r.score = 20.0;
        return r;
    }

    double b = *measured;
    r.heardCode = b < 0.5 ? first : second;
    b = std::fmin(1.0, std::fmax(0.0, b));
    double score = lesson.PlaceInPair == 1 ? (b - 0.4) * 500.0 : (1.0 - b - 0.4) * 500.0;
    score = std::fmin(100.0, std::fmax(20.0, score));
    r.score = score;
    r.bar = group == 1 ? 1.0 - b : b;
    return r;
}

// ---------------------------------------------------------------------------------------------

OnsetPositions detectOnset(const Vec& tail) {
    Vec x(tail.n);
    for (int i = 0; i < tail.n; ++i) x[i] = 0.17 * tail[i];
    Mat spectrum;
    getSpect(x, spectrum);
    const int frames = spectrum.nrows;
    // Per frame: low-band level (bins 0..6, up to about 1.2 kHz) and how far the rest of the
    // spectrum leans upwards relative to it.
    Vec energy(frames), score(frames);
    for (int f = 0; f < frames; ++f) {
        const double* row = spectrum[f];
        double low = 0.0;
        for (int b = 0; b < 7; ++b) low += row[b];
        double high = 0.0;
        for (int b = 7; b < spectrum.ncols; ++b) high += b * row[b];
        const double e = 0.0005 * low;
        // A frame without any low band has no balance to speak of unless the high band is live.
        const double balance = high > 0.0 ? 0.005 * high / std::fmax(e, 1e-12) : 0.0;
        energy[f] = e;
        score[f] = (e - 0.04) * 5.0 + (balance - 0.2);
    }
    // Both curves are laid out over the samples, 128 per frame; positions are 1-based samples.
    const int samples = frames * 128;
    OnsetPositions out;
    int limit = roundHalfUp(0.2 * tail.n);
    if (limit > samples) limit = samples;
    if (limit < 1) limit = 1;
    out.energy = 1;
    for (int s = 1; s <= limit; ++s)
        if (energy[(s - 1) / 128] > energy[(out.energy - 1) / 128]) out.energy = s;
    const int E = out.energy;
    int end = E + roundHalfUp(0.6 * (samples - E));
    if (end > samples) end = samples;
    out.score = E;
    for (int s = E; s <= end; ++s)
        if (score[(s - 1) / 128] < score[(out.score - 1) / 128]) out.score = s;
    return out;
}

int burstPosition(const Vec& x) {
    const int n = x.n;
    if (n < 700) return 0;
    Vec e(n);
    double peak = 0.0;
    for (int i = 0; i < n; ++i) {
        e[i] = 0.25 * x[i] * x[i];
        peak = std::fmax(peak, e[i]);
    }
    if (peak > 0.0)
        for (int i = 0; i < n; ++i) e[i] /= peak;
    // Samples before the signal's start count as silence.
    const int count = int(0.85 * n);
    int best = 0;
    double bestRatio = -1.0;
    for (int i = 0; i < count; ++i) {
        double before = 0.0;
        for (int k = i - 79; k <= i - 15; ++k)
            if (k >= 0) before += e[k];
        const double ratio = e[i] / (before + 5.0);
        if (ratio > bestRatio) {
            bestRatio = ratio;
            best = i;
        }
    }
    return best + 1;
}

void burstEnvelope(const Vec& x, Vec& out) {
    if (out.n != x.n) out = Vec(x.n);
    double y = 0.0;
    for (int i = 0; i < x.n; ++i) {
        y = 0.015625 * std::fabs(x[i]) + 0.9844 * y;
        out[i] = y;
    }
}

}  // namespace lumerise
