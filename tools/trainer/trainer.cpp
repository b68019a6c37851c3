#include "trainer.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cmath>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>

#include "classifier.h"
#include "engine.h"
#include "filters.h"
#include "formants.h"
#include "frontend.h"
#include "festival_voice.h"
#include "flite_voice.h"
#include "generator.h"
#include "klatt_vowel.h"
#include "model_files.h"
#include "pair_files.h"
#include "segmentation.h"
#include "states.h"
#include "utterance.h"

namespace varnolt::trainer {

using lumerise::IMat;
using lumerise::IMat3D;
using lumerise::IVec;
using lumerise::Mat;
using lumerise::Mat3D;
using lumerise::Vec;

namespace {

constexpr int kMel = 40;
constexpr int kSounds = 46;
constexpr double kFs2 = 22050.0;

// ---------------------------------------------------------------------------------------------
// Small helpers

template <class F>
void parallelFor(int n, int jobs, F f) {
    std::atomic<int> next{0};
    auto work = [&] {
        for (int i = next++; i < n; i = next++) f(i);
    };
    std::vector<std::thread> pool;
    for (int j = 1; j < std::max(1, jobs); ++j) pool.emplace_back(work);
    work();
    for (std::thread& t : pool) t.join();
}

Vec toVec(const std::vector<double>& v) {
    return Vec(v.data(), int(v.size()));
}

Mat toMat(const Table& t) {
    Mat m(t.rows, t.cols);
    for (int r = 0; r < t.rows; ++r)
        for (int c = 0; c < t.cols; ++c) m[r][c] = t.at(r, c);
    return m;
}

Mat3D toMat3D(const Cube& c) {
    Mat3D m(c.planes, c.rows, c.cols);
    for (int p = 0; p < c.planes; ++p)
        for (int r = 0; r < c.rows; ++r)
            for (int k = 0; k < c.cols; ++k) m[p][r][k] = c.at(p, r, k);
    return m;
}

double medianOf(std::vector<double> v) {
    if (v.empty()) return 0.0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

bool isSonorantOrVowel(int c) {
    return c > 0 || c == -15 || c == -16 || c == -22 || c == -24 || c == -26 || c == -27 ||
           c == -28 || c == -29 || c == -30 || c == -31 || c == -32 || c == -33;
}
bool isVoicelessObstruent(int c) {
    switch (c) {
        case -1:
        case -3:
        case -5:
        case -7:
        case -9:
        case -11:
        case -13:
        case -17:
        case -18:
        case -21:
        case -23:
        case -25:
            return true;
        default:
            return false;
    }
}

// The index of the segment holding sample position c, or -1.
int segmentAt(const std::vector<Segment>& segs, double c, double margin) {
    for (size_t i = 0; i < segs.size(); ++i) {
        const Segment& s = segs[i];
        const double m = std::min(margin, 0.25 * (s.end - s.start));
        if (c >= s.start + m && c < s.end - m) return int(i);
    }
    return -1;
}

// A frame with its own mean removed.
std::vector<double> centred(const double* x, int n) {
    double m = 0.0;
    for (int i = 0; i < n; ++i) m += x[i];
    m /= n;
    std::vector<double> out(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) out[size_t(i)] = x[i] - m;
    return out;
}

// The reference vowel formants the first tracking pass starts from (before the trained ones).
IMat startFormants(bool male) {
    static const int kMale[10][2] = {{270, 2290}, {390, 1990}, {530, 1840}, {660, 1720},
                                     {640, 1190}, {730, 1090}, {570, 840},  {440, 1020},
                                     {300, 870},  {490, 1350}};
    static const int kFemale[10][2] = {{310, 2790}, {430, 2480}, {610, 2330}, {860, 2050},
                                       {760, 1400}, {850, 1220}, {590, 920},  {470, 1160},
                                       {370, 950},  {500, 1640}};
    IMat m(10, 2);
    for (int r = 0; r < 10; ++r)
        for (int c = 0; c < 2; ++c) m[r][c] = male ? kMale[r][c] : kFemale[r][c];
    return m;
}

// ---------------------------------------------------------------------------------------------
// One gender's training data and models

struct Utt {
    std::string word, voice;
    int take = 0;
    std::vector<int16_t> pcm;        // the recording, kept for the cut by word detection
    std::vector<PhoneLabel> labels;  // in samples of pcm
    double rt60 = 0.0;               // the room's reverberation time (0: none)
    Prepared p;
    std::vector<Segment> states;  // the label-derived states
    std::vector<int> frameState;  // state code per mel frame (0: not used)
    Vec voicing;                  // per mel frame
    std::vector<Mat> tracks;      // formant tracks of the word's vowels (2 x points each)
    bool tracked = false;
};

struct GenderModels {
    std::vector<double> voicFreqMean, voicFreqVar, voicFreqK;
    std::vector<double> voicAllMean, voicAllVar, voicAllK;
    PairModel allDisc;
    Table avgArray, avgArrayCodes;
    Table avgFrict;                     // 40 x 4
    Table vowelMean, vowelVar, vowelK;  // 100 x 40
    IMat formants;
    Table consConfs, fractMat;
    Table baVect;
};

struct Log {
    const TrainOptions& o;
    void operator()(const std::string& s) const {
        if (o.log) o.log(s);
    }
};

// Loads the shared filters into an engine object.
void setFilters(lumerise::LumeriseEngine& e) {
    const FilterCoefficients hp = butterworthHighPass2(150.0, 44100.0);
    const FilterCoefficients yw = equalLoudnessYuleWalk44k();
    const FilterCoefficients bw = butterworthHighPass2(150.0, 44100.0);
    e.models.hpfNum = toVec(hp.b);
    e.models.hpfDen = toVec(hp.a);
    e.models.earYB = toVec(yw.b);
    e.models.earYA = toVec(yw.a);
    e.models.earBB = toVec(bw.b);
    e.models.earBA = toVec(bw.a);
    e.models.headSetDiff = Vec(kMel, 0.0);
}

// ----- voicing

void trainVoicing(std::vector<Utt>& utts, GenderModels& g) {
    constexpr int kBins = 128;
    ClassStats voiced(kBins), unvoiced(kBins);
    for (const Utt& u : utts) {
        const Prepared& p = u.p;
        const double begin = p.segs.front().start, end = p.segs.back().end;
        for (int j = 0; j < p.spect.nrows; ++j) {
            const double c = spectFrameCentre(j);
            const int s = segmentAt(p.segs, c, 441.0);
            int cls = -1;
            if (s >= 0) {
                const int code = p.segs[size_t(s)].code;
                if (isSonorantOrVowel(code)) cls = 0;
                if (isVoicelessObstruent(code)) cls = 1;
            } else if (c < begin - 441.0 || c >= end + 441.0) {
                cls = 1;
            }
            if (cls == 0) voiced.add(p.spect[j]);
            if (cls == 1) unvoiced.add(p.spect[j]);
        }
    }
    g.voicFreqMean.assign(kBins, 0.0);
    g.voicFreqVar.assign(kBins, 1.0);
    g.voicFreqK.assign(kBins, 0.0);
    for (int d = 0; d < kBins; ++d) {
        const double mv = voiced.mean(d), mu = unvoiced.mean(d);
        g.voicFreqMean[size_t(d)] = 0.5 * (mv + mu);
        const double pooled =
            (voiced.variance(d) * double(voiced.n) + unvoiced.variance(d) * double(unvoiced.n)) /
            double(std::max<long long>(1, voiced.n + unvoiced.n));
        g.voicFreqVar[size_t(d)] = std::max(pooled, kMinVariance);
        g.voicFreqK[size_t(d)] = mu - mv;
    }

    // The four frame features the engine combines: the spectral score against the model just
    // made, the real-time value and lag at the same moment, and the frame energy.
    const auto& m = g.voicFreqMean;
    const auto& s = g.voicFreqVar;
    const auto& w = g.voicFreqK;
    double wSquares = 0.0;
    for (double v : w) wSquares += v * v;
    ClassStats fv[4] = {ClassStats(1), ClassStats(1), ClassStats(1), ClassStats(1)};
    ClassStats fu[4] = {ClassStats(1), ClassStats(1), ClassStats(1), ClassStats(1)};
    for (const Utt& u : utts) {
        const Prepared& p = u.p;
        const double begin = p.segs.front().start, end = p.segs.back().end;
        const int C = p.frameValues.n;
        for (int j = 0; j < p.spect.nrows; ++j) {
            const double c = spectFrameCentre(j);
            const int sg = segmentAt(p.segs, c, 441.0);
            int cls = -1;
            if (sg >= 0) {
                const int code = p.segs[size_t(sg)].code;
                if (isSonorantOrVowel(code)) cls = 0;
                if (isVoicelessObstruent(code)) cls = 1;
            } else if (c < begin - 441.0 || c >= end + 441.0) {
                cls = 1;
            }
            if (cls < 0) continue;
            // The spectral score as the voicing stage forms it (a cosine against the direction).
            double dot = 0.0, hh = 0.0;
            for (int k = 0; k < kBins; ++k) {
                const double h = (p.spect[j][k] - m[size_t(k)]) / s[size_t(k)];
                dot += h * w[size_t(k)];
                hh += h * h;
            }
            const double spectral =
                (wSquares > 0.0 && hh > 0.0) ? dot / (wSquares * std::sqrt(hh)) : 0.0;
            const int b = std::min(C, (1 + 128 * j + 43) / 44) - 1;
            const double corr = p.frameValues[std::max(0, b)];
            const double lag = p.frameLags[std::max(0, b)];
            ClassStats* st = cls == 0 ? fv : fu;
            const double f1 = corr, f3 = p.energy[j];
            st[1].add(&f1);
            st[3].add(&f3);
            if (corr > 0.1) {
                st[0].add(&spectral);
                st[2].add(&lag);
            }
        }
    }
    g.voicAllMean.assign(4, 0.0);
    g.voicAllVar.assign(4, 1.0);
    g.voicAllK.assign(4, 0.0);
    for (int d = 0; d < 4; ++d) {
        const double mv = fv[d].mean(0), mu = fu[d].mean(0);
        const long long n = fv[d].n + fu[d].n;
        const double pooled =
            n > 0 ? (fv[d].variance(0) * double(fv[d].n) + fu[d].variance(0) * double(fu[d].n)) /
                        double(n)
                  : 1.0;
        g.voicAllMean[size_t(d)] = 0.5 * (mv + mu);
        g.voicAllVar[size_t(d)] = std::max(pooled, kMinVariance);
        g.voicAllK[size_t(d)] = mu - mv;
    }
}

void loadVoicing(lumerise::LumeriseEngine& e, const GenderModels& g) {
    e.models.voicFreqMean = toVec(g.voicFreqMean);
    e.models.voicFreqVar = toVec(g.voicFreqVar);
    e.models.voicFreqK = toVec(g.voicFreqK);
    e.models.voicAllMean = toVec(g.voicAllMean);
    e.models.voicAllVar = toVec(g.voicAllVar);
    e.models.voicAllK = toVec(g.voicAllK);
}

// ----- sound classes: discriminants and average spectra from per-frame state labels

// The recoding target whose average spectrum a sound without data takes.
int standInSound(int s) {
    const int code = codeOfSound(s);
    int t = recode(code);
    if (code == -12) t = -9;
    if (code == -20) t = -3;
    if (code == -32) t = -15;
    if (code == -33) t = -16;
    if (code == -34) t = -35;
    return soundOfCode(t);
}

// How far the pairs' covariances are pulled towards their diagonals: the mel filters overlap,
// so neighbouring values are strongly correlated, and a diagonal model counts the same evidence
// several times; a full covariance fitted to a few voices would follow them too closely.
constexpr double kCovarianceShrink = 0.3;

void trainSoundClasses(const std::vector<Utt>& utts, GenderModels& g) {
    std::vector<ClassScatter> cls(kSounds, ClassScatter(kMel));
    std::vector<ClassStats> avg(kSounds, ClassStats(kMel));
    for (const Utt& u : utts) {
        const Mat& mel = u.p.mel8;
        for (int f = 0; f < mel.nrows; ++f) {
            const int code = u.frameState[size_t(f)];
            const int s = soundOfCode(code);
            if (s < 1) continue;
            cls[size_t(s - 1)].add(mel[f]);
            const std::vector<double> c = centred(mel[f], kMel);
            avg[size_t(s - 1)].add(c.data());
        }
    }
    // The engine's discriminants read the first 39 filters.
    g.allDisc = pairCovarianceDiscriminants(cls, kMel - 1, 10, kCovarianceShrink);
    g.avgArray = Table(kSounds, kMel);
    g.avgArrayCodes = Table(kSounds, kMel);
    for (int s = 1; s <= kSounds; ++s) {
        int src = s;
        for (int hop = 0; hop < 3 && avg[size_t(src - 1)].n < 5; ++hop) src = standInSound(src);
        for (int d = 0; d < kMel; ++d) {
            g.avgArray.at(s - 1, d) = avg[size_t(src - 1)].mean(d);
            g.avgArrayCodes.at(s - 1, d) = codeOfSound(s);
        }
    }
}

void loadSoundClasses(lumerise::LumeriseEngine& e, const GenderModels& g) {
    e.models.allDiscMean = toMat3D(g.allDisc.mean);
    e.models.allDiscVar = toMat3D(g.allDisc.var);
    e.models.allDiscK = toMat3D(g.allDisc.k);
    e.models.avgArray = toMat(g.avgArray);
    IMat codes(kSounds, kMel);
    for (int r = 0; r < kSounds; ++r)
        for (int c = 0; c < kMel; ++c) codes[r][c] = int(g.avgArrayCodes.at(r, c));
    e.models.avgArrayCodes = codes;
}

// ----- frication classes (both genders pooled; the files are shared)

int frictClass(int code) {
    switch (code) {
        case -7:
            return 0;
        case -9:
            return 1;
        case -13:
        case -18:
            return 2;
        case -17:
            return 3;
        default:
            return -1;
    }
}

void addFrictFrames(const std::vector<Utt>& utts, std::vector<ClassStats>& cls) {
    for (const Utt& u : utts) {
        const Prepared& p = u.p;
        for (size_t i = 0; i < p.segs.size(); ++i) {
            const int k = frictClass(p.segs[i].code);
            if (k < 0) continue;
            const Segment& s = p.segs[i];
            const double third = (s.end - s.start) / 3.0;
            const double lo = i == 0 ? s.start : s.start + third;
            const double hi = i == 0 ? s.end - third : s.end;
            for (int f = 0; f < p.mel8corr.nrows; ++f) {
                const double c = melFrameCentre(f);
                if (c < lo || c >= hi) continue;
                const std::vector<double> x = centred(p.mel8corr[f], kMel);
                cls[size_t(k)].add(x.data());
            }
        }
    }
}

// ----- vowel priors for the formant tracker

// Mel frames of one vowel as the formant tracker prepares a vowel run.
Mat vowelFrames(const lumerise::LumeriseEngine& e, const Prepared& p, const Segment& s) {
    const int from = std::max(0, s.start), to = std::min(p.h.n, s.end);
    if (to - from < 600) return Mat();
    Vec full(to - from);
    double energy = 0.0;
    for (int i = 0; i < full.n; ++i) {
        full[i] = p.h[from + i];
        energy += full[i] * full[i];
    }
    const double rms = std::sqrt(energy / full.n);
    if (rms > 0.0)
        for (double& v : full) v /= rms;
    Vec dec;
    lumerise::decimate2(full, true, dec);
    Mat mel, unused;
    if (!lumerise::melFilterBank(e, dec, kFs2, 8000.0, false, false, mel, unused)) return Mat();
    return mel;
}

// The prior names a frame's vowel for the formant tracker, which then prefers poles near that
// vowel's formants; a wrong name pulls the track to a wrong pole. The tracker hands it frames
// that are only RMS-normalised over the vowel, so their overall level and the voice's energy
// above the formants (breathiness, the microphone, a synthesiser's missing upper formants)
// differ from voice to voice; neither says which vowel it is. The prior is therefore trained on
// frames with their own mean removed and its weights sum to zero over the filters it reads
// (an offset of the whole frame then moves nothing), and it reads only the filters below about
// 3.5 kHz, where F1 and F2 of every vowel lie.
constexpr int kPriorFilters = 26;

void trainVowelPriors(const lumerise::LumeriseEngine& e, const std::vector<Utt>& utts,
                      GenderModels& g) {
    std::vector<ClassStats> cls(10, ClassStats(kMel));
    for (const Utt& u : utts)
        for (const Segment& s : u.p.segs) {
            if (s.code < 1 || s.code > 10) continue;
            const Mat mel = vowelFrames(e, u.p, s);
            for (int f = mel.nrows >= 3 ? 1 : 0; f < (mel.nrows >= 3 ? mel.nrows - 1 : mel.nrows);
                 ++f)
                cls[size_t(s.code - 1)].add(centred(mel[f], kMel).data());
        }
    PairModel pm = pairDiscriminants(cls, kMel, 5);
    for (int a = 0; a < 10; ++a)
        for (int b = 0; b < 10; ++b) {
            for (int d = kPriorFilters; d < kMel; ++d) pm.k.at(a, b, d) = 0.0;
            double sw = 0.0;
            for (int d = 0; d < kPriorFilters; ++d) sw += pm.k.at(a, b, d) / pm.var.at(a, b, d);
            sw /= kPriorFilters;
            for (int d = 0; d < kPriorFilters; ++d) pm.k.at(a, b, d) -= sw * pm.var.at(a, b, d);
        }
    g.vowelMean = Table(100, kMel);
    g.vowelVar = Table(100, kMel, 1.0);
    g.vowelK = Table(100, kMel);
    // Row 10 i + j: the second vowel j wins where D > 0, so its direction is mu_j - mu_i.
    for (int i = 0; i < 10; ++i)
        for (int j = 0; j < 10; ++j)
            for (int d = 0; d < kMel; ++d) {
                g.vowelMean.at(10 * i + j, d) = pm.mean.at(j, i, d);
                g.vowelVar.at(10 * i + j, d) = pm.var.at(j, i, d);
                g.vowelK.at(10 * i + j, d) = pm.k.at(j, i, d);
            }
}

void loadVowelPriors(lumerise::LumeriseEngine& e, const GenderModels& g) {
    e.models.vowelDiscMean = toMat(g.vowelMean);
    e.models.vowelDiscVar = toMat(g.vowelVar);
    e.models.vowelDiscK = toMat(g.vowelK);
}

// Formant tracks of every labelled vowel, with the engine's tracker and the given reference
// vowels.
void trackUtterance(const lumerise::LumeriseEngine& e, Utt& u, const IMat& ref) {
    const Prepared& p = u.p;
    const int P = int(p.segs.size());
    IVec codes(P), bounds(P + 1);
    for (int i = 0; i < P; ++i) {
        codes[i] = p.segs[size_t(i)].code;
        bounds[i] = p.segs[size_t(i)].start / 2;
    }
    bounds[P] = p.segs.back().end / 2;
    lumerise::MatArray tracks;
    IVec counts;
    Vec pitch;
    u.tracks.clear();
    u.tracked = false;
    try {
        lumerise::trackVowelFormants(e, p.h, p.half, codes, p.candValues, p.candLags, ref, bounds,
                                     tracks, counts, pitch);
        for (int v = 0; v < tracks.count(); ++v) u.tracks.push_back(tracks[v]);
        u.tracked = true;
    } catch (const std::exception&) {
    }
}

IMat measureFormants(const std::vector<Utt>& utts, const IMat& start) {
    std::vector<std::vector<double>> f1(10), f2(10);
    for (const Utt& u : utts) {
        if (!u.tracked) continue;
        size_t v = 0;
        for (const Segment& s : u.p.segs) {
            if (s.code < 1) continue;
            if (v >= u.tracks.size()) break;
            const Mat& t = u.tracks[v++];
            if (s.code > 10 || t.nrows < 2 || t.ncols < 3) continue;
            std::vector<double> a, b;
            for (int k = t.ncols / 3; k < (2 * t.ncols + 2) / 3; ++k) {
                a.push_back(t[0][k]);
                b.push_back(t[1][k]);
            }
            f1[size_t(s.code - 1)].push_back(medianOf(a));
            f2[size_t(s.code - 1)].push_back(medianOf(b));
        }
    }
    IMat out(10, 2);
    for (int r = 0; r < 10; ++r) {
        const bool have = f1[size_t(r)].size() >= 3;
        out[r][0] = have ? int(std::lround(medianOf(f1[size_t(r)]))) : start[r][0];
        out[r][1] = have ? int(std::lround(medianOf(f2[size_t(r)]))) : start[r][1];
    }
    return out;
}

// ----- confusions

void trainConfusions(const lumerise::LumeriseEngine& e, std::vector<Utt>& utts, int jobs,
                     GenderModels& g) {
    // counts[c][winner sound]: frames of state code -c won by each sound.
    std::vector<std::vector<std::vector<long long>>> perUtt(utts.size());
    parallelFor(int(utts.size()), jobs, [&](int i) {
        Utt& u = utts[size_t(i)];
        const Mat& mel = u.p.mel8;
        const int F = mel.nrows;
        const IVec sounds(lumerise::discSounds, lumerise::kDiscSoundCount);
        int overall = 0;
        IVec choose(F);
        IMat chooseMat(F, lumerise::kDiscSoundCount);
        std::vector<std::vector<long long>> counts(37, std::vector<long long>(kSounds + 1, 0));
        try {
            lumerise::voicedMelClasAll(mel, sounds, u.voicing, e.models.allDiscMean,
                                       e.models.allDiscVar, e.models.allDiscK, true, u.p.loudMel,
                                       overall, choose, chooseMat);
            for (int f = 0; f < F; ++f) {
                const int code = u.frameState[size_t(f)];
                if (code >= 0 || code < -36) continue;
                const int w = soundOfCode(choose[f]);
                if (w > 0) ++counts[size_t(-code)][size_t(w)];
            }
        } catch (const std::exception&) {
        }
        perUtt[size_t(i)] = std::move(counts);
    });
    std::vector<std::vector<long long>> counts(37, std::vector<long long>(kSounds + 1, 0));
    for (const auto& c : perUtt)
        for (size_t a = 0; a < c.size(); ++a)
            for (size_t b = 0; b < c[a].size(); ++b) counts[a][b] += c[a][b];

    g.consConfs = Table(36, 5, 0.0);
    g.fractMat = Table(5, 36, 0.99);
    std::set<int> classifier(lumerise::discSounds,
                             lumerise::discSounds + lumerise::kDiscSoundCount);
    auto fill = [&](int c, const std::vector<int>& standIns, const std::vector<double>& pen) {
        for (size_t m = 0; m < 5; ++m) {
            g.consConfs.at(c - 1, int(m)) = m < standIns.size() ? standIns[m] : 0;
            g.fractMat.at(int(m), 36 - c) = m < pen.size() ? pen[m] : 0.99;
        }
    };
    for (int c = 1; c <= 36; ++c) {
        const int code = -c;
        // Codes the classifier never sees get stand-ins chosen by ear.
        if (code == -20) {
            fill(c, {-3, -4, -24, -35, -29}, {0.2, 0.2, 0.4, 0.4, 0.5});
            continue;
        }
        if (code == -32) {
            fill(c, {-15, -17, -13, 0, 0}, {0.2, 0.3, 0.5});
            continue;
        }
        if (code == -33) {
            fill(c, {-16, -17, -9, 1, 0}, {0.2, 0.3, 0.5, 0.5});
            continue;
        }
        if (code == -34) {
            fill(c, {-35, -36, 0, 0, 0}, {0.2, 0.3});
            continue;
        }
        int src = -recode(code);
        if (code == -12) src = 9;
        const std::vector<long long>& row = counts[size_t(src)];
        const int self = soundOfCode(-src);
        const long long nSelf = row[size_t(self)];
        std::vector<std::pair<long long, int>> others;
        for (int s = 1; s <= kSounds; ++s)
            if (s != self && row[size_t(s)] > 0 && classifier.count(s))
                others.push_back({row[size_t(s)], s});
        std::stable_sort(others.begin(), others.end(),
                         [](const auto& a, const auto& b) { return a.first > b.first; });
        std::vector<int> standIns;
        std::vector<double> pen;
        for (size_t m = 0; m < others.size() && m < 5; ++m) {
            standIns.push_back(codeOfSound(others[m].second));
            const double ratio = nSelf > 0 ? double(others[m].first) / double(nSelf) : 1.0;
            pen.push_back(std::clamp(1.0 - std::min(1.0, ratio), 0.0, 0.99));
        }
        fill(c, standIns, pen);
    }
}

// ----- context templates

void trainTemplates(const std::vector<Utt>& utts, GenderModels& g) {
    struct Acc {
        std::vector<double> sum = std::vector<double>(kMel, 0.0);
        long long frames = 0, tokens = 0;
    };
    // Key: (state code + 37, neighbour key); left and right sides separately.
    std::map<std::pair<int, int>, Acc> left, right;
    for (const Utt& u : utts) {
        const auto& st = u.states;
        const Mat& mel = u.p.mel8;
        for (size_t i = 0; i < st.size(); ++i) {
            const int code = st[i].code;
            if (code < -34) continue;
            std::vector<int> rows;
            for (int f = 0; f < mel.nrows; ++f) {
                const double c = melFrameCentre(f);
                if (c >= st[i].start && c < st[i].end) rows.push_back(f);
            }
            if (rows.empty()) continue;
            const int lk = i == 0 ? 2 : st[i - 1].code + 37;
            const int rk = i + 1 < st.size() ? st[i + 1].code + 37 : 2;
            for (auto* side : {&left, &right}) {
                Acc& a = (*side)[{code + 37, side == &left ? lk : rk}];
                ++a.tokens;
                for (int f : rows) {
                    ++a.frames;
                    for (int d = 0; d < kMel; ++d) a.sum[size_t(d)] += mel[f][d];
                }
            }
        }
    }
    std::set<std::pair<int, int>> keys;
    for (const auto& kv : left) keys.insert(kv.first);
    for (const auto& kv : right) keys.insert(kv.first);
    g.baVect = Table(84, int(keys.size()), 0.0);
    int col = 0;
    for (const auto& key : keys) {
        g.baVect.at(0, col) = key.first;
        g.baVect.at(1, col) = key.second;
        auto put = [&](const std::map<std::pair<int, int>, Acc>& side, int flagRow, int firstRow) {
            auto it = side.find(key);
            if (it == side.end()) return;
            const Acc& a = it->second;
            g.baVect.at(flagRow, col) = a.tokens >= 5 ? 1.0 : 0.0;
            for (int d = 0; d < kMel; ++d)
                g.baVect.at(firstRow + d, col) = a.sum[size_t(d)] / double(a.frames);
        };
        put(left, 2, 4);
        put(right, 3, 44);
        ++col;
    }
}

// ----- re-estimation with the engine's own segmentation

// The states the engine's segmentation finds in the utterance, as per-frame labels; frames
// outside the labelled speech keep their label-derived silence.
void resegment(const lumerise::LumeriseEngine& e, Utt& u) {
    const Prepared& p = u.p;
    const int P = int(p.segs.size());
    IVec codes(P);
    for (int i = 0; i < P; ++i) codes[i] = p.segs[size_t(i)].code;
    int vowels = 0, points = 0;
    for (const Mat& t : u.tracks) points = std::max(points, t.ncols);
    vowels = int(u.tracks.size());
    IMat3D wf;
    IVec counts(vowels, 0);
    if (vowels > 0 && points > 0) {
        wf = IMat3D(2, points, vowels, 0);
        for (int v = 0; v < vowels; ++v) {
            const Mat& t = u.tracks[size_t(v)];
            counts[v] = t.nrows >= 2 ? t.ncols : 0;
            for (int k = 0; k < counts[v]; ++k) {
                wf[0][k][v] = int(t[0][k]);
                wf[1][k][v] = int(t[1][k]);
            }
        }
    }
    lumerise::PhonemeExpansion exp;
    lumerise::expandPhonemeSequence(codes, e.models.formants, counts, wf, exp);
    const Mat& mel = p.mel8;
    const int F = mel.nrows;
    const IVec sounds(lumerise::discSounds, lumerise::kDiscSoundCount);
    int overall = 0;
    IVec choose(F);
    IMat chooseMat(F, lumerise::kDiscSoundCount);
    lumerise::voicedMelClasAll(mel, sounds, u.voicing, e.models.allDiscMean, e.models.allDiscVar,
                               e.models.allDiscK, true, p.loudMel, overall, choose, chooseMat);
    Vec rel(P + 1);
    const double t0 = p.segs.front().start, t1 = p.segs.back().end;
    for (int i = 0; i < P; ++i) rel[i] = (p.segs[size_t(i)].start - t0) / (t1 - t0);
    rel[P] = 1.0;
    IVec bnds(exp.insertedFlags.n);
    Mat distances;
    IMat labels;
    lumerise::viterbiMelPhonSplit(e, exp.phonSymExpand, chooseMat, mel, rel, exp.vowelChoiceMat,
                                  exp.insertedFlags, exp.onsetRemoved, bnds, distances, labels);
    std::vector<int> fs(size_t(F), 0);
    int from = 0;
    for (int s = 0; s < bnds.n; ++s) {
        const int to = std::min(bnds[s], F);
        // The middle of each state: its first and last frame lie next to a boundary.
        for (int f = from + 1; f < to - 1; ++f) fs[size_t(f)] = exp.phonSymExpand[s];
        from = to;
    }
    for (int f = 0; f < F; ++f) {
        const double c = melFrameCentre(f);
        if (c < t0 || c >= t1) fs[size_t(f)] = u.frameState[size_t(f)] == -36 ? -36 : 0;
    }
    u.frameState = std::move(fs);
}

// ----- writing

void writeGender(const std::string& folder, bool male, const GenderModels& g) {
    const std::string G = male ? "M" : "F";
    Table formants(10, 2);
    for (int r = 0; r < 10; ++r)
        for (int c = 0; c < 2; ++c) formants.at(r, c) = g.formants[r][c];
    writeTable(folder + "formants.dat", formants);
    writeTable(folder + "avgFreqsArray_avgArray_DP.dat", g.avgArray);
    writeTable(folder + "avgFreqsArray_avgArray_INT.dat", g.avgArrayCodes);
    writeTable(folder + "avgFreqsArrayFrict" + G + "_avgFreqsArray.dat", g.avgFrict);
    writeRow(folder + "kVoicFreq" + G + "_MeanVec.dat", g.voicFreqMean);
    writeRow(folder + "kVoicFreq" + G + "_VarVec.dat", g.voicFreqVar);
    writeRow(folder + "kVoicFreq" + G + "_k.dat", g.voicFreqK);
    writeRow(folder + "kVoicAll" + G + "_MeanVec.dat", g.voicAllMean);
    writeRow(folder + "kVoicAll" + G + "_VarVec.dat", g.voicAllVar);
    writeRow(folder + "kVoicAll" + G + "_k.dat", g.voicAllK);
    writeCube(folder + "AllDiscDataMel" + G + "_WholeMeanVec_46.dat", g.allDisc.mean);
    writeCube(folder + "AllDiscDataMel" + G + "_WholeVarVec_46.dat", g.allDisc.var);
    writeCube(folder + "AllDiscDataMel" + G + "_WholekVec_46.dat", g.allDisc.k);
    writeTable(folder + "vowelDiscDataMel_WholeMeanVec_10.dat", g.vowelMean);
    writeTable(folder + "vowelDiscDataMel_WholeVarVec_10.dat", g.vowelVar);
    writeTable(folder + "vowelDiscDataMel_WholekVec_10.dat", g.vowelK);
    writeTable(folder + "ConfsDataAll_ConsConfsMat.dat", g.consConfs);
    writeTable(folder + "ConfsDataAll_fractMat.dat", g.fractMat);
    writeTable(folder + "BAVect" + G + "_BAVect.dat", g.baVect);
}

// ----- the training speech

// The plain copies are made for every second planned utterance: the vowel priors, reference
// formants and voicing they train are a few small tables, and the context templates need about
// five words per sound and neighbour; the speech synthesis is what makes the training take its
// time.
constexpr int kPlainStride = 2;

// Synthesises and prepares (cut by the labels) the planned utterances (plain: every
// kPlainStride-th as its plain copy); the ones that fail are left out and counted.
std::vector<Utt> synthesiseAll(const lumerise::LumeriseEngine& engine,
                               const std::vector<TrainingVoice>& voices,
                               const std::vector<std::string>& words, const TrainOptions& o,
                               bool male, bool plain, const Log& log) {
    struct Item {
        size_t voice;
        size_t word;
    };
    std::vector<Item> items;
    int planned = 0;
    for (size_t v = 0; v < voices.size(); ++v)
        for (size_t w = 0; w < words.size(); ++w)
            if (int(w % size_t(voices[v].wordStride)) == int(v % size_t(voices[v].wordStride)))
                if (!plain || planned++ % kPlainStride == 0) items.push_back({v, w});
    const int total = int(items.size());
    std::vector<Utt> utts(static_cast<size_t>(total));
    std::atomic<int> done{0};
    std::mutex logMutex;
    parallelFor(total, o.jobs, [&](int i) {
        Utt& u = utts[size_t(i)];
        const TrainingVoice& tv = voices[items[size_t(i)].voice];
        u.voice = tv.voice;
        u.take = tv.take;
        u.word = words[items[size_t(i)].word];
        try {
            speechgen::UtteranceParams used;
            const speechgen::Utterance sp = plain ? speakPlainUtterance(tv, u.word, o.seed)
                                                  : speakTrainingUtterance(tv, u.word, o.seed, &used);
            u.rt60 = plain ? 0.0 : used.room.rt60;
            for (const auto& l : sp.labels) u.labels.push_back({l.start, l.end, l.code});
            u.pcm = sp.pcm;
            u.p = prepareUtterance(engine, u.pcm, u.labels, male, Cut::Labels);
        } catch (const std::exception& e) {
            u.p.ok = false;
            u.p.error = e.what();
        }
        const int d = ++done;
        if (d % 500 == 0) {
            std::lock_guard<std::mutex> lock(logMutex);
            log("  " + std::to_string(d) + " of " + std::to_string(total) + " utterances");
        }
    });
    std::vector<Utt> kept;
    std::map<std::string, int> dropped;
    for (Utt& u : utts) {
        if (u.p.ok)
            kept.push_back(std::move(u));
        else
            ++dropped[u.p.error.substr(0, 60)];
    }
    std::string why;
    int n = 0;
    for (const auto& [text, count] : dropped) {
        why += (why.empty() ? "" : "; ") + text + " " + std::to_string(count);
        n += count;
    }
    log(std::string(male ? "male" : "female") + (plain ? ", plain" : "") + ": " +
        std::to_string(kept.size()) + " utterances (" + std::to_string(n) + " left out" + (why.empty() ? "" : ": " + why) + ")");
    return kept;
}

// The frame states of an utterance. A room's reverberation carries the last sound on after the
// word has ended: those frames are neither that sound nor silence, so they train nothing.
void setFrameStates(Utt& u) {
    u.states = stateSegments(u.p.segs);
    u.frameState = frameStates(u.states, u.p.mel8.nrows);
    if (u.rt60 <= 0.0 || u.p.segs.empty()) return;
    const double end = u.p.segs.back().end, tail = end + std::min(u.rt60, 0.4) * 44100.0;
    for (size_t f = 0; f < u.frameState.size(); ++f) {
        const double c = melFrameCentre(int(f));
        if (u.frameState[f] == -36 && c >= end && c < tail) u.frameState[f] = 0;
    }
}

// Cuts every utterance again where the engine's word detection puts it; an utterance in which
// it finds no word is left out, as the pipeline would fail on it.
void recutByWordDetection(const lumerise::LumeriseEngine& engine, std::vector<Utt>& utts,
                          int jobs, bool male, const Log& log) {
    parallelFor(int(utts.size()), jobs, [&](int i) {
        Utt& u = utts[size_t(i)];
        u.p = prepareUtterance(engine, u.pcm, u.labels, male, Cut::WordDetection);
    });
    std::vector<Utt> kept;
    int failed = 0;
    for (Utt& u : utts) {
        if (!u.p.ok) {
            ++failed;
            continue;
        }
        setFrameStates(u);
        u.pcm.clear();
        u.pcm.shrink_to_fit();
        kept.push_back(std::move(u));
    }
    utts = std::move(kept);
    log("  cut by word detection: " + std::to_string(utts.size()) + " kept, " +
        std::to_string(failed) + " where no word was found");
}

}  // namespace

const std::vector<TrainingVoice>& plan(bool male) {
    // Every family of the training split. The espeak-ng variants are many and alike, so each
    // says every second word; the recorded-speaker voices say every word. Each gender also
    // meets the other gender's recorded-speaker voices with their vocal tract scaled and their
    // pitch moved into its register, so its models hear more than one or two such speakers.
    // The take number keeps the copies' variation apart from the voices' own.
    static const std::vector<TrainingVoice> kMale = {
        {"en-us", 0.92, 1.08, 1.0, 2, 0},         {"en-us+m1", 0.92, 1.08, 1.0, 2, 0},
        {"en-us+m2", 0.92, 1.08, 1.0, 2, 0},      {"en-us+m3", 0.92, 1.08, 1.0, 2, 0},
        {"en-us+m5", 0.92, 1.08, 1.0, 2, 0},      {"en-us+m6", 0.92, 1.08, 1.0, 2, 0},
        {"en-us+m8", 0.92, 1.08, 1.0, 2, 0},      {"flite:rms", 0.9, 1.1, 1.0, 1, 0},
        {"flite:awb", 0.9, 1.1, 1.0, 1, 0},       {"festival:ked", 0.9, 1.1, 1.0, 1, 0},
        {"flite:slt", 0.78, 0.86, 0.6, 1, 1},
    };
    static const std::vector<TrainingVoice> kFemale = {
        {"en-us+f1", 0.92, 1.08, 1.0, 2, 0},      {"en-us+f2", 0.92, 1.08, 1.0, 2, 0},
        {"en-us+f3", 0.92, 1.08, 1.0, 2, 0},      {"en-us+Annie", 0.92, 1.08, 1.0, 2, 0},
        {"en-us+Andrea", 0.92, 1.08, 1.0, 2, 0},  {"en-us+linda", 0.92, 1.08, 1.0, 2, 0},
        {"flite:slt", 0.9, 1.1, 1.0, 1, 0},       {"flite:rms", 1.14, 1.24, 1.8, 2, 1},
        {"flite:awb", 1.14, 1.24, 1.8, 2, 1},     {"festival:ked", 1.14, 1.24, 1.8, 2, 1},
    };
    return male ? kMale : kFemale;
}

const std::vector<std::string>& trainingVoices(bool male) {
    static const auto names = [](bool m) {
        std::vector<std::string> out;
        for (const TrainingVoice& v : plan(m))
            if (std::find(out.begin(), out.end(), v.voice) == out.end()) out.push_back(v.voice);
        return out;
    };
    static const std::vector<std::string> kMale = names(true), kFemale = names(false);
    return male ? kMale : kFemale;
}

speechgen::Utterance speakPlainUtterance(const TrainingVoice& v, const std::string& text,
                                         uint64_t seed) {
    speechgen::Options so;
    if (v.pitchTarget != 1.0) {
        // Moving the register needs the acoustic stage; everything else of it stays off and the
        // level and noise keep the plain variation's ranges.
        speechgen::AcousticRanges& a = so.acoustics;
        a.enabled = true;
        a.formantLo = v.formantLo;
        a.formantHi = v.formantHi;
        a.pitchTarget = v.pitchTarget;
        a.reverbChance = a.micChance = a.speakerChance = a.clipChance = 0.0;
        a.snrLo = so.variation.snrLo;
        a.snrHi = so.variation.snrHi;
        a.peakLo = so.variation.peakLo;
        a.peakHi = so.variation.peakHi;
    }
    const speechgen::UtteranceParams up = speechgen::drawParams(seed, v.voice, text, v.take, so);
    if (speechgen::isFliteVoice(v.voice)) return speechgen::makeFliteUtterance(text, up, so);
    if (speechgen::isFestivalVoice(v.voice)) return speechgen::makeFestivalUtterance(text, up, so);
    return speechgen::makeUtterance(text, up, so);
}

speechgen::Utterance speakTrainingUtterance(const TrainingVoice& v, const std::string& text,
                                            uint64_t seed, speechgen::UtteranceParams* used) {
    speechgen::Options so;
    so.acoustics.enabled = true;
    so.acoustics.formantLo = v.formantLo;
    so.acoustics.formantHi = v.formantHi;
    so.acoustics.pitchTarget = v.pitchTarget;
    const speechgen::UtteranceParams up = speechgen::drawParams(seed, v.voice, text, v.take, so);
    if (used) *used = up;
    if (speechgen::isFliteVoice(v.voice)) return speechgen::makeFliteUtterance(text, up, so);
    if (speechgen::isFestivalVoice(v.voice)) return speechgen::makeFestivalUtterance(text, up, so);
    return speechgen::makeUtterance(text, up, so);
}

std::vector<std::string> readWordList(const std::string& path) {
    std::ifstream in(path);
    if (!in) throw std::runtime_error("cannot read the word list " + path);
    std::vector<std::string> words;
    std::set<std::string> seen;
    std::string line;
    while (std::getline(in, line)) {
        const auto b = line.find_first_not_of(" \t\r");
        if (b == std::string::npos || line[b] == '#') continue;
        const auto e = line.find_last_not_of(" \t\r");
        const std::string w = line.substr(b, e - b + 1);
        if (seen.insert(w).second) words.push_back(w);
    }
    if (words.empty()) throw std::runtime_error("the word list " + path + " holds no word");
    return words;
}

void trainModels(const TrainOptions& o) {
    const Log log{o};
    std::vector<std::string> words = readWordList(o.wordList);
    if (o.maxWords > 0 && int(words.size()) > o.maxWords) words.resize(size_t(o.maxWords));
    const std::string shared = o.outDir + "/datafiles_dat/";

    // Filters. The utterance high-pass (hpf44K2K) is a second-order Butterworth at 150 Hz, chosen
    // by the formant tracker's error on synthetic vowels (--high-pass-report): corners from 50 to
    // 300 Hz give median F1 errors within 0.5 points of each other (about 2 % male, 3.7 % female),
    // 500 Hz and above lose F1; of those, 150 Hz also keeps room rumble and mains hum out.
    const FilterCoefficients hp = butterworthHighPass2(150.0, 44100.0);
    const FilterCoefficients yw = equalLoudnessYuleWalk44k();
    const FilterCoefficients sil = butterworthHighPass2(300.0, 44100.0);
    writeRow(shared + "hpf44K2K_Num.dat", hp.b);
    writeRow(shared + "hpf44K2K_Den.dat", hp.a);
    writeRow(shared + "EarLoudness_YB.dat", yw.b);
    writeRow(shared + "EarLoudness_YA.dat", yw.a);
    writeRow(shared + "EarLoudness_BB.dat", hp.b);
    writeRow(shared + "EarLoudness_BA.dat", hp.a);
    writeRow(shared + "freqCorFine_HeadSetDiff.dat", std::vector<double>(kMel, 0.0));
    writeRow(shared + "hpfSilenceFilt_Num.dat", sil.b);
    writeRow(shared + "hpfSilenceFilt_Den.dat", sil.a);

    std::vector<ClassStats> frict(4, ClassStats(kMel));
    std::vector<ClassStats> bvClasses(2, ClassStats(kMel));
    GenderModels models[2];
    std::vector<Utt> data[2];

    for (int gi = 0; gi < 2; ++gi) {
        const bool male = gi == 0;
        lumerise::LumeriseEngine engine;
        engine.maleModels = male;
        setFilters(engine);
        GenderModels& g = models[gi];

        // Word detection needs the average spectra (and the classifier behind them the
        // voicing): a first estimate from the labelled cuts, then every utterance is cut again
        // where the engine's word detection puts it, as the pipeline will, and everything below
        // is trained on those cuts.
        auto firstPassAndRecut = [&](std::vector<Utt>& utts) {
            for (Utt& u : utts) setFrameStates(u);
            trainVoicing(utts, g);
            loadVoicing(engine, g);
            trainSoundClasses(utts, g);
            loadSoundClasses(engine, g);
            recutByWordDetection(engine, utts, o.jobs, male, log);
            if (utts.size() < 50) throw std::runtime_error("too few usable training utterances");
        };

        // The plain copies first (one set in memory at a time): voicing, vowel priors,
        // reference vowel formants (measured by the engine's tracker) and the context templates
        // come from them, since a room's tail, a coloured microphone or loud noise move exactly
        // the cues these weigh.
        const IMat start = startFormants(male);
        {
            std::vector<Utt> plain = synthesiseAll(engine, plan(male), words, o, male, true, log);
            firstPassAndRecut(plain);
            trainVoicing(plain, g);
            trainVowelPriors(engine, plain, g);
            loadVowelPriors(engine, g);
            parallelFor(int(plain.size()), o.jobs,
                        [&](int i) { trackUtterance(engine, plain[size_t(i)], start); });
            g.formants = measureFormants(plain, start);
            // The context templates score every judged consonant of a word by its distance to
            // them on a fixed scale; averaged over reverberant, coloured and noisy copies they
            // blur into one another (l and r lie half as far apart), and a learner's r then
            // scores as well against l as an l does.
            trainTemplates(plain, g);
        }
        const std::vector<double> voicFreq[3] = {g.voicFreqMean, g.voicFreqVar, g.voicFreqK};
        const std::vector<double> voicAll[3] = {g.voicAllMean, g.voicAllVar, g.voicAllK};

        // The varied copies train what tells the sounds apart: discriminants, average spectra
        // and confusions (their first pass keeps the plain voicing).
        std::vector<Utt> kept = synthesiseAll(engine, plan(male), words, o, male, false, log);
        firstPassAndRecut(kept);
        g.voicFreqMean = voicFreq[0];
        g.voicFreqVar = voicFreq[1];
        g.voicFreqK = voicFreq[2];
        g.voicAllMean = voicAll[0];
        g.voicAllVar = voicAll[1];
        g.voicAllK = voicAll[2];
        loadVoicing(engine, g);
        parallelFor(int(kept.size()), o.jobs, [&](int i) {
            Utt& u = kept[size_t(i)];
            u.voicing = voicingPerMelFrame(spectVoicing(engine, u.p), u.p.mel8.nrows);
        });

        // Means and discriminants. The classifier learns from the varied copies alone: trained
        // on the plain copies too it gained two points of swapped phonemes below 60 on the
        // held-out synthetic voices and lost three of a person's words to their near words
        // (real speech, both genders), and a correctly said word through the microphone fell
        // by about ten points.
        trainSoundClasses(kept, g);
        loadSoundClasses(engine, g);
        addFrictFrames(kept, frict);

        // The varied copies' vowel tracks, for the re-estimation below.
        parallelFor(int(kept.size()), o.jobs,
                    [&](int i) { trackUtterance(engine, kept[size_t(i)], start); });
        engine.models.formants = g.formants;

        // Confusions (the templates came from the plain copies).
        trainConfusions(engine, kept, o.jobs, g);
        engine.models.consConfsMat = IMat(36, 5);
        for (int r = 0; r < 36; ++r)
            for (int c = 0; c < 5; ++c)
                engine.models.consConfsMat[r][c] = int(g.consConfs.at(r, c));
        engine.models.fractMat = toMat(g.fractMat);

        // One pass with the engine's own segmentation: the frames it gives each state retrain
        // the discriminants and average spectra.
        std::atomic<int> failed{0};
        parallelFor(int(kept.size()), o.jobs, [&](int i) {
            try {
                resegment(engine, kept[size_t(i)]);
            } catch (const std::exception&) {
                ++failed;
            }
        });
        log("  re-estimation: " + std::to_string(failed.load()) + " utterances kept their labels");
        trainSoundClasses(kept, g);

        // b and v opening a word, for the minimal-pair direction: the frames of the first 40 ms
        // after the onset, which the contrast test reads from the detected word start.
        for (const Utt& u : kept) {
            const Segment& s0 = u.p.segs.front();
            if (s0.code != -2 && s0.code != -14) continue;
            for (int f = 0; f < u.p.mel8.nrows; ++f) {
                const double c = melFrameCentre(f);
                if (c >= s0.start && c < s0.start + 1764)
                    bvClasses[s0.code == -14 ? 1 : 0].add(u.p.mel8[f]);
            }
        }
        data[gi] = std::move(kept);
    }

    // Frication classes, shared by both genders.
    const PairModel fr = pairDiscriminants(frict, kMel, 10);
    writeCube(shared + "frictDiscDataMel_WholeMeanVec_4.dat", fr.mean);
    writeCube(shared + "frictDiscDataMel_WholeVarVec_4.dat", fr.var);
    writeCube(shared + "frictDiscDataMel_WholekVec_4.dat", fr.k);
    for (int gi = 0; gi < 2; ++gi) {
        models[gi].avgFrict = Table(kMel, 4);
        for (int d = 0; d < kMel; ++d)
            for (int k = 0; k < 4; ++k) models[gi].avgFrict.at(d, k) = frict[size_t(k)].mean(d);
    }
    // The gender folders hold their own frication spectra; with the pooled statistics they are
    // the same table.
    writeGender(shared + "Male/", true, models[0]);
    writeGender(shared + "Female/", false, models[1]);

    // Minimal-pair files. bv: the direction from b to v over the first mel frames, scaled so
    // that one frame's cubed projection is about 0.02 (two frames then move the bar by about
    // 0.8 from its 0.5 mid-point).
    {
        const PairModel bv = pairDiscriminants(bvClasses, kMel, 3);
        std::vector<double> mean(kMel), var(kMel), k(kMel);
        double kk = 0.0;
        for (int d = 0; d < kMel; ++d) {
            mean[size_t(d)] = bv.mean.at(1, 0, d);
            var[size_t(d)] = bv.var.at(1, 0, d);
            k[size_t(d)] = bv.k.at(1, 0, d);
            kk += k[size_t(d)] * k[size_t(d)];
        }
        // |k|^2 times the cosine: the projection is at most |k|^3.
        const double target = 0.04;
        const double scale = kk > 0.0 ? std::cbrt(target) / std::sqrt(kk) : 0.0;
        for (double& v : k) v *= scale;
        writeRow(shared + "bv_MeanVec.dat", mean);
        writeRow(shared + "bv_VarVec.dat", var);
        writeRow(shared + "bv_k.dat", k);
    }
    // shChDiscr, ffth and ffthall are fitted to words said by the training voices and measured
    // with the models just written; the engine needs every file to load them, so neutral ones
    // stand in until then.
    writeRow(shared + "shChDiscr_MeanVec.dat", std::vector<double>(3, 0.0));
    writeRow(shared + "shChDiscr_VarVec.dat", std::vector<double>(3, 1.0));
    writeRow(shared + "shChDiscr_k.dat", std::vector<double>(3, 0.0));
    writeTable(shared + "ffth_mean.dat", Table(kFfthBands, kFfthLevels, 0.0));
    writeTable(shared + "ffth_var.dat", Table(kFfthBands, kFfthLevels, 1.0));
    writeTable(shared + "ffth_k.dat", Table(kFfthBands, kFfthLevels, 0.0));
    writeRow(shared + "ffthall_mean.dat", std::vector<double>(kFfthBands, 0.0));
    writeRow(shared + "ffthall_var.dat", std::vector<double>(kFfthBands, 1.0));
    writeRow(shared + "ffthall_k.dat", std::vector<double>(kFfthBands, 0.0));
    log("minimal-pair files:\n" + trainPairFiles(o.outDir, o.seed, o.jobs, o.log));
}

}  // namespace varnolt::trainer

namespace varnolt::trainer {

const std::vector<std::string>& heldOutVoices(bool male) {
    static const std::vector<std::string> kMale = {"en-us+m4", "en-us+m7", "flite:kal16",
                                                   "festival:kal"};
    static const std::vector<std::string> kFemale = {"en-us+f4", "en-us+f5", "festival:slt_hts"};
    return male ? kMale : kFemale;
}

namespace {

bool isStopCode(int c) {
    return c <= -1 && c >= -6;
}

// Whether the classifier's answer counts as the state: itself, or a stop for a closure and a
// closure for a stop (the two halves of one stop).
bool heardAs(int truth, int heard) {
    if (truth == heard) return true;
    if (truth == -35 && isStopCode(heard)) return true;
    if (isStopCode(truth) && heard == -35) return true;
    return false;
}

}  // namespace

std::string heldOutFrameReport(const std::string& modelsRoot, const std::vector<std::string>& words,
                               uint64_t seed, int jobs, int wordStride,
                               const std::function<void(const std::string&)>& log) {
    // frames[code] and right answers, voicing off and on, per gender.
    struct Count {
        long long frames = 0, off = 0, on = 0, top3 = 0;
        std::map<int, long long> heard;  // voicing off: what the frames were heard as
    };
    std::map<int, Count> table[2];
    std::string head;
    for (int gi = 0; gi < 2; ++gi) {
        const bool male = gi == 0;
        lumerise::LumeriseEngine e;
        std::string root = modelsRoot;
        if (!root.empty() && root.back() != '/') root += '/';
        if (!e.LoadModels(root.c_str(), male, male ? "Torvin" : "Lessa"))
            throw std::runtime_error("cannot load the models under " + root + ": " + e.lastError);
        const auto& voices = heldOutVoices(male);
        std::vector<std::pair<std::string, std::string>> items;
        for (const std::string& v : voices)
            for (size_t w = 0; w < words.size(); w += size_t(std::max(1, wordStride)))
                items.push_back({v, words[w]});
        std::vector<std::map<int, Count>> per(items.size());
        std::atomic<int> failed{0};
        parallelFor(int(items.size()), jobs, [&](int i) {
            const auto& [voice, word] = items[size_t(i)];
            try {
                speechgen::Options so;
                const speechgen::UtteranceParams up = speechgen::drawParams(seed, voice, word, 0, so);
                const speechgen::Utterance sp =
                    speechgen::isFliteVoice(voice)      ? speechgen::makeFliteUtterance(word, up, so)
                    : speechgen::isFestivalVoice(voice) ? speechgen::makeFestivalUtterance(word, up, so)
                                                        : speechgen::makeUtterance(word, up, so);
                std::vector<PhoneLabel> labels;
                for (const auto& l : sp.labels) labels.push_back({l.start, l.end, l.code});
                const Prepared p = prepareUtterance(e, sp.pcm, labels, male, Cut::WordDetection);
                if (!p.ok) {
                    ++failed;
                    return;
                }
                const std::vector<int> truth = frameStates(stateSegments(p.segs), p.mel8.nrows);
                const Vec voicing = voicingPerMelFrame(spectVoicing(e, p), p.mel8.nrows);
                const int F = p.mel8.nrows;
                const IVec sounds(lumerise::discSounds, lumerise::kDiscSoundCount);
                int overall = 0;
                IVec off(F), on(F);
                IMat mat(F, lumerise::kDiscSoundCount);
                lumerise::voicedMelClasAll(p.mel8, sounds, voicing, e.models.allDiscMean,
                                           e.models.allDiscVar, e.models.allDiscK, false,
                                           p.loudMel, overall, off, mat);
                std::vector<char> inTop3(size_t(F), 0);
                for (int f = 0; f < F; ++f) {
                    const int t = truth[size_t(f)];
                    for (int r = 0; r < 3 && r < mat.ncols; ++r)
                        if (heardAs(t, mat[f][r])) inTop3[size_t(f)] = 1;
                }
                lumerise::voicedMelClasAll(p.mel8, sounds, voicing, e.models.allDiscMean,
                                           e.models.allDiscVar, e.models.allDiscK, true, p.loudMel,
                                           overall, on, mat);
                for (int f = 0; f < F; ++f) {
                    const int t = truth[size_t(f)];
                    if (t == 0 || soundOfCode(t) < 1) continue;
                    Count& c = per[size_t(i)][t];
                    ++c.frames;
                    if (heardAs(t, off[f])) ++c.off;
                    if (inTop3[size_t(f)]) ++c.top3;
                    ++c.heard[off[f]];
                    if (heardAs(t, on[f])) ++c.on;
                }
            } catch (const std::exception&) {
                ++failed;
            }
        });
        for (const auto& m : per)
            for (const auto& [code, c] : m) {
                Count& d = table[gi][code];
                d.frames += c.frames;
                d.off += c.off;
                d.on += c.on;
                d.top3 += c.top3;
                for (const auto& [h, n] : c.heard) d.heard[h] += n;
            }
        std::string voiceList;
        for (const std::string& v : voices) voiceList += (voiceList.empty() ? "" : ", ") + v;
        head += std::string("- ") + (male ? "male" : "female") + " models: " + voiceList + "; " +
                std::to_string(items.size()) + " words, " + std::to_string(failed.load()) +
                " without a detected word\n";
        if (log) log(std::string(male ? "male" : "female") + " held-out frames counted");
    }
    auto pct = [](long long a, long long n) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%.1f %%", n > 0 ? 100.0 * double(a) / double(n) : 0.0);
        return std::string(buf);
    };
    std::string out = "# Classifier frame accuracy, held-out voices\n\n" + head +
                      "\n| code | male frames | male off | male on | male top-3 | female frames | "
                      "female off | female on | female top-3 | most heard instead (both, voicing "
                      "off) |\n"
                      "|---|---|---|---|---|---|---|---|---|---|\n";
    std::set<int> codes;
    Count all[2];
    for (int gi = 0; gi < 2; ++gi)
        for (const auto& [code, c] : table[gi]) {
            codes.insert(code);
            all[gi].frames += c.frames;
            all[gi].off += c.off;
            all[gi].on += c.on;
            all[gi].top3 += c.top3;
        }
    for (int code : codes) {
        out += "| " + std::to_string(code);
        for (int gi = 0; gi < 2; ++gi) {
            const auto it = table[gi].find(code);
            const Count c = it == table[gi].end() ? Count{} : it->second;
            out += " | " + std::to_string(c.frames) + " | " + pct(c.off, c.frames) + " | " +
                   pct(c.on, c.frames) + " | " + pct(c.top3, c.frames);
        }
        std::map<int, long long> heard;
        long long n = 0;
        for (int gi = 0; gi < 2; ++gi) {
            const auto it = table[gi].find(code);
            if (it == table[gi].end()) continue;
            n += it->second.frames;
            for (const auto& [h, k] : it->second.heard)
                if (!heardAs(code, h)) heard[h] += k;
        }
        std::vector<std::pair<long long, int>> top;
        for (const auto& [h, k] : heard) top.push_back({k, h});
        std::stable_sort(top.begin(), top.end(),
                         [](const auto& a, const auto& b) { return a.first > b.first; });
        std::string list;
        for (size_t i = 0; i < top.size() && i < 3; ++i)
            list += (i ? ", " : "") + std::to_string(top[i].second) + " " + pct(top[i].first, n);
        out += " | " + list + " |\n";
    }
    out += "| all";
    for (int gi = 0; gi < 2; ++gi)
        out += " | " + std::to_string(all[gi].frames) + " | " + pct(all[gi].off, all[gi].frames) +
               " | " + pct(all[gi].on, all[gi].frames) + " | " + pct(all[gi].top3, all[gi].frames);
    out += " | |\n";
    return out;
}

}  // namespace varnolt::trainer

