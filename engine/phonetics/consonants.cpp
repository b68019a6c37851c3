// Consonant classification.
//
// Only consonants with a dependable acoustic cue are judged here; the thresholds and bonuses
// below are tuned together with the trained average spectra and discriminants, so they are kept
// exactly as they are.
#include "rounding.h"
#include "consonants.h"

#include <algorithm>
#include <cmath>

#include "classifier.h"
#include "engine.h"
#include "errors.h"

namespace lumerise {

namespace {


int listIndex(const int* list, int count, int code) {
    for (int i = 0; i < count; ++i)
        if (list[i] == code) return i;
    return -1;
}

// Rows [first, first + count) of m; the container copy raises when they run past the frames.
Mat segmentRows(const Mat& m, int first, int count, int cols) {
    Mat out(count, cols);
    copyMat(m, first, 0, out);
    return out;
}

Vec segmentValues(const Vec& v, int first, int count) {
    Vec out(count);
    copySub(v, first, out);
    return out;
}

// other / own measures how clearly the wrong class won; equal distances give 1.
double distanceRatio(double other, double own) {
    if (own > 0.0) return other / own;
    return other > 0.0 ? HUGE_VAL : 1.0;
}

double rmsToColumn(const Mat& seg, int t, const Mat& table, int c) {
    double s = 0.0;
    for (int l = 0; l < seg.ncols; ++l) {
        const double d = seg[t][l] - table[l][c];
        s += d * d;
    }
    return seg.ncols > 0 ? std::sqrt(s / seg.ncols) : 0.0;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Accepted near-equivalents

ConsonantEquivalents consonantEquivalents(int c) {
    // Variants the learner cannot be expected to control (aspiration, voicing of a fricative
    // released at the word end, an n for ng) count as the expected sound.
    static const ConsonantEquivalents kTable[34] = {
        {{-1, -21}, 0},  {{-2, 0}, 0},    {{-3, -23}, 0},  {{-4, 0}, 0},    // 1-4
        {{-5, -25}, 0},  {{-6, 0}, 0},    {{-7, 0}, 0},    {{-8, 0}, 0},    // 5-8
        {{-9, 0}, 0},    {{-8, 0}, 0},    {{-9, 0}, 0},    {{-9, 0}, 0},    // 9-12
        {{-13, -18}, 0}, {{-14, 0}, -19}, {{-15, 0}, 0},   {{-16, 0}, 0},   // 13-16
        {{-17, 0}, 0},   {{-18, -13}, 0}, {{-19, -14}, 0}, {{-20, 0}, 0},   // 17-20
        {{-21, -1}, 0},  {{-22, 0}, -24}, {{-23, -3}, 0},  {{-24, 0}, -22}, // 21-24
        {{-25, -5}, 0},  {{-24, 0}, -22}, {{-27, 0}, 0},   {{-28, -27}, 0}, // 25-28
        {{-29, 0}, 0},   {{-30, -29}, 0}, {{-29, -15}, 0}, {{-32, -15}, 0}, // 29-32
        {{-33, -16}, 0}, {{-34, 0}, 0},                                     // 33-34
    };
    if (c < 1 || c > 34) return {{0, 0}, 0};
    return kTable[c - 1];
}

bool acceptedAsExpected(int c, int h) {
    if (h == 0) return false;
    const ConsonantEquivalents e = consonantEquivalents(c);
    return h == e.accepted[0] || h == e.accepted[1];
}

// ---------------------------------------------------------------------------------------------
// Frication classes

void avgClas(const LumeriseEngine& engine, const Mat& segment, int expectedClass, int& best,
             double& own, double& other) {
    const Mat& table = engine.models.avgFreqsArrayFrict;
    if (table.nrows != segment.ncols || table.ncols < kClasUVCount)
        raise("Loaded data 'avgFreqsArray' incorrect size in avgClas()");
    if (expectedClass < 0 || expectedClass >= kClasUVCount)
        raise("expected class out of range in avgClas()");

    double dist[kClasUVCount];
    for (int c = 0; c < kClasUVCount; ++c) {
        double s = 0.0;
        for (int t = 0; t < segment.nrows; ++t) s += rmsToColumn(segment, t, table, c);
        dist[c] = segment.nrows > 0 ? s / segment.nrows : 0.0;
    }
    int b = 0;
    for (int c = 1; c < kClasUVCount; ++c)
        if (dist[c] < dist[b]) b = c;
    best = b + 1;
    own = dist[expectedClass];
    other = HUGE_VAL;
    for (int c = 0; c < kClasUVCount; ++c)
        if (c != expectedClass) other = std::min(other, dist[c]);
}

// ---------------------------------------------------------------------------------------------
// Voiced consonants

void VClas(const LumeriseEngine& engine, const IVec& bounds, const IVec& phonSymExpand,
           const Mat& melFrames, const Mat& distances, const Vec& voicing, const Vec& loudness,
           const ConsonantLesson& lesson, IVec& consClasPhon, Vec& consClasScore) {
    IVec sounds(kVClasCount);
    for (int k = 0; k < kVClasCount; ++k) sounds[k] = 10 - kVClasCodes[k];
    const int highestSound = *std::max_element(sounds.begin(), sounds.end());

    const int states = std::min(phonSymExpand.n, bounds.n);
    for (int p = 0; p < states; ++p) {
        const int w = listIndex(kVClasCodes, kVClasCount, phonSymExpand[p]);
        if (w < 0) continue;
        const int s = p == 0 ? 1 : bounds[p - 1];
        const int e = std::max({bounds[p], s + 1, 5});
        const int L = e - s;
        const Mat dist = segmentRows(distances, s - 1, L, highestSound);

        double d[kVClasCount];
        for (int k = 0; k < kVClasCount; ++k) {
            double sq = 0.0;
            for (int t = 0; t < L; ++t) {
                const double x = dist[t][sounds[k] - 1];
                sq += x * x;
            }
            d[k] = std::sqrt(sq / L);
        }
        const double own = d[w];
        double other = HUGE_VAL;
        for (int k = 0; k < kVClasCount; ++k)
            if (k != w) other = std::min(other, d[k]);

        // The expected class, and in a minimal-pair lesson the contrasted one, are given the
        // benefit of the doubt.
        d[w] *= 0.9;
        if (lesson.isPair && lesson.contrastPos == p + 1) {
            const int c = listIndex(kVClasCodes, kVClasCount, lesson.contrastCode);
            if (c >= 0) d[c] *= 0.9;
        }
        int best = 0;
        for (int k = 1; k < kVClasCount; ++k)
            if (d[k] < d[best]) best = k;

        const int expected = kVClasCodes[w];
        if (best == w) {
            consClasPhon[p] = expected;
            consClasScore[p] = 100.0;
            continue;
        }

        // A near miss on the spectra alone is referred to the classifier over the same frames.
        const Mat frames = segmentRows(melFrames, s - 1, L, melFrames.ncols);
        const Vec segVoicing = segmentValues(voicing, s - 1, L);
        const Vec segLoudness = segmentValues(loudness, s - 1, L);
        int overall = 0;
        IVec choose(L);
        IMat chooseMat(L, kVClasCount);
        voicedMelClasAll(frames, sounds, segVoicing, engine.models.allDiscMean,
                         engine.models.allDiscVar, engine.models.allDiscK, true, segLoudness,
                         overall, choose, chooseMat);
        if (overall == sounds[w]) {
            consClasPhon[p] = expected;
            consClasScore[p] = 100.0;
        } else {
            consClasPhon[p] = kVClasCodes[best];
            consClasScore[p] = std::min(100.0, (distanceRatio(other, own) * 2.5 - 1.6) * 100.0);
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Voiceless fricatives

void clasUV(const LumeriseEngine& engine, const IVec& bounds, const IVec& phonSymExpand,
            const Mat& correctedFrames, const Mat& wideFrames, const Vec& voicing,
            const ConsonantLesson& lesson, IVec& consClasPhon, Vec& consClasScore) {
    IVec classes(kClasUVCount);
    for (int k = 0; k < kClasUVCount; ++k) classes[k] = k + 1;
    const Vec noLoudness;

    const int states = std::min(phonSymExpand.n, bounds.n);
    for (int p = 0; p < states; ++p) {
        const int w = listIndex(kClasUVCodes, kClasUVCount, phonSymExpand[p]);
        if (w < 0) continue;

        // A word-initial fricative is judged on its first two thirds, any other on its last two
        // thirds: the part away from the word edge is the one that may blend with silence.
        const double b0 = p == 0 ? 1.0 : bounds[p - 1];
        const double b1 = bounds[p];
        const double f0 = p == 0 ? 0.0 : 1.0 / 3.0;
        const double f1 = p == 0 ? 2.0 / 3.0 : 1.0;
        const int start = roundHalfUp((1.0 - f0) * b0 + f0 * b1);
        const int end = std::max({roundHalfUp((1.0 - f1) * b0 + f1 * b1), start + 1, 5});
        const int L = end - start;

        Mat seg = segmentRows(correctedFrames, start - 1, L, correctedFrames.ncols);
        removeRowMeans(seg);
        int a = 0;
        double own = 0.0, other = 0.0;
        avgClas(engine, seg, w, a, own, other);

        const Vec segVoicing = segmentValues(voicing, start - 1, L);
        int v = 0;
        IVec choose(L);
        IMat chooseMat(L, kClasUVCount);
        voicedMelClasAll(seg, classes, segVoicing, engine.models.frictMean,
                         engine.models.frictVar, engine.models.frictK, false, noLoudness, v,
                         choose, chooseMat);
        if (v < 1 || v > kClasUVCount) v = a;

        // A spectrum that keeps rising to a high peak is an s whatever the other tests say.
        const Mat wide = segmentRows(wideFrames, start - 1, L, wideFrames.ncols);
        Vec m(wide.ncols);
        meanCols(wide, m);
        const int i = argMax(m);
        const double rise = lesson.isPair ? -2.5 : -1.5;
        if (i > 24 && m[i - 10] - m[i] < rise) a = v = 1;

        // In a minimal-pair lesson the spectra alone decide.
        if (lesson.isPair) v = a;

        const int expected = kClasUVCodes[w];
        if (expected == kClasUVCodes[a - 1] || expected == kClasUVCodes[v - 1]) {
            consClasPhon[p] = expected;
            consClasScore[p] = 100.0;
        } else {
            consClasPhon[p] = kClasUVCodes[v - 1];
            consClasScore[p] = std::min(60.0, (distanceRatio(other, own) * 2.5 - 1.75) * 100.0);
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Both checks

void clasConsonant(const LumeriseEngine& engine, const IVec& bounds, IVec& phonSymExpand,
                   const Mat& melFrames, const Mat& correctedFrames, const Mat& wideFrames,
                   const Mat& distances, const Vec& voicing, const ConsonantLesson& lesson,
                   const Vec& loudness, IVec& consClasPhon, Vec& consClasScore) {
    // Sounds without a check of their own are judged as the nearest checked class.
    for (int& c : phonSymExpand) {
        if (c == -26) c = -24;
        else if (c == -31) c = -15;
        else if (c == -19) c = -14;
    }
    const int n = phonSymExpand.n;
    if (n <= 1) trace("numPhons in clasConsonant <=1. Unpredictable results???");
    if (consClasPhon.n != n) {
        trace("consClasPhon wrong size in clasConsonant().: Resizing...");
        consClasPhon.resize(n);
    }
    if (consClasScore.n != n) {
        trace("consClasScore wrong size in clasConsonant().: Resizing...");
        consClasScore.resize(n);
    }
    consClasPhon.fill(0);
    consClasScore.fill(0.0);

    // The first frames of a recording carry the onset transient; no segment starts before them.
    IVec b = bounds;
    if (b.n > 0) b[0] = std::max(b[0], 2);

    VClas(engine, b, phonSymExpand, melFrames, distances, voicing, loudness, lesson, consClasPhon,
          consClasScore);
    clasUV(engine, b, phonSymExpand, correctedFrames, wideFrames, voicing, lesson, consClasPhon,
           consClasScore);
}

// ---------------------------------------------------------------------------------------------
// Context templates

void contextTemplateScore(const LumeriseEngine& engine, const IVec& phonSymExpand,
                          const IVec& bounds, const Mat& melFrames, IVec& scores) {
    constexpr int kValues = 40, kLeftRow = 4, kRightRow = 44, kRows = 84, kEdgeKey = 2;
    const Mat& ba = engine.models.baVect;
    if (ba.ncols > 0 && ba.nrows < kRows) raise("BAVect incorrect size in contextTemplateScore()");

    const int n = phonSymExpand.n;
    scores = IVec(n, 0);
    // The neighbours' choices carry over to the next state when it finds no template of its own.
    int leftCand = -1, rightCand = -1;
    double leftWeight = 0.0, rightWeight = 0.0;
    Vec tmpl(kValues);

    const int states = std::min(n, bounds.n);
    for (int p = 0; p < states; ++p) {
        const int code = phonSymExpand[p];
        if (code < -34) continue;
        const double current = code + 37;
        const double left = p == 0 ? kEdgeKey : phonSymExpand[p - 1] + 37;
        const double right = p + 1 < n ? phonSymExpand[p + 1] + 37 : kEdgeKey;
        for (int c = 0; c < ba.ncols; ++c) {
            if (ba[0][c] != current) continue;
            if (ba[1][c] == left) {
                leftCand = c;
                leftWeight = ba[2][c];
            }
            if (ba[1][c] == right) {
                rightCand = c;
                rightWeight = ba[3][c];
            }
        }

        // A side whose template is not trusted is left out (with neither trusted, the right one
        // is used).
        bool useLeft = true, useRight = true;
        if (rightWeight == 0.0) useRight = false;
        if (leftWeight == 0.0) {
            useLeft = false;
            useRight = true;
        }
        if ((useLeft && leftCand < 0) || (useRight && rightCand < 0)) continue;
        for (int l = 0; l < kValues; ++l) {
            if (useLeft && useRight)
                tmpl[l] = 0.5 * (ba[kLeftRow + l][leftCand] + ba[kRightRow + l][rightCand]);
            else if (useLeft)
                tmpl[l] = ba[kLeftRow + l][leftCand];
            else
                tmpl[l] = ba[kRightRow + l][rightCand];
        }

        // The last boundary can lie past the final mel frame (the segmentation counts to the
        // end of the utterance): score the frames that exist rather than read past them.
        const int s = p == 0 ? 1 : bounds[p - 1];
        const int e = std::min(bounds[p], melFrames.nrows);
        if (e <= s) continue;
        const Mat frames = segmentRows(melFrames, s, e - s, kValues);
        double sse = 0.0;
        for (int t = 0; t < frames.nrows; ++t)
            for (int l = 0; l < kValues; ++l) {
                const double d = frames[t][l] - tmpl[l];
                sse += d * d;
            }
        const double score = 100.0 - sse / (double(e - s) * kValues) * 10.0;
        scores[p] = std::isnan(score) ? 0 : int(std::clamp(score, 0.0, 100.0));
    }
}

// ---------------------------------------------------------------------------------------------
// Verdict per phoneme

void consonantVerdict(const IVec& codes, const IVec& phonemeMap, const IVec& consClasPhon,
                      const Vec& consClasScore, IVec& heard, Vec& scores) {
    const int P = codes.n;
    if (heard.n != P) {
        const int old = heard.n;
        heard.resize(P);
        for (int i = old; i < P; ++i) heard[i] = codes[i];
    }
    if (scores.n != P) {
        const int old = scores.n;
        scores.resize(P);
        for (int i = old; i < P; ++i) scores[i] = 100.0;
    }
    for (int i = 0; i < P; ++i) {
        const int pos = i < phonemeMap.n ? phonemeMap[i] : 0;
        const int h = pos >= 1 && pos <= consClasPhon.n ? consClasPhon[pos - 1] : 0;
        scores[i] = pos >= 1 && pos <= consClasScore.n ? consClasScore[pos - 1] : 0.0;
        const int c = -codes[i];
        if (c >= 1 && c <= 34) heard[i] = acceptedAsExpected(c, h) ? codes[i] : h;
    }
}

// ---------------------------------------------------------------------------------------------
// Classifier support

Vec consonantSupport(const IVec& codes, const IVec& stateCodes, const IVec& phonemeMap,
                     const IVec& bounds, const IMat& ranking) {
    const int P = codes.n;
    Vec out(P, -1.0);
    const int states = std::min(stateCodes.n, bounds.n);
    for (int i = 0; i < P && i < phonemeMap.n; ++i) {
        if (codes[i] >= 0 || phonemeMap[i] < 1) continue;
        // The phoneme's states run up to the next phoneme's first state.
        int last = states;
        for (int j = i + 1; j < phonemeMap.n; ++j)
            if (phonemeMap[j] >= 1) {
                last = std::min(last, phonemeMap[j] - 1);
                break;
            }
        int frames = 0, supported = 0;
        for (int p = phonemeMap[i] - 1; p < last; ++p) {
            const int code = stateCodes[p];
            if (code >= 0 || code <= -35) continue;
            const int s = std::max(p == 0 ? 0 : bounds[p - 1], 0);
            const int e = std::min(bounds[p], ranking.nrows);
            for (int f = s; f < e; ++f) {
                const int* row = ranking[f];
                bool ranked = false, top = false;
                for (int k = 0; k < ranking.ncols; ++k)
                    if (row[k] == code) {
                        ranked = true;
                        top = k < kSupportTop;
                        break;
                    }
                if (!ranked) continue;
                ++frames;
                if (top) ++supported;
            }
        }
        if (frames > 0) out[i] = double(supported) / frames;
    }
    return out;
}

double supportScore(double share) {
    const double e = std::clamp(share, 0.0, 1.0);
    if (e < kSupportPass) return 20.0 + 40.0 * e / kSupportPass;
    return 60.0 + 40.0 * (e - kSupportPass) / (1.0 - kSupportPass);
}

}  // namespace lumerise
