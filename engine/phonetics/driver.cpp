#include "rounding.h"
#include "driver.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "classifier.h"
#include "consonants.h"
#include "datafiles.h"
#include "engine.h"
#include "errors.h"
#include "formants.h"
#include "frontend.h"
#include "minpairs.h"
#include "numerics.h"
#include "segmentation.h"
#include "stopvoicing.h"
#include "voicing.h"

namespace lumerise {

namespace {


bool inList(int c, std::initializer_list<int> list) {
    return std::find(list.begin(), list.end(), c) != list.end();
}

// Vowel tables of the teacher voices (F1, F2 in Hz); row r is vowel code r + 1.
struct VowelTable {
    int rows;
    int f[11][2];
};
const VowelTable kVowelTables[kVoiceCount] = {
    {10, {{392, 2154}, {453, 1879}, {510, 1833}, {721, 1812}, {570, 1315}, {747, 1278}, {416, 741},
          {448, 1269}, {315, 1362}, {459, 1176}}},
    {10, {{389, 2529}, {551, 2034}, {670, 2056}, {838, 1923}, {784, 1527}, {871, 1150}, {514, 886},
          {558, 1541}, {431, 1759}, {619, 1579}}},
    {11, {{460, 2024}, {516, 1871}, {634, 1782}, {776, 1600}, {731, 1351}, {699, 1118}, {587, 1080},
          {503, 851}, {602, 1404}, {473, 1626}, {664, 1483}}},
    {11, {{490, 2535}, {489, 2259}, {650, 2076}, {881, 1785}, {821, 1421}, {751, 1234}, {615, 1002},
          {492, 860}, {513, 1440}, {466, 2023}, {652, 1623}}},
    {11, {{411, 2104}, {470, 1948}, {498, 1811}, {596, 1932}, {701, 1556}, {794, 1452}, {612, 1097},
          {455, 798}, {452, 954}, {464, 1673}, {455, 1742}}},
    {11, {{457, 2577}, {500, 2500}, {523, 2476}, {799, 2197}, {972, 1544}, {936, 1270}, {815, 1062},
          {487, 851}, {461, 996}, {514, 1922}, {603, 1882}}},
    {11, {{448, 1885}, {509, 1556}, {414, 2005}, {530, 1809}, {711, 1278}, {724, 1288}, {589, 1022},
          {460, 870}, {548, 1172}, {464, 1673}, {455, 1742}}},
    {11, {{477, 2469}, {611, 2153}, {469, 2510}, {688, 2253}, {850, 1594}, {899, 1519}, {730, 1138},
          {494, 921}, {630, 1457}, {514, 1922}, {603, 1882}}},
    // The two voices with five vowels: only the first five rows are searched.
    {5, {{687, 1278}, {488, 1637}, {390, 2014}, {518, 886}, {405, 1201}}},
    {5, {{950, 1400}, {565, 2273}, {350, 2600}, {553, 850}, {546, 1277}}},
};

// Never judged: score 100, weight 0, heard as expected.
bool neverJudged(int c) {
    return (c >= -6 && c <= -1) ||
           inList(c, {-20, -21, -23, -25, -32, -33, -34, -35, -100});
}

// Prepends value to v.
template <class T>
void prepend(BasicVec<T>& v, T value) {
    BasicVec<T> out(v.n + 1);
    out[0] = value;
    for (int i = 0; i < v.n; ++i) out[i + 1] = v[i];
    v = std::move(out);
}

// 2 x (n - 1) matrix of consecutive pairs (start, end).
IMat pairsOf(const IVec& b) {
    IMat m(2, b.n - 1);
    for (int i = 0; i + 1 < b.n; ++i) {
        m[0][i] = b[i];
        m[1][i] = b[i + 1];
    }
    return m;
}

// Every nonzero formant pair of the partner voice moved towards the engine's voice.
void rescaleFormants(bool partnerMale, IMat3D& f) {
    if (f.d1 < 2) return;
    for (int t = 0; t < f.d2; ++t)
        for (int v = 0; v < f.d3; ++v) rescalePartnerFormants(partnerMale, f[0][t][v], f[1][t][v]);
}

// The teacher's track of vowel column v: the first count points, 2 rows.
Mat teacherTrack(const WordPhonemes& w, int v) {
    int n = v < w.formantCounts.n ? w.formantCounts[v] : 0;
    if (w.formants.d1 < 2 || v >= w.formants.d3) n = 0;
    n = std::min(n, w.formants.d2);
    Mat t(2, n);
    for (int k = 0; k < n; ++k) {
        t[0][k] = w.formants[0][k][v];
        t[1][k] = w.formants[1][k][v];
    }
    return t;
}

// The track stretched to n points by linear interpolation.
Mat stretchTrack(const Mat& m, int n) {
    if (m.ncols == n) return m;
    Vec pos(n);
    for (int k = 0; k < n; ++k) pos[k] = 1.0 + k * double(m.ncols - 1) / double(n - 1);
    Mat out(m.nrows, n);
    interpl(m, pos, out);
    return out;
}

double rowMedianRounded(const Mat& m, int r) {
    IVec v(m.ncols);
    for (int k = 0; k < m.ncols; ++k) v[k] = roundHalfUp(m[r][k]);
    return median(v);
}

// The diagnostic vowel files fill the data folder on every analysis; they are wanted only
// while the tracker is being examined.
bool diagnosticsWanted() { return std::getenv("LUMERISE_DIAGNOSTICS") != nullptr; }

// Voicing of the nearest spectrogram frame for every mel frame (the first of equally near).
void voicingPerMelFrame(const Vec& specVoicing, int melFrames, double fs2, Vec& out) {
    out = Vec(melFrames, 0.0);
    if (specVoicing.n == 0) return;
    auto specTime = [&](int j) { return (1.0 + 128.0 * j) * 1000.0 / fs2; };
    int j = 0;
    for (int i = 0; i < melFrames; ++i) {
        const double t = 12.5 + 10.0 * (i + 1);
        while (j + 1 < specVoicing.n && std::fabs(specTime(j + 1) - t) < std::fabs(specTime(j) - t))
            ++j;
        out[i] = specVoicing[j];
    }
}

}  // namespace

// ---------------------------------------------------------------------------------------------

void rescalePartnerFormants(bool partnerMale, int& f1, int& f2) {
    if (f1 == 0 && f2 == 0) return;
    const double s1 = partnerMale ? 1.2 : 0.8333333333333334;
    const double s2 = partnerMale ? 1.4 : 0.7142857142857143;
    f1 = static_cast<int>((f1 - 460) * s1 + 460);
    f2 = static_cast<int>((f2 - 950) * s2 + 950);
}

void setLessonKind(PairLesson& lesson) {
    struct Kind {
        int lessonNum, first, second, kind;
    };
    static const Kind kinds[] = {
        {-99, -27, -29, 1}, {-98, -15, -14, 1}, {-97, -24, -22, 1}, {-96, -29, -24, 1},
        {-95, -13, -7, 2},  {-94, -9, -7, 2},   {-93, -13, -17, 2},
    };
    lesson.lessonKind = 0;
    lesson.contrastCode = 0;
    lesson.contrastPos = 0;
    for (const Kind& k : kinds) {
        if (k.lessonNum != lesson.lessonNum) continue;
        lesson.lessonKind = k.kind;
        lesson.contrastCode = lesson.PlaceInPair == 0 ? k.first : k.second;
        lesson.contrastPos = lesson.pairArg + 1;
    }
}

void earLoudnessCurve(const LumeriseEngine& engine, const Vec& signal, Vec& loudness) {
    const Models& m = engine.models;
    const int n = signal.n;
    const double mean = n > 0 ? sum(signal) / n : 0.0;
    const int g = static_cast<int>(std::floor(0.01 * engine.sampleRate));
    const int count = g > 0 ? n / g : 0;
    std::vector<long double> energies(std::size_t(count), 0.0L);
    if (m.earYB.n == m.earYA.n && m.earBB.n == m.earBA.n && m.earYB.n >= 1 && m.earBB.n >= 1 &&
        m.earYB.n < n && m.earBB.n < n) {
        // Both ear filters in one pass, without holding the filtered signals.
        cascadeEnergies(m.earYB, m.earYA, m.earBB, m.earBA, signal.data, n, mean, g, count,
                        energies.data(), nullptr);
    } else {
        // Filters that do not fit take the general path, which reports them.
        Vec x(signal);
        for (double& v : x) v -= mean;
        Vec y1(x.n), y2(x.n);
        filter(m.earYB, m.earYA, x, y1);
        filter(m.earBB, m.earBA, y1, y2);
        for (int k = 0; k < count; ++k)
            for (int i = 0; i < g; ++i) {
                const double v = y2[k * g + i];
                energies[std::size_t(k)] += static_cast<long double>(v) * v;
            }
    }
    Vec rms(count);
    for (int k = 0; k < count; ++k) {
        // A frame of digital silence would give minus infinity and poison every later sum.
        rms[k] = std::max(std::sqrt(static_cast<double>(energies[std::size_t(k)] / g)), 1e-10);
    }
    loudness = Vec(count);
    if (count == 0) return;
    Vec sorted(rms);
    const double ref = 20.0 * std::log10(select(static_cast<int>(std::floor(0.95 * count)), sorted));
    for (int k = 0; k < count; ++k) loudness[k] = 20.0 * std::log10(rms[k]) - ref;
}

void loadWordPhonemes(const LumeriseEngine& engine, const PairLesson& lesson,
                      const std::string& wordKey, WordPhonemes& out) {
    const int own = engine.voiceIndex;
    const int partner = partnerVoice(own);
    IMat phon;
    out.phonemesFromPartner = false;
    if (loadIntMatrix(engine.wordFolder(own), wordKey, "phoneme", phon) == -1) {
        out.phonemesFromPartner = true;
        if (loadIntMatrix(engine.wordFolder(partner), wordKey, "phoneme", phon) == -1)
            raise("No data, or data incorrect format in : " +
                  dataFileName(engine.wordFolder(own), wordKey, "phoneme"));
    }
    if (phon.nrows < 2 || phon.ncols < 2)
        raise("No data, or data incorrect format in : " +
              dataFileName(engine.wordFolder(out.phonemesFromPartner ? partner : own), wordKey,
                           "phoneme"));

    int n = phon.ncols;
    if (phon[0][n - 1] == -100) --n;
    std::vector<int> codes(phon[0], phon[0] + n);
    std::vector<int> ms(phon[1], phon[1] + phon.ncols);
    if (lesson.isPair && lesson.lessonNum == 4 && lesson.PlaceInPair == 0) {
        // "And" is judged against "hand": the missing /h/ leads the word.
        codes.insert(codes.begin(), -17);
        ms.insert(ms.begin(), 0);
    }
    out.codes = IVec(codes.data(), int(codes.size()));
    const IVec bounds(ms.data(), int(ms.size()));
    const double last = bounds[bounds.n - 1];
    out.relBounds = Vec(bounds.n);
    for (int i = 0; i < bounds.n; ++i) out.relBounds[i] = bounds[i] / last;
    // One pair of boundaries per phoneme, the end marker's column left out.
    IVec used(out.codes.n + 1);
    for (int i = 0; i < used.n; ++i) used[i] = i < bounds.n ? bounds[i] : bounds[bounds.n - 1];
    out.expBnd = pairsOf(used);

    out.formants = IMat3D();
    out.formantsFromPartner = false;
    if (load3DInt(engine.wordFolder(own), wordKey, "formants", 2, out.formants) == -1) {
        if (load3DInt(engine.wordFolder(partner), wordKey, "formants", 2, out.formants) == 1) {
            out.formantsFromPartner = true;
            rescaleFormants(partner % 2 == 0, out.formants);
        } else {
            out.formants = IMat3D();
        }
    }
    const int vowels = out.formants.d1 >= 2 ? out.formants.d3 : 0;
    out.formantCounts = IVec(vowels, 0);
    for (int v = 0; v < vowels; ++v)
        for (int t = 0; t < out.formants.d2; ++t)
            if (out.formants[0][t][v] != 0 || out.formants[1][t][v] != 0) ++out.formantCounts[v];
}

double vowelFormantScore(const Mat& learner, const Mat& teacher) {
    if (learner.ncols < 2 || teacher.ncols < 2 || learner.nrows < 2 || teacher.nrows < 2)
        return 20.0;
    const int n = std::max(learner.ncols, teacher.ncols);
    const Mat L = stretchTrack(learner, n);
    const Mat T = stretchTrack(teacher, n);
    const int w = roundHalfUp(n / 3.0);
    double total = 0.0;
    for (int k = 0; k < n; ++k) {
        double dmin = 1e20;
        for (int j = std::max(0, k - w); j <= std::min(k + w, n - 1); ++j) {
            const double d1 = T[0][k] - L[0][j], d2 = T[1][k] - L[1][j];
            dmin = std::min(dmin, std::sqrt(d2 * d2 + 4.0 * d1 * d1));
        }
        total += std::max(0.0, (dmin - 50.0) * 0.22);
    }
    return std::clamp(110.0 - total / n, 0.0, 100.0);
}

int vowelHeardFromTrack(int voiceIndex, const Mat& learnerTrack, int currentHeard) {
    const VowelTable& t = kVowelTables[voiceIndex >= 0 && voiceIndex < kVoiceCount ? voiceIndex : 0];
    double q = 0.0, r = 0.0;
    if (learnerTrack.nrows >= 2) {
        q = rowMedianRounded(learnerTrack, 0);
        r = rowMedianRounded(learnerTrack, 1);
    }
    int best = 0;
    double bestD = 0.0;
    for (int k = 0; k < t.rows; ++k) {
        const double d = std::fabs(t.f[k][1] - r) + 2.0 * std::fabs(t.f[k][0] - q);
        if (k == 0 || d < bestD) {
            best = k;
            bestD = d;
        }
    }
    if (voiceIndex == 8 || voiceIndex == 9)
        return currentHeard % 2 == 0 ? 2 * best + 2 : 2 * best + 1;
    return best + 1;
}

void mergeStates(const IVec& vPhonBnds, const IVec& insertedFlags, int onsetCode,
                 IVec& consClasPhon, Vec& consClasScore, IVec& phonemeMap, IVec& bounds) {
    std::vector<int> kept;
    for (int j = 0; j < vPhonBnds.n; ++j) {
        // The boundary before an inserted state belongs inside its phoneme.
        const bool nextInserted = j + 1 < vPhonBnds.n && j + 1 < insertedFlags.n &&
                                  insertedFlags[j + 1] != 0;
        if (!nextInserted) kept.push_back(vPhonBnds[j]);
    }
    if (onsetCode != 0) {
        kept.insert(kept.begin(), 1);
        prepend(consClasPhon, onsetCode);
        prepend(consClasScore, 100.0);
        for (int& m : phonemeMap) m += 1;
    }
    bounds = IVec(int(kept.size()) + 1);
    bounds[0] = 1;
    for (std::size_t i = 0; i < kept.size(); ++i) bounds[int(i) + 1] = kept[i] + 1;
}

void adjustScoreTime(IVec& heard, Vec& scores, const IVec& codes, const IVec& userMs,
                     const IMat& expBnd, const Vec& voicing, Vec& weights) {
    if (weights.n != scores.n) weights = Vec(scores.n);
    weights.fill(0.5);
    for (int i = 0; i < codes.n; ++i) {
        if (i + 1 >= userMs.n || i >= scores.n || i >= heard.n || i >= expBnd.ncols ||
            expBnd.nrows < 2)
            raise("phonemeBS too small in adjustScoreTime().");
        const int c = codes[i];
        const int De = expBnd[1][i] - expBnd[0][i];
        const int Dl = userMs[i + 1] - userMs[i];

        const bool voicedCode =
            (c >= 1 && c <= 20) || inList(c, {-15, -16, -22, -24, -26, -27, -29, -31});
        if (voicedCode && De >= 61) {
            const int k = std::max(1, roundHalfUp(0.1 * userMs[i]));
            const int e = roundHalfUp(0.1 * userMs[i + 1]);
            // Only frames that exist are counted; no frame at all leaves the score alone.
            const int lo = k - 1, hi = std::min(e - 1, voicing.n - 1);
            if (hi >= lo) {
                int voiced = 0;
                for (int f = lo; f <= hi; ++f)
                    if (voicing[f] < 0.0) ++voiced;
                const double frac = double(voiced) / double(hi - lo + 1);
                if (frac < 0.6) scores[i] *= frac + 0.4;
            }
        }
        const bool durationCode = (c >= 1 && c <= 20) ||
                                  inList(c, {-15, -16, -22, -24, -26, -9, -11, -13, -17, -18});
        if (durationCode && c < 0 && De > 60 && 3 * Dl < De) {
            const double r = 2.0 * Dl / De;
            scores[i] *= r * r;
        }

        if ((c <= -1 && c >= -9) || inList(c, {-11, -13, -17, -18, -21, -23, -25})) weights[i] = 0.7;
        if ((c >= 1 && c <= 10) || (c >= 12 && c <= 20)) weights[i] = 1.0;
        if (neverJudged(c)) {
            weights[i] = 0.0;
            scores[i] = 100.0;
            heard[i] = c;
        }
        if (c == 11 || c == 12 || (c > 0 && De < 60)) {
            scores[i] = 0.5 * scores[i] + 50.0;
            weights[i] = 0.5;
        }
    }
}

double pronunciationScore(const Vec& scores, const Vec& weights) {
    double sw = 0.0, s = 0.0;
    const int n = std::min(scores.n, weights.n);
    for (int i = 0; i < n; ++i) {
        sw += scores[i] * weights[i];
        s += weights[i];
    }
    // Nothing judged (every phoneme weighs 0): the plain mean stands in for the weighted one.
    double mean;
    if (s > 0.0) {
        mean = sw / s;
    } else {
        mean = 0.0;
        for (int i = 0; i < scores.n; ++i) mean += scores[i];
        mean = scores.n > 0 ? mean / scores.n : 100.0;
    }
    // The steep line puts every word whose mean lies below 60 at or under the floor of 20, so
    // a word with half its sounds right would score like one with none right; below the point
    // where the two meet, a gentle line from (20, 20) keeps those words in order.
    const double steep = 3.0 * (mean - 20.0) - 100.0;
    const double gentle = 20.0 + kLowScoreSlope * (mean - 20.0);
    return std::clamp(std::max(steep, gentle), 0.0, 100.0);
}

// ---------------------------------------------------------------------------------------------

bool sentenceSplit(const LumeriseEngine& engine, const Vec& word, const Vec& mel, int voicedStart,
                   int voicedEnd, const std::string& wordKey, const Vec& frameValues,
                   const IVec& frameLags, const Mat& costs, const IMat& lags, PairLesson& lesson,
                   AnalysisResult& result) {
    trace("Starting sentenceSplit...");
    const Models& models = engine.models;
    const double fs2 = engine.sampleRate / 2.0;

    // 1-3: half-rate signal, log spectrogram relative to the loudest frame, voicing per frame.
    Vec half;
    decimate2(word, false, half);
    Mat spect;
    getSpect(half, spect);
    Vec energy(spect.nrows);
    double emax = 0.0;
    for (int j = 0; j < spect.nrows; ++j) {
        long double acc = 0.0L;
        for (int k = 0; k < spect.ncols; ++k) acc += static_cast<long double>(spect[j][k]) * spect[j][k];
        energy[j] = spect.ncols > 0 ? std::sqrt(static_cast<double>(acc / spect.ncols)) : 0.0;
        emax = std::max(emax, energy[j]);
    }
    if (!(emax > 0.0)) raise("Silent utterance in sentenceSplit()");
    // Digital silence would give minus infinity, which turns into NaN in every later sum; a
    // floor 240 dB down keeps it finite without touching any level a recording can hold.
    auto logRel = [&](double v) { return std::log(std::max(v / emax, 1e-12)); };
    for (int j = 0; j < spect.nrows; ++j) {
        energy[j] = logRel(energy[j]);
        for (int k = 0; k < spect.ncols; ++k) spect[j][k] = logRel(spect[j][k]);
    }
    Vec specVoicing;
    getVoicingData(engine, half.n, spect, frameValues, frameLags, energy, specVoicing);

    // 4: the teacher's word and the lesson.
    WordPhonemes wp;
    loadWordPhonemes(engine, lesson, wordKey, wp);
    if (lesson.isPair) setLessonKind(lesson);
    const IVec& codes = wp.codes;
    const int P = codes.n;

    // 5-7: mel frames, voicing and loudness per mel frame.
    Vec melHalf;
    decimate2(mel, true, melHalf);
    Mat mel8, mel8corr, mel16, unused;
    melFilterBank(engine, melHalf, fs2, 8000.0, true, true, mel8, mel8corr);
    melFilterBank(engine, mel, engine.sampleRate, 16000.0, true, false, mel16, unused);
    const int F = mel8.nrows;
    if (F < 1) raise("Utterance too short for the mel analysis in sentenceSplit()");
    Vec voicing;
    voicingPerMelFrame(specVoicing, F, fs2, voicing);
    Vec loudVecEar;
    earLoudnessCurve(engine, mel, loudVecEar);
    Vec loudMel(F);
    {
        const int have = std::min(F, loudVecEar.n);
        double lo = 0.0;
        for (int i = 0; i < have; ++i) lo = i == 0 ? loudVecEar[i] : std::min(lo, loudVecEar[i]);
        // The ear curve counts whole 10-ms frames and may end a frame before the mel analysis;
        // the last value stands in for the missing ones.
        for (int i = 0; i < F; ++i) loudMel[i] = have > 0 ? loudVecEar[std::min(i, have - 1)] - lo : 0.0;
    }

    // 8: the sound classifier over the whole inventory.
    const IVec sounds(discSounds, kDiscSoundCount);
    int overall = 0;
    IVec soundChoose(F);
    IMat soundChooseMat(F, kDiscSoundCount);
    voicedMelClasAll(mel8, sounds, voicing, models.allDiscMean, models.allDiscVar,
                     models.allDiscK, true, loudMel, overall, soundChoose, soundChooseMat);

    // 9: states and their boundaries.
    PhonemeExpansion exp;
    expandPhonemeSequence(codes, models.formants, wp.formantCounts, wp.formants, exp);
    if (P <= 1) trace("numPhons in sentenceSplit <=1. Unpredictable results???");
    IVec vPhonBnds(exp.insertedFlags.n);
    Mat distances;
    IMat labels;
    viterbiMelPhonSplit(engine, exp.phonSymExpand, soundChooseMat, mel8, wp.relBounds,
                        exp.vowelChoiceMat, exp.insertedFlags, exp.onsetRemoved, vPhonBnds,
                        distances, labels);

    // 10-11: template scores and the consonant checks.
    IVec templScores;
    contextTemplateScore(engine, exp.phonSymExpand, vPhonBnds, mel8, templScores);
    // The consonant checks recode some states in place; the classifier ranks them as they are.
    const IVec stateCodes(exp.phonSymExpand);
    ConsonantLesson consLesson;
    consLesson.isPair = lesson.isPair;
    consLesson.contrastPos = lesson.contrastPos;
    consLesson.contrastCode = lesson.contrastCode;
    IVec consClasPhon(exp.phonSymExpand.n, 0);
    Vec consClasScore(exp.phonSymExpand.n, 0.0);
    clasConsonant(engine, vPhonBnds, exp.phonSymExpand, mel8, mel8corr, mel16, distances, voicing,
                  consLesson, loudVecEar, consClasPhon, consClasScore);

    // 12-13: phoneme boundaries, first as 1-based mel frames, then as half-rate samples.
    const int onset = exp.onsetRemoved && P > 0 ? codes[0] : 0;
    IVec phonemeMap(exp.phonemeMap);
    IVec b;
    mergeStates(vPhonBnds, exp.insertedFlags, onset, consClasPhon, consClasScore, phonemeMap, b);
    for (int& v : b) v = roundHalfUp(v * 10.0 * fs2 * 0.001);
    if (b.n != P + 1) raise("Phoneme boundaries do not match the phonemes in sentenceSplit()");

    // 14-16: consonant verdicts, the template scores standing in for unchecked states.
    Vec scores(P, 100.0);
    IVec heard(codes);
    const int shift = onset != 0 ? 1 : 0;
    for (int i = 0; i + 1 < exp.phonSymExpand.n && i < templScores.n; ++i)
        if (exp.phonSymExpand[i] < 0 && templScores[i] != 0 && i + shift < consClasScore.n)
            consClasScore[i + shift] = templScores[i];
    consonantVerdict(codes, phonemeMap, consClasPhon, consClasScore, heard, scores);
    // Outside a minimal-pair lesson (whose own tests decide the sound it is about) a consonant
    // scores by how well the classifier's ranking supports it against every other sound.
    if (!lesson.isPair) {
        const Vec support =
            consonantSupport(codes, stateCodes, exp.phonemeMap, vPhonBnds, soundChooseMat);
        for (int i = 0; i < P; ++i)
            if (support[i] >= 0.0) scores[i] = supportScore(support[i]);
    }

    // 17: vowel formants (and the pitch track), their scores and the heard vowels.
    MatArray tracks;
    IVec trackCounts;
    Vec pitch;
    trackVowelFormants(engine, word, half, codes, costs, lags, models.formants, b, tracks,
                       trackCounts, pitch);
    int vowelCount = 0;
    for (int i = 0; i < P; ++i)
        if (codes[i] > 0) ++vowelCount;
    MatArray userTracks(vowelCount), expTracks(vowelCount);
    const bool diagnostics = diagnosticsWanted();
    for (int i = 0, v = 0; i < P; ++i) {
        if (codes[i] <= 0) continue;
        const Mat teacher = teacherTrack(wp, v);
        const Mat learner = v < tracks.count() ? tracks[v] : Mat();
        scores[i] = vowelFormantScore(learner, teacher);
        if (diagnostics) {
            writeMatrixText(engine.dataRoot + "ExpVowel" + std::to_string(v + 1) + ".dat", teacher);
            writeMatrixText(engine.dataRoot + "UserVowel" + std::to_string(v + 1) + ".dat", learner);
        }
        userTracks[v] = learner;
        expTracks[v] = teacher;
        ++v;
    }
    for (int i = 0, v = 0; i < P; ++i) {
        if (codes[i] <= 0) continue;
        if (scores[i] < 50.0)
            heard[i] = vowelHeardFromTrack(engine.voiceIndex, userTracks[v], heard[i]);
        ++v;
    }

    // 18: learner bounds in ms.
    IVec ms(b.n);
    for (int i = 0; i < b.n; ++i) ms[i] = roundHalfUp(b[i] / fs2 * 1000.0);
    IMat expBnd = wp.expBnd;

    // 19: the minimal-pair test.
    Vec contrast;
    ContrastResult test;
    bool tested = false;
    if (lesson.isPair) {
        contrast = Vec(P, 0.0);
        int first = -1;
        for (int i = 0; i < P && first < 0; ++i)
            if (codes[i] >= 1) first = i;
        if (first < 0) raise("Can't find vowel in minimal Pair Lesson.");
        if (lesson.pairArg != 0)
            lesson.targetPos = lesson.pairArg + 1;
        else
            lesson.targetPos = (wordKey == "few" || wordKey == "view") ? 1 : first;
        lesson.lessonIndex = -1;
        if (lesson.lessonKind == 0) {
            const ContrastInput in{word,  mel,  voicedStart, voicedEnd,   b[first], b[first + 1],
                                   codes, b,    frameValues, loudVecEar,  mel8,     mel16};
            test = lessonContrast(engine, lesson, in);
            lesson.lessonIndex = test.lessonIndex;
            if (test.lessonIndex == -1) {
                lesson.targetPos = first + 1;
            } else {
                tested = true;
                if (lesson.targetPos == 0) {
                    // The word opens with its vowel: a leading slot carries the lesson result.
                    prepend(ms, 0);
                    IMat wider(2, expBnd.ncols + 1);
                    wider[0][0] = wider[1][0] = 1;
                    for (int r = 0; r < 2; ++r)
                        for (int c = 0; c < expBnd.ncols; ++c) wider[r][c + 1] = expBnd[r][c];
                    expBnd = std::move(wider);
                    prepend(scores, test.score);
                    prepend(contrast, test.bar);
                    prepend(heard, test.heardCode);
                }
            }
        }
    }

    // 20: timing and voicing checks, weights.
    Vec weights;
    adjustScoreTime(heard, scores, codes, ms, expBnd, voicing, weights);

    // The stops' voicing, and a vowel in a final stop's place, in a word outside a minimal-pair
    // lesson (a lesson's own test decides the sound it is about). A stop is judged like the
    // other consonants once measured.
    if (!lesson.isPair) {
        const StopFrames sf = stopFrames(half, frameValues);
        for (int i = 0; i < P; ++i) {
            if (!isStopCode(codes[i])) continue;
            if (i + 1 == P) {
                // A word-final stop is not judged for voicing, but a vowel where it should be
                // (a vowel added after it, or the word's last vowel running on where the stop
                // was left out) is no stop at all.
                const double ms = trailingVowelMs(sf, b[i], b[i + 1]);
                if (ms >= kTrailingVowelMs) {
                    scores[i] = kTrailingVowelScore;
                    weights[i] = kStopWeight;
                    heard[i] = kTrailingVowelHeard;
                }
                continue;
            }
            const bool before = i + 1 < P && voicedContinuant(codes[i + 1]);
            const StopMeasure m =
                measureStop(sf, b[i], b[i + 1], i + 2 < b.n ? b[i + 2] : b[i + 1], before);
            if (!m.valid) continue;
            scores[i] = stopVoicingScore(codes[i], m);
            weights[i] = kStopWeight;
            heard[i] = scores[i] < kStopPassMark ? voicingPartner(codes[i]) : codes[i];
        }
    }

    // 21: the lesson result.
    if (lesson.isPair) {
        const int t = lesson.targetPos;
        const bool needsTarget = (tested && t != 0) || lesson.lessonKind == 1 || lesson.lessonKind == 2;
        if (needsTarget && (t < 1 || t > scores.n))
            raise("Lesson target outside the word in sentenceSplit()");
        if (tested && t != 0) {
            scores[t - 1] = test.score;
            contrast[t - 1] = test.bar;
            heard[t - 1] = test.heardCode;
            weights[t - 1] = 1.0;
        }
        for (double& c : contrast) c *= 100.0;
        if (lesson.lessonKind == 2)
            contrast[t - 1] = lesson.PlaceInPair == 1 ? scores[t - 1] : 100.0 - scores[t - 1];
        else if (lesson.lessonKind == 1)
            contrast[t - 1] = lesson.PlaceInPair == 1 ? 100.0 : 0.0;
        for (double& c : contrast) c = std::clamp(c, 0.0, 100.0);
    }

    // 22-24: results.
    for (double& s : scores) s = std::clamp(s, 20.0, 100.0);
    const double total = pronunciationScore(scores, weights);

    result.phonScores = std::move(scores);
    result.heardPhon = std::move(heard);
    result.expBnd = std::move(expBnd);
    result.userBnd = pairsOf(ms);
    result.vowelTrackCount = vowelCount;
    result.userTracks = std::move(userTracks);
    result.expTracks = std::move(expTracks);
    result.userPitch = std::move(pitch);
    if (lesson.isPair) result.contrast = std::move(contrast);
    result.totalScore = total;
    return true;
}

}  // namespace lumerise
