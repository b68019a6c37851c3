/*
 * Fits the engine's two minimal-pair tests again, ship against chip and fin against thin, for
 * models that already exist. trainPairFiles has every male and female training voice say each of
 * the 32 words, prepares each utterance with an engine loaded from those models, and measures
 * three burst features for sh/ch words or banded spectral levels for f/th words. fitPairFiles
 * turns the measurements into means, spreads and unit or scaled directions, then moves each
 * threshold along its direction to the offset that hears the most words right with both words
 * weighted alike. The fin/thin stage needs its per-band tables filled before it can compute the
 * features that its overall test is fitted on. The result is written as nine files, and a small
 * Markdown table is returned.
 */
#include "pair_files.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <thread>

#include "engine.h"
#include "frontend.h"
#include "minpairs.h"
#include "rounding.h"
#include "trainer.h"

namespace varnolt::trainer {

using lumerise::Vec;

namespace {

double maxAbs(const Vec& x) {
    double m = 0.0;
    for (int i = 0; i < x.n; ++i) m = std::fmax(m, std::fabs(x[i]));
    return m;
}

// 1-based inclusive sample range [from, to] of x, empty when it lies outside.
Vec samplesOf(const Vec& x, int from, int to) {
    // Example: with x.n = 10, the range [0, 12] is clipped to all 10 samples, and [8, 5] gives an
    // empty Vec.
    if (from < 1) from = 1;
    if (to > x.n) to = x.n;
    if (from > to) return Vec();
    Vec out(to - from + 1);
    for (int i = 0; i < out.n; ++i) out[i] = x[from - 1 + i];
    return out;
}

// The pieces of the tests' normalised projection: y = (x - mean) / var.
struct Projection {
    double sky = 0.0, syy = 0.0, skk = 0.0;
};
Projection project(const double* x, const double* mean, const double* var, const double* k,
                   int count) {
    Projection p;
    for (int i = 0; i < count; ++i) {
        // y divides by var itself, not by its square root, so the var entries act as scales.
        const double y = (x[i] - mean[i]) / var[i];
        p.sky += k[i] * y;
        p.syy += y * y;
        p.skk += k[i] * k[i];
    }
    return p;
}

// Per-dimension class means and the pooled standard deviation of two classes.
struct TwoClasses {
    std::vector<double> first, second, sd;
};
TwoClasses twoClasses(const std::vector<std::vector<double>>& a,
                      const std::vector<std::vector<double>>& b, int dims) {
    ClassStats sa(dims), sb(dims);
    for (const auto& x : a) sa.add(x.data());
    for (const auto& x : b) sb.add(x.data());
    TwoClasses t;
    // n is at least 1, so two empty classes give zeros instead of dividing by zero; sd never falls
    // below √1e-3 ≈ 0.032.
    const long long n = std::max<long long>(1, sa.n + sb.n);
    for (int d = 0; d < dims; ++d) {
        t.first.push_back(sa.mean(d));
        t.second.push_back(sb.mean(d));
        const double pooled =
            (sa.variance(d) * double(sa.n) + sb.variance(d) * double(sb.n)) / double(n);
        t.sd.push_back(std::sqrt(std::max(pooled, kMinVariance)));
    }
    return t;
}

// The standardised difference second - first, at length `length` (0 when the means agree).
std::vector<double> direction(const TwoClasses& t, double length) {
    // Example: first means {0, 0}, second means {3, 4} and sd {1, 1} give k = {3, 4}, kk = 25, and
    // at length 1, k = {0.6, 0.8}.
    std::vector<double> k(t.sd.size());
    double kk = 0.0;
    for (size_t d = 0; d < k.size(); ++d) {
        k[d] = (t.second[d] - t.first[d]) / t.sd[d];
        kk += k[d] * k[d];
    }
    const double s = kk > 0.0 ? length / std::sqrt(kk) : 0.0;
    for (double& v : k) v *= s;
    return k;
}

// Share of words heard right, both words weighted alike: a bar below 0.5 hears the first word.
template <class A, class B, class Bar>
double balancedRight(const std::vector<A>& first, const std::vector<B>& second, Bar bar) {
    // An empty class scores 0.
    if (first.empty() || second.empty()) return 0.0;
    int a = 0, b = 0;
    for (const auto& x : first)
        if (bar(x) < 0.5) ++a;
    for (const auto& x : second)
        if (bar(x) >= 0.5) ++b;
    return 0.5 * (double(a) / double(first.size()) + double(b) / double(second.size()));
}

// Offsets of the threshold along the direction, as shares of the distance between the class
// means, tried nearest the midpoint first so that a tie keeps the smaller shift.
std::vector<double> shifts() {
    // There are 81 offsets: 0, then ±0.025 up to ±1.0. Callers keep only a strictly better score,
    // so the order decides ties.
    std::vector<double> out = {0.0};
    for (int i = 1; i <= 40; ++i) {
        out.push_back(0.025 * i);
        out.push_back(-0.025 * i);
    }
    return out;
}

template <class F>
void parallelFor(int n, int jobs, F f) {
    // A shared atomic counter hands out indices, and the calling thread works too, so `jobs`
    // threads run in total and jobs ≤ 1 runs on the caller alone; f may run concurrently and must
    // touch only its own slot.
    std::atomic<int> next{0};
    auto work = [&] {
        for (int i = next++; i < n; i = next++) f(i);
    };
    std::vector<std::thread> pool;
    for (int j = 1; j < std::max(1, jobs); ++j) pool.emplace_back(work);
    work();
    for (std::thread& t : pool) t.join();
}

}  // namespace

std::optional<std::array<double, 3>> shChFeatures(const Prepared& p) {
    // Utterances under 700 samples give no features.
    if (p.h.n < 700) return std::nullopt;
    const int T = 4 * p.voicedStart;
    Vec dec;
    lumerise::decimate2(p.mel, false, dec);
    // head is the first T samples after the 2:1 decimation, so it holds (T + 1)/2 values clamped
    // to [0, dec.n]; for example, voicedStart 300 gives T = 1200 and 600 values.
    int len = (T + 1) / 2;
    if (len > dec.n) len = dec.n;
    if (len < 0) len = 0;
    Vec head(len);
    for (int i = 0; i < len; ++i) head[i] = dec[i];
    const int pos = lumerise::burstPosition(head);
    Vec env;
    lumerise::burstEnvelope(head, env);
    double m = 0.0;
    // Takes the maximum of the first 1000 envelope values, seeded with the first one so that
    // all-negative values are handled too.
    for (int i = 0; i < env.n && i < 1000; ++i)
        if (i == 0 || env[i] > m) m = env[i];
    return std::array<double, 3>{double(pos), double(T), m};
}

std::optional<std::vector<double>> ffthLevels(const lumerise::LumeriseEngine& engine,
                                              const Prepared& p) {
    const Vec& word = p.h;
    // The head ends at 4·voicedStart and is scaled by the peak of the whole word, so loudness
    // differences between voices cancel; a silent word is left unscaled.
    const Vec head = samplesOf(word, 1, 4 * p.voicedStart);
    const double peak = maxAbs(word);
    Vec stretch(head.n);
    for (int i = 0; i < head.n; ++i) stretch[i] = peak > 0.0 ? head[i] / peak : head[i];
    if (stretch.n == 0) return std::nullopt;
    Vec hp(stretch.n);
    lumerise::filter(engine.models.hpfNum, engine.models.hpfDen, stretch, hp);
    const int n = hp.n;
    const Vec mid =
        samplesOf(hp, lumerise::roundHalfUp(n / 3.0), lumerise::roundHalfUp(5.0 * n / 6.0));
    double energy = 0.0;
    for (int i = 0; i < mid.n; ++i) energy += mid[i] * mid[i];
    const double rms = mid.n > 0 ? std::sqrt(energy / mid.n) : 0.0;
    if (rms <= 0.0) return std::nullopt;
    Vec norm(mid.n);
    for (int i = 0; i < mid.n; ++i) norm[i] = mid[i] / rms;
    const int N = lumerise::nextPow2(norm.n);
    Vec spectrum(N);
    lumerise::fftMag(norm, N, spectrum);
    const int half = N / 2 > 0 ? N / 2 : 1;

    constexpr int kLevels = 200;
    double level[kLevels];
    // Level i averages the spectrum bins that cover i·100 to (i+1)·100 Hz, the bin index being
    // Hz·half/nyquist. hi is clamped to the last bin and lo to hi, so at least one bin is always
    // averaged.
    const double h = half * 100.0;
    const double nyquist = engine.sampleRate / 2.0;
    double levelMean = 0.0;
    for (int i = 0; i < kLevels; ++i) {
        int lo = lumerise::roundHalfUp(i * h / nyquist);
        int hi = lumerise::roundHalfUp((i + 1) * h / nyquist);
        if (hi > half - 1) hi = half - 1;
        if (lo > hi) lo = hi;
        double s = 0.0;
        for (int k = lo; k <= hi; ++k) s += spectrum[k];
        // An all-zero run of bins gives log10(0) = -inf, which the finiteness check below turns
        // into no result.
        level[i] = std::log10(s / (hi - lo + 1));
        levelMean += level[i];
    }
    levelMean /= kLevels;
    std::vector<double> out;
    out.reserve(size_t(kFfthBands * kFfthLevels));
    for (int b = 0; b < kFfthBands; ++b)
        for (int j = 0; j < kFfthLevels; ++j) {
            // Each value is the mean of three levels around i, minus the mean of all 200 levels;
            // for example, band 0 and j = 0 give i = 9 and average levels 8 to 10.
            const int i = 20 * (b + 1) - 11 + j;
            double s = 0.0;
            int cnt = 0;
            for (int k = i - 1; k <= i + 1; ++k) {
                if (k < 0 || k >= kLevels) continue;
                s += level[k] - levelMean;
                ++cnt;
            }
            out.push_back(s / cnt);
        }
    // A stretch of digital silence between samples gives no level at all.
    for (double v : out)
        if (!std::isfinite(v)) return std::nullopt;
    return out;
}

double shChBar(const PairFiles& f, const std::array<double, 3>& x) {
    const Projection p =
        project(x.data(), f.shChMean.data(), f.shChVar.data(), f.shChK.data(), 3);
    // The bar is 0.5 minus (k·y / |y|)·|k|², so a word at the midpoint, or one with y = 0, sits
    // exactly on 0.5.
    const double proj = p.syy > 0.0 ? p.sky / std::sqrt(p.syy) * p.skk : 0.0;
    return 0.5 - proj;
}

namespace {

std::vector<double> ffthFeatures(const PairFiles& f, const std::vector<double>& levels) {
    std::vector<double> feature(kFfthBands);
    for (int i = 0; i < kFfthBands; ++i) {
        const size_t row = size_t(i) * kFfthLevels;
        const Projection p = project(levels.data() + row, f.ffthMean.v.data() + row,
                                     f.ffthVar.v.data() + row, f.ffthK.v.data() + row,
                                     kFfthLevels);
        // With a unit-length k, skk is 1, and each feature is the cosine between y and that band's
        // direction; a zero denominator gives 0.
        const double d = std::sqrt(p.syy) * p.skk;
        feature[size_t(i)] = d != 0.0 ? p.sky / d : 0.0;
    }
    return feature;
}

double ffthAllBar(const PairFiles& f, const std::vector<double>& feature) {
    const Projection all = project(feature.data(), f.ffthallMean.data(), f.ffthallVar.data(),
                                   f.ffthallK.data(), kFfthBands);
    // The bar is 0.5 when this value is 0.25 and moves 20 per unit; for example, 0.3 gives 1.5.
    const double cubed = all.syy > 0.0 ? all.sky * all.skk / std::sqrt(all.syy) : 0.0;
    return 20.0 * (cubed - 0.25) + 0.5;
}

}  // namespace

double ffthBar(const PairFiles& f, const std::vector<double>& levels) {
    return ffthAllBar(f, ffthFeatures(f, levels));
}

PairFiles fitPairFiles(const std::vector<std::array<double, 3>>& ship,
                       const std::vector<std::array<double, 3>>& chip,
                       const std::vector<std::vector<double>>& fin,
                       const std::vector<std::vector<double>>& thin) {
    // Each of the four classes needs at least 5 measured words before any threshold is fitted.
    if (ship.size() < 5 || chip.size() < 5 || fin.size() < 5 || thin.size() < 5)
        throw std::runtime_error("too few minimal-pair words measured to fit their tests");
    PairFiles f;

    // ship or chip: the bar falls (towards "ship") along +k, so k points from chip to ship.
    // |k|^2 about 0.55 lets a word on the direction itself move the bar by about 0.55 from
    // the middle, which the score spreads over its whole range.
    {
        std::vector<std::vector<double>> a, b;
        for (const auto& x : chip) a.push_back({x[0], x[1], x[2]});
        for (const auto& x : ship) b.push_back({x[0], x[1], x[2]});
        // a is chip and b is ship, so direction() points from chip to ship, and a positive
        // projection lowers the bar towards "ship".
        const TwoClasses t = twoClasses(a, b, 3);
        f.shChVar = t.sd;
        f.shChK = direction(t, std::sqrt(0.55));
        double best = -1.0;
        for (double s : shifts()) {
            // The trial copy carries the variance and direction already set, so shChBar can score
            // it. The mean is the midpoint plus s times (ship − chip); for example, s = 0.1 moves
            // the threshold a tenth of the way towards the ship mean.
            PairFiles trial = f;
            trial.shChMean.clear();
            for (int d = 0; d < 3; ++d)
                trial.shChMean.push_back(0.5 * (t.first[size_t(d)] + t.second[size_t(d)]) +
                                         s * (t.second[size_t(d)] - t.first[size_t(d)]));
            const double right = balancedRight(ship, chip, [&](const std::array<double, 3>& x) {
                return shChBar(trial, x);
            });
            if (right > best) {
                best = right;
                f.shChMean = trial.shChMean;
            }
        }
        f.shChRight = best;
        f.shChWords = int(ship.size() + chip.size());
    }

    // fin or thin: each band's direction from f to θ at unit length, so that its feature is the
    // cosine between the word's levels and that direction; then the eight cosines against
    // their own direction, with the threshold placed where most words are heard right.
    {
        f.ffthMean = Table(kFfthBands, kFfthLevels);
        f.ffthVar = Table(kFfthBands, kFfthLevels, 1.0);
        f.ffthK = Table(kFfthBands, kFfthLevels);
        for (int i = 0; i < kFfthBands; ++i) {
            // Cuts band i's slice, columns i·kFfthLevels up to (i+1)·kFfthLevels, out of every
            // level vector.
            auto band = [&](const std::vector<std::vector<double>>& in) {
                std::vector<std::vector<double>> out;
                for (const auto& x : in)
                    out.emplace_back(x.begin() + i * kFfthLevels,
                                     x.begin() + (i + 1) * kFfthLevels);
                return out;
            };
            const TwoClasses t = twoClasses(band(fin), band(thin), kFfthLevels);
            const std::vector<double> k = direction(t, 1.0);
            for (int j = 0; j < kFfthLevels; ++j) {
                f.ffthMean.at(i, j) = 0.5 * (t.first[size_t(j)] + t.second[size_t(j)]);
                // The var table holds the pooled standard deviation, which is what project()
                // divides by.
                f.ffthVar.at(i, j) = t.sd[size_t(j)];
                f.ffthK.at(i, j) = k[size_t(j)];
            }
        }
        std::vector<std::vector<double>> ff, tf;
        // ffthFeatures reads the tables filled just above, so this step must come after the band
        // loop.
        for (const auto& x : fin) ff.push_back(ffthFeatures(f, x));
        for (const auto& x : thin) tf.push_back(ffthFeatures(f, x));
        const TwoClasses t = twoClasses(ff, tf, kFfthBands);
        f.ffthallVar = t.sd;
        f.ffthallK = direction(t, 1.0);
        double best = -1.0;
        for (double s : shifts()) {
            PairFiles trial = f;
            trial.ffthallMean.clear();
            for (int d = 0; d < kFfthBands; ++d)
                trial.ffthallMean.push_back(0.5 * (t.first[size_t(d)] + t.second[size_t(d)]) +
                                            s * (t.second[size_t(d)] - t.first[size_t(d)]));
            const double right = balancedRight(
                ff, tf, [&](const std::vector<double>& x) { return ffthAllBar(trial, x); });
            if (right > best) {
                best = right;
                f.ffthallMean = trial.ffthallMean;
            }
        }
        f.ffthRight = best;
        f.ffthWords = int(fin.size() + thin.size());
    }
    return f;
}

const std::vector<std::string>& shWords() {
    static const std::vector<std::string> w = {"ship",  "shop",  "sheep", "shoe",
                                               "share", "shin",  "sheet", "shore"};
    return w;
}
const std::vector<std::string>& chWords() {
    static const std::vector<std::string> w = {"chip",  "chop",  "cheap", "chew",
                                               "chair", "chin",  "cheat", "chore"};
    return w;
}
const std::vector<std::string>& fWords() {
    static const std::vector<std::string> w = {"fin",  "first", "fought", "free",
                                               "fret", "fink",  "fie",    "frill"};
    return w;
}
const std::vector<std::string>& thWords() {
    static const std::vector<std::string> w = {"thin",   "thirst", "thought", "three",
                                               "threat", "think",  "thigh",   "thrill"};
    return w;
}

std::string trainPairFiles(const std::string& modelsRoot, uint64_t seed, int jobs,
                           const std::function<void(const std::string&)>& log) {
    std::string root = modelsRoot;
    // A trailing slash is added so that plain concatenation builds the file paths.
    if (!root.empty() && root.back() != '/') root += '/';
    // Class of each word: 0 ʃ, 1 tʃ, 2 f, 3 θ, with the onset code its labels must start with.
    struct Word {
        std::string text;
        int cls, code;
    };
    std::vector<Word> words;
    // Word order fixes the class index: i % words.size() later picks the word, and its cls picks
    // the list it joins.
    for (const auto& w : shWords()) words.push_back({w, 0, -9});
    for (const auto& w : chWords()) words.push_back({w, 1, -11});
    for (const auto& w : fWords()) words.push_back({w, 2, -13});
    for (const auto& w : thWords()) words.push_back({w, 3, -18});

    std::vector<std::array<double, 3>> sh, ch;
    std::vector<std::vector<double>> f, th;
    int said = 0, skipped = 0;
    for (int gi = 0; gi < 2; ++gi) {
        const bool male = gi == 0;
        lumerise::LumeriseEngine e;
        // Each pass loads its own engine from the existing models under root, male first and then
        // female.
        if (!e.LoadModels(root.c_str(), male, male ? "Torvin" : "Lessa"))
            throw std::runtime_error("cannot load the models under " + root + ": " + e.lastError);
        const std::vector<TrainingVoice>& voices = plan(male);
        // Every voice says every word once, alternately as its plain and its varied copy.
        const int n = int(voices.size() * words.size());
        struct Measured {
            bool ok = false;
            std::optional<std::array<double, 3>> shCh;
            std::optional<std::vector<double>> ffth;
        };
        std::vector<Measured> out(static_cast<size_t>(n));
        parallelFor(n, jobs, [&](int i) {
            const TrainingVoice& v = voices[size_t(i) / words.size()];
            const Word& w = words[size_t(i) % words.size()];
            try {
                const speechgen::Utterance sp = i % 2 == 0
                                                    ? speakPlainUtterance(v, w.text, seed)
                                                    : speakTrainingUtterance(v, w.text, seed);
                std::vector<PhoneLabel> labels;
                for (const auto& l : sp.labels) labels.push_back({l.start, l.end, l.code});
                int onset = 0;
                // The onset is the first label whose code is not -36; a word whose onset differs
                // from the expected code is left unmeasured.
                for (const PhoneLabel& l : labels)
                    if (l.code != -36) {
                        onset = l.code;
                        break;
                    }
                // A voice that starts the word with another sound says another word.
                if (onset != w.code) return;
                const Prepared p = prepareUtterance(e, sp.pcm, labels, male, Cut::WordDetection);
                if (!p.ok) return;
                Measured& m = out[size_t(i)];
                m.ok = true;
                // When the feature function returns no value, the word also counts as skipped.
                if (w.cls < 2)
                    m.shCh = shChFeatures(p);
                else
                    m.ffth = ffthLevels(e, p);
            } catch (const std::exception&) {
            }
        });
        // Results are gathered serially in index order, so the feature lists come out in the same
        // order for every --jobs value.
        for (int i = 0; i < n; ++i) {
            const Measured& m = out[size_t(i)];
            const int cls = words[size_t(i) % words.size()].cls;
            ++said;
            if (m.shCh) (cls == 0 ? sh : ch).push_back(*m.shCh);
            else if (m.ffth) (cls == 2 ? f : th).push_back(*m.ffth);
            else ++skipped;
        }
        if (log) log(std::string("  minimal-pair words measured, ") + (male ? "male" : "female"));
    }
    const PairFiles pf = fitPairFiles(sh, ch, f, th);
    const std::string shared = root + "datafiles_dat/";
    // The files go to root's shared folder, replacing those the engines above were loaded from.
    writeRow(shared + "shChDiscr_MeanVec.dat", pf.shChMean);
    writeRow(shared + "shChDiscr_VarVec.dat", pf.shChVar);
    writeRow(shared + "shChDiscr_k.dat", pf.shChK);
    writeTable(shared + "ffth_mean.dat", pf.ffthMean);
    writeTable(shared + "ffth_var.dat", pf.ffthVar);
    writeTable(shared + "ffth_k.dat", pf.ffthK);
    writeRow(shared + "ffthall_mean.dat", pf.ffthallMean);
    writeRow(shared + "ffthall_var.dat", pf.ffthallVar);
    writeRow(shared + "ffthall_k.dat", pf.ffthallK);
    char buf[400];
    // The percentages come from the training words themselves, and the "said" count includes every
    // voice-and-word combination, measured or not.
    std::snprintf(buf, sizeof buf,
                  "| test | words (first / second) | heard right, training words |\n"
                  "|---|---|---|\n"
                  "| ship or chip | %zu / %zu | %.1f %% |\n"
                  "| fin or thin | %zu / %zu | %.1f %% |\n"
                  "\n%d words said, %d not measured (another onset, no detected word or no "
                  "unvoiced onset)\n",
                  sh.size(), ch.size(), 100.0 * pf.shChRight, f.size(), th.size(),
                  100.0 * pf.ffthRight, said, skipped);
    return buf;
}

}  // namespace varnolt::trainer
