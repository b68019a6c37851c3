// The pairwise sound classifier.
//
// Every pair of candidates has its own linear discriminant; a candidate's rank in a frame is the
// number of pairwise contests it wins. Acoustics alone confuse voiceless and voiced sounds and
// take loud frames for silence, so the voicing value may overrule the first and a loudness test
// pushes silence down. The same routine serves the whole-utterance run and every narrower check,
// so it makes no assumption about the candidate list beyond what it tests.
#include "classifier.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "errors.h"

namespace lumerise {

const int discSounds[kDiscSoundCount] = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12,
                                         13, 14, 15, 16, 17, 18, 19, 22, 23, 24, 25, 26,
                                         27, 28, 29, 32, 34, 36, 37, 39, 41, 45, 46};

namespace {

bool isVoiceless(int s) {
    switch (s) {
        case 11: case 13: case 15: case 17: case 19: case 23: case 27: case 45:
            return true;
        default:
            return false;
    }
}

bool isVoicedConsonant(int s) {
    switch (s) {
        case 22: case 25: case 32: case 34: case 37: case 39: case 41:
            return true;
        default:
            return false;
    }
}

constexpr int kSilence = 46;
// The ten vowels head the whole-utterance list; a voiceless sound is never confused with them.
constexpr int kVowelSlots = 10;
constexpr double kLoudFrameDb = 20.0;
constexpr double kSilencePenalty = 100.0;

// Weight of frame t of F: a rise towards the end plus a bump in the middle. A lone frame has no
// shape to follow and counts fully.
double frameWeight(int t, int frames) {
    if (frames == 1) return 1.0;
    return 0.7 * (t + 1) / frames +
           0.3 * std::cos((double(t) / (frames - 1) - 0.5) * 2.6179938779914944);
}

// Frames whose discriminants are computed together.
constexpr int kBlock = 64;

// sums[u] = the discriminant of frame u of the block: the sum over the filters l, in order, of
// (x - mean) * weight / var, where column l of the block holds the frames' values of filter l.
__attribute__((target_clones("avx2", "default"))) void discriminantBlock(
    const double* __restrict columns, int filters, int count, const double* __restrict mu,
    const double* __restrict sd, const double* __restrict w, double* __restrict sums) {
    for (int u = 0; u < count; ++u) sums[u] = 0.0;
    for (int l = 0; l < filters; ++l) {
        const double m = mu[l], s = sd[l], g = w[l];
        const double* __restrict x = columns + std::size_t(l) * kBlock;
        for (int u = 0; u < count; ++u) sums[u] += (x[u] - m) * g / s;
    }
}

}  // namespace