namespace varnolt::trainer {

std::string highPassCornerReport(const std::string& modelsRoot, const std::vector<double>& corners,
                                 int jobs) {
    std::string out =
        "| high-pass corner (Hz) | male F1 | male F2 | female F1 | female F2 | vowels tracked |\n"
        "|---|---|---|---|---|---|\n";
    std::string root = modelsRoot;
    if (!root.empty() && root.back() != '/') root += '/';
    for (double corner : corners) {
        double med[2][2] = {{0, 0}, {0, 0}};
        int tracked = 0, tried = 0;
        for (int gi = 0; gi < 2; ++gi) {
            const bool male = gi == 0;
            lumerise::LumeriseEngine e;
            if (!e.LoadModels(root.c_str(), male, male ? "Torvin" : "Lessa"))
                throw std::runtime_error("cannot load the models under " + root);
            const FilterCoefficients hp = butterworthHighPass2(corner, 44100.0);
            e.models.hpfNum = toVec(hp.b);
            e.models.hpfDen = toVec(hp.a);
            const IMat truth = startFormants(male);
            const double pitches[3] = {male ? 100.0 : 180.0, male ? 120.0 : 210.0,
                                       male ? 140.0 : 240.0};
            std::vector<double> err1(30, -1.0), err2(30, -1.0);
            parallelFor(30, jobs, [&](int i) {
                const int v = i / 3;
                lumerise::testing::KlattVowel k;
                k.f0 = pitches[i % 3];
                const double f1 = truth[v][0], f2 = truth[v][1];
                const double f3 = std::max(f2 + 500.0, male ? 2500.0 : 2900.0);
                k.formants = {{f1, 80}, {f2, 100}, {f3, 160}, {male ? 3500.0 : 4200.0, 250},
                              {male ? 4500.0 : 4900.0, 300}};
                k.seed = uint32_t(100 * v + int(k.f0));
                const Vec x = lumerise::testing::klattVowel(k);
                const int pad = 13230;
                std::vector<int16_t> pcm(size_t(x.n + 2 * pad));
                uint32_t state = 0x2545F491u ^ k.seed;
                for (size_t j = 0; j < pcm.size(); ++j) {
                    state = state * 1664525u + 1013904223u;
                    double s = ((state >> 8) / double(1u << 24) * 2.0 - 1.0) * k.noise;
                    const long long at = (long long)j - pad;
                    if (at >= 0 && at < x.n) s = x[int(at)];
                    pcm[j] = int16_t(std::clamp(std::lround(s), -32768L, 32767L));
                }
                const std::vector<PhoneLabel> labels = {{0, pad, -36},
                                                        {pad, pad + x.n, v + 1},
                                                        {pad + x.n, int64_t(pcm.size()), -36}};
                Utt u;
                u.p = prepareUtterance(e, pcm, labels, male, Cut::Labels);
                if (!u.p.ok) return;
                trackUtterance(e, u, e.models.formants);
                if (!u.tracked || u.tracks.empty()) return;
                const Mat& t = u.tracks[0];
                if (t.nrows < 2 || t.ncols < 3) return;
                std::vector<double> a, b;
                for (int c = t.ncols / 10; c < t.ncols - t.ncols / 10; ++c) {
                    a.push_back(t[0][c]);
                    b.push_back(t[1][c]);
                }
                err1[size_t(i)] = std::fabs(medianOf(a) - f1) / f1;
                err2[size_t(i)] = std::fabs(medianOf(b) - f2) / f2;
            });
            std::vector<double> e1, e2;
            for (int i = 0; i < 30; ++i) {
                ++tried;
                if (err1[size_t(i)] < 0) continue;
                ++tracked;
                e1.push_back(err1[size_t(i)]);
                e2.push_back(err2[size_t(i)]);
            }
            med[gi][0] = medianOf(e1);
            med[gi][1] = medianOf(e2);
        }
        char buf[200];
        std::snprintf(buf, sizeof buf, "| %.0f | %.1f %% | %.1f %% | %.1f %% | %.1f %% | %d of %d |\n",
                      corner, 100 * med[0][0], 100 * med[0][1], 100 * med[1][0], 100 * med[1][1],
                      tracked, tried);
        out += buf;
    }
    return out;
}

}  // namespace varnolt::trainer