void voicedMelClasAll(const Mat& frames, const IVec& sounds, const Vec& voicing, const Mat3D& mean,
                      const Mat3D& var, const Mat3D& weight, bool voicingOn, const Vec& loudness,
                      int& overall, IVec& soundChoose, IMat& soundChooseMat) {
    const int F = frames.nrows;
    const int M = frames.ncols;
    const int n = sounds.n;

    int maxSound = 0;
    int minSound = n > 0 ? sounds[0] : 1;
    for (int i = 0; i < n; ++i) {
        if (sounds[i] > maxSound) maxSound = sounds[i];
        if (sounds[i] < minSound) minSound = sounds[i];
    }
    if (maxSound - 1 >= mean.d1) raise("max index in discSounds too large in voicedMelClasAll()");
    if (soundChoose.n != F) raise("output: soundChoose not correct size in voicedMelClasAll()");
    // No frames: the only matrix without rows is the empty one, whatever n is.
    if (soundChooseMat.nrows != F || (F > 0 && soundChooseMat.ncols != n))
        raise("output: soundChooseMat not correct size in voicedMelClasAll()");

    // Beyond the plane count every array would be read past its end by a malformed model or a
    // short per-frame input, so those are refused too, before any output is written.
    if (n == 0 || minSound < 1) raise("candidate sound list empty or below 1 in voicedMelClasAll()");
    const int filters = M > 0 ? M - 1 : 0;
    auto coversPairs = [&](const Mat3D& m) {
        return m.d1 >= maxSound && m.d2 >= maxSound && m.d3 >= filters;
    };
    if (F > 0 && (!coversPairs(mean) || !coversPairs(var) || !coversPairs(weight)))
        raise("model arrays smaller than the candidate sounds in voicedMelClasAll()");

    int silenceCount = 0;
    int voicelessCount = 0;
    for (int i = 0; i < n; ++i) {
        if (sounds[i] == kSilence) ++silenceCount;
        if (isVoiceless(sounds[i])) ++voicelessCount;
    }
    const bool overrule = voicingOn && voicelessCount > 0;
    const bool penalise = voicingOn && silenceCount > 0;
    if ((overrule && voicing.n < F) || (penalise && loudness.n < F))
        raise("voicing or loudness shorter than the frames in voicedMelClasAll()");

    // Everything the frame loop touches is made here, once.
    IVec voiceless(voicelessCount > 0 ? voicelessCount : 1);
    IVec voicedOrVowel(n);  // the positions a voiceless sound is forced against
    IVec silence(silenceCount > 0 ? silenceCount : 1);
    int nVoiceless = 0, nAgainst = 0, nSilence = 0;
    double loudFloor = 0.0;
    if (voicingOn) {
        for (int i = 0; i < n; ++i) {
            if (isVoiceless(sounds[i])) voiceless[nVoiceless++] = i;
            if (sounds[i] == kSilence) silence[nSilence++] = i;
            if (i < kVowelSlots || isVoicedConsonant(sounds[i])) voicedOrVowel[nAgainst++] = i;
        }
        if (nSilence > 0) {
            loudFloor = loudness[0];
            for (int t = 1; t < loudness.n; ++t)
                if (loudness[t] < loudFloor) loudFloor = loudness[t];
        }
    }
    // With voicing on, the contest of a voiceless sound against a vowel or voiced consonant is
    // decided by the frame's voicing alone (both halves of D are written below), so its
    // discriminant is never read and is not computed.
    std::vector<char> decidedByVoicing(std::size_t(n) * std::size_t(n), 0);
    for (int q = 0; q < nVoiceless; ++q)
        for (int r = 0; r < nAgainst; ++r) {
            const int i = voiceless[q], k = voicedOrVowel[r];
            decidedByVoicing[std::size_t(i) * n + k] = decidedByVoicing[std::size_t(k) * n + i] = 1;
        }
    Mat D(n, n, 0.0);
    IVec wins(n, 0);
    Vec total(n, 0.0);

    // The pairwise discriminants are computed for a block of frames at a time, one pair and
    // one filter after the other, with the frames side by side: each frame's sum still adds its
    // filters in order, but the frames fill vector registers instead of waiting on one another.
    std::vector<double> columns(std::size_t(filters) * kBlock);
    std::vector<double> pairSums(std::size_t(n) * std::size_t(n) * kBlock);

    for (int t = 0; t < F; ++t) {
        const int tt = t % kBlock;
        if (tt == 0) {
            const int count = std::min(kBlock, F - t);
            for (int u = 0; u < count; ++u) {
                const double* x = frames[t + u];
                for (int l = 0; l < filters; ++l) columns[std::size_t(l) * kBlock + u] = x[l];
            }
            for (int i = 0; i < n; ++i) {
                const int a = sounds[i] - 1;
                for (int k = i + 1; k < n; ++k) {
                    if (decidedByVoicing[std::size_t(i) * n + k]) continue;
                    const int b = sounds[k] - 1;
                    discriminantBlock(columns.data(), filters, count, mean[a][b], var[a][b],
                                      weight[a][b],
                                      pairSums.data() + (std::size_t(i) * n + k) * kBlock);
                }
            }
        }
        // Only the upper triangle decides the contests, so the lower one is not computed; the
        // voicing overrule below writes both halves, the later write deciding as it always has.
        for (int i = 0; i < n; ++i) {
            double* row = D[i];
            for (int k = i + 1; k < n; ++k)
                if (!decidedByVoicing[std::size_t(i) * n + k])
                    row[k] = pairSums[(std::size_t(i) * n + k) * kBlock + tt];
        }
        if (voicingOn) {
            const double v = nVoiceless > 0 ? voicing[t] : 0.0;
            for (int q = 0; q < nVoiceless; ++q) {
                const int i = voiceless[q];
                for (int r = 0; r < nAgainst; ++r) {
                    const int k = voicedOrVowel[r];
                    D[i][k] = v;
                    D[k][i] = -v;
                }
            }
            // Silence loses by the penalty against everything: the upper triangle takes the
            // same additions in the same order as if both halves were updated.
            if (nSilence > 0 && loudness[t] - loudFloor > kLoudFrameDb) {
                for (int q = 0; q < nSilence; ++q) {
                    const int h = silence[q];
                    for (int k = 0; k < h; ++k) D[k][h] += kSilencePenalty;
                    for (int k = h + 1; k < n; ++k) D[h][k] -= kSilencePenalty;
                }
            }
        }
        // The lower triangle is the negated upper one (the diagonal a draw), so a contest won by
        // the later candidate is one whose upper value is negative.
        for (int i = 0; i < n; ++i) wins[i] = 0;
        for (int i = 0; i < n; ++i) {
            const double* row = D[i];
            for (int k = i + 1; k < n; ++k) {
                if (row[k] > 0.0) ++wins[i];
                if (row[k] < 0.0) ++wins[k];
            }
        }
        // Most wins first; among equal wins the later list position first.
        int* out = soundChooseMat[t];
        int filled = 0;
        int bestPos = -1, runnerPos = -1;
        for (int w = n - 1; w >= 0; --w) {
            for (int i = n - 1; i >= 0; --i) {
                if (wins[i] != w) continue;
                if (filled == 0) bestPos = i;
                if (filled == 1) runnerPos = i;
                out[filled++] = sounds[i];
            }
        }
        soundChoose[t] = sounds[bestPos];
        const double wt = frameWeight(t, F);
        total[bestPos] += 0.8 * wt;
        if (runnerPos >= 0) total[runnerPos] += 0.2 * wt;
    }

    // Totals are per sound; a sound listed twice pools the credit of its positions.
    overall = sounds[0];
    double bestTotal = 0.0;
    for (int i = 0; i < n; ++i) {
        double s = 0.0;
        for (int j = 0; j < n; ++j)
            if (sounds[j] == sounds[i]) s += total[j];
        if (i == 0 || s > bestTotal) {
            bestTotal = s;
            overall = sounds[i];
        }
    }

    for (int t = 0; t < F; ++t) {
        if (soundChoose[t] > 10) soundChoose[t] = 10 - soundChoose[t];
        int* row = soundChooseMat[t];
        for (int k = 0; k < n; ++k)
            if (row[k] > 10) row[k] = 10 - row[k];
    }
}

}  // namespace lumerise
