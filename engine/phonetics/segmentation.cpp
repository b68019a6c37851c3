// Phoneme segmentation.
//
// The trained models are built around the exact state inventory produced here (which codes are
// merged, where closures and releases appear, which reference vowel stands for a vowel), so the
// expansion must stay in step with the training labels; every rule below is part of that contract.
#include "rounding.h"
#include "segmentation.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "engine.h"
#include "errors.h"
#include "numerics.h"

namespace lumerise {

namespace {


// -6, -4 and -2 opening a word are too short and too variable to place reliably; the search skips
// them and the driver gives them back as a one-frame segment.
bool isSpecialOnset(int code) { return code == -6 || code == -4 || code == -2; }

// Codes merged into the class the models know, applied in this order.
constexpr int kRecodings[8][2] = {{-11, -9}, {-18, -13}, {-28, -27}, {-30, -29},
                                  {-21, -1}, {-23, -3},  {-25, -5},  {-10, -8}};

constexpr int kReferenceVowels = 9;
// The eighth reference vowel is a poor stand-in for its neighbours: its distance counts double.
constexpr int kDoubledReference = 7;

// Map entries point at 1-based state positions; a state inserted after position `pos` moves
// every phoneme that starts later.
void shiftMapAfter(std::vector<int>& map, int pos) {
    for (int& m : map)
        if (m > pos) ++m;
}

// Median F1 and F2 of points [first, last] of one vowel column; 0 when there is none.
std::array<int, 2> medianFormants(const IMat3D& f, int col, int first, int last) {
    const int n = last - first + 1;
    if (n <= 0) return {0, 0};
    IVec f1(n), f2(n);
    for (int i = 0; i < n; ++i) {
        f1[i] = f[0][first + i][col];
        f2[i] = f[1][first + i][col];
    }
    return {median(f1), median(f2)};
}

// Reference vowel numbers 1..9, nearest first (ties: lower number first).
std::array<int, kReferenceVowels> rankReferenceVowels(const IMat& ref, std::array<int, 2> f) {
    std::array<int, kReferenceVowels> dist{}, order{};
    for (int k = 0; k < kReferenceVowels; ++k) {
        dist[k] = 3 * std::abs(ref[k][0] - f[0]) + std::abs(ref[k][1] - f[1]);
        if (k == kDoubledReference) dist[k] *= 2;
        order[k] = k;
    }
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return dist[a] < dist[b]; });
    for (int& k : order) ++k;
    return order;
}

double rmsDiffRaw(const double* a, const double* b, int n) {
    if (n <= 0) return 0.0;
    double s = 0.0;
    for (int i = 0; i < n; ++i) {
        const double d = a[i] - b[i];
        s += d * d;
    }
    return std::sqrt(s / n);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Expansion

void expandPhonemeSequence(const IVec& codes, const IMat& refVowels, const IVec& formantCounts,
                           const IMat3D& wordFormants, PhonemeExpansion& out) {
    if (refVowels.nrows < kReferenceVowels || refVowels.ncols < 2)
        raise("Reference vowel table too small in expandPhonemeSequence()");

    std::vector<int> seq(codes.begin(), codes.end());
    std::vector<int> flags(seq.size(), 0);
    std::vector<int> map(seq.size());
    for (std::size_t p = 0; p < map.size(); ++p) map[p] = int(p) + 1;

    bool onsetRemoved = false;
    if (!seq.empty() && isSpecialOnset(seq[0])) {
        seq.erase(seq.begin());
        flags.erase(flags.begin());
        onsetRemoved = true;
        for (int& m : map) --m;
    }

    for (const auto& r : kRecodings)
        for (int& c : seq)
            if (c == r[0]) c = r[1];

    // The affricate becomes its fricative and glide parts; at the word end the order is reversed.
    for (std::size_t i = 0; i < seq.size(); ++i) {
        if (seq[i] != -12) continue;
        const int pos = int(i) + 1;
        if (i + 1 == seq.size()) {
            seq[i] = -16;
            seq.push_back(-9);
            flags.push_back(1);
            for (int& m : map)
                if (m == pos) ++m;
        } else {
            seq[i] = -9;
            seq.insert(seq.begin() + std::ptrdiff_t(i) + 1, -16);
            flags.insert(flags.begin() + std::ptrdiff_t(i) + 1, 1);
            shiftMapAfter(map, pos);
        }
        ++i;
    }

    // A word-internal stop is preceded by its silent closure, except after a nasal, whose
    // closure is the nasal itself. The closure becomes the phoneme's first state.
    if (seq.size() > 1) {
        for (std::size_t j = 1; j < seq.size(); ++j) {
            const int c = seq[j];
            if (c < -6 || c > -1) continue;
            const int prev = seq[j - 1];
            if (prev == -26 || prev == -24 || prev == -22) continue;
            const int pos = int(j) + 1;
            seq.insert(seq.begin() + std::ptrdiff_t(j), kClosureCode);
            flags.insert(flags.begin() + std::ptrdiff_t(j), flags[j]);
            flags[j + 1] = 1;
            shiftMapAfter(map, pos);
            ++j;
        }
    }
    // A voiced fricative at the word end devoices into its voiceless partner.
    if (!seq.empty()) {
        const int last = seq.back();
        const int release = last == -8 ? -7 : last == -14 ? -13 : last == -19 ? -18 : 0;
        if (release != 0) {
            seq.push_back(release);
            flags.push_back(1);
        }
    }

    // Vowels: each state is replaced by the nearest reference vowel by the teacher's formants.
    std::vector<int> states, stateFlags;
    std::vector<std::array<int, kReferenceVowels>> choices;
    std::vector<int> newPos(seq.size());
    const bool haveFormants = wordFormants.d1 >= 2;
    int vowel = 0;
    for (std::size_t i = 0; i < seq.size(); ++i) {
        newPos[i] = int(states.size());
        const int c = seq[i];
        if (c < 0) {
            states.push_back(c);
            stateFlags.push_back(flags[i]);
            continue;
        }
        int n = vowel < formantCounts.n ? formantCounts[vowel] : 0;
        if (!haveFormants || vowel >= wordFormants.d3) n = 0;
        n = std::clamp(n, 0, wordFormants.d2);
        const int col = vowel++;

        auto addState = [&](int first, int last, int flag) {
            std::array<int, kReferenceVowels> row =
                rankReferenceVowels(refVowels, medianFormants(wordFormants, col, first, last));
            // These two vowels have no close reference; they are kept as themselves.
            if (c == 9 || c == 10) row[0] = c;
            choices.push_back(row);
            states.push_back(row[0]);
            stateFlags.push_back(flag);
        };
        if (c > 12) {
            const int r = std::max(1, roundHalfUp(n / 3.0));
            addState(0, std::min(r, n) - 1, flags[i]);
            addState(std::max(0, (2 * n) / 3 - 1), n - 1, 1);
        } else {
            addState(0, n - 1, flags[i]);
        }
    }

    const int T = int(states.size());
    out.phonSymExpand = IVec(T + 1);
    out.insertedFlags = IVec(T);
    for (int i = 0; i < T; ++i) {
        out.phonSymExpand[i] = states[i];
        out.insertedFlags[i] = stateFlags[i];
    }
    out.phonSymExpand[T] = kEndStateCode;

    out.vowelChoiceMat = Mat();
    if (!choices.empty()) {
        out.vowelChoiceMat = Mat(int(choices.size()), kReferenceVowels);
        for (std::size_t r = 0; r < choices.size(); ++r)
            for (int k = 0; k < kReferenceVowels; ++k) out.vowelChoiceMat[int(r)][k] = choices[r][k];
    }

    out.phonemeMap = IVec(int(map.size()));
    for (std::size_t p = 0; p < map.size(); ++p)
        out.phonemeMap[int(p)] = map[p] > 0 ? newPos[std::size_t(map[p] - 1)] + 1 : 0;
    out.onsetRemoved = onsetRemoved;
}

// ---------------------------------------------------------------------------------------------
// Distances to the average spectra

double rmsDiff(const Vec& a, const Vec& b) {
    if (a.n != b.n) raise("vector sizes unequal in rmsDiff()");
    return rmsDiffRaw(a.data, b.data, a.n);
}

void makeAvgDistMat(const LumeriseEngine& engine, const Mat& melFrames, Mat& distances,
                    IMat& labels) {
    const Mat& avg = engine.models.avgArray;
    const IMat& codes = engine.models.avgArrayCodes;
    if (avg.ncols != melFrames.ncols)
        raise("Incorrect number of cols in averageArray loaded in makeAvgDistMat()");
    if (codes.nrows < avg.nrows || codes.ncols < 1)
        raise("Incorrect size of avgArray_INT in makeAvgDistMat()");

    const int F = melFrames.nrows, R = avg.nrows, M = melFrames.ncols;
    if (F == 0 || R == 0) {
        distances = Mat();
        labels = IMat();
        return;
    }
    distances = Mat(F, R);
    labels = IMat(F, R);
    Vec centred(M);
    for (int t = 0; t < F; ++t) {
        double mean = 0.0;
        for (int l = 0; l < M; ++l) mean += melFrames[t][l];
        mean = M > 0 ? mean / M : 0.0;
        for (int l = 0; l < M; ++l) centred[l] = melFrames[t][l] - mean;
        for (int j = 0; j < R; ++j) {
            distances[t][j] = rmsDiffRaw(avg[j], centred.data, M);
            labels[t][j] = codes[j][0];
        }
    }
}

// ---------------------------------------------------------------------------------------------
// State scores

void makePhonWeights(int code, const IMat& soundChooseMatExt, Vec& ranks) {
    const int F = soundChooseMatExt.nrows;
    ranks.resize(F);
    for (int t = 0; t < F; ++t) {
        int rank = 0;
        for (int c = 0; c < soundChooseMatExt.ncols; ++c)
            if (soundChooseMatExt[t][c] == code) {
                rank = c + 1;
                break;
            }
        if (rank == 0) {
            trace("**********didn't find correct number of phons in makePhonWeights");
            ranks.fill(kMissingRank);
            return;
        }
        ranks[t] = rank;
    }
}

void confsDataAll_fractMat(const LumeriseEngine& engine, const IVec& phonSymExpand,
                           const IMat& soundChooseMatExt, const SegmentParams& params,
                           const Mat& vowelChoiceMat, Mat& scores) {
    constexpr int kConsonantClasses = 36, kStandIns = 5, kVowelAlternatives = 6;
    const Mat& fm = engine.models.fractMat;
    if (fm.nrows != kStandIns) raise("Incorrect number of rows in confsDataAll_fractMat.dat");
    if (fm.ncols < kConsonantClasses) raise("Incorrect number of cols in confsDataAll_fractMat.dat");
    const IMat& confs = engine.models.consConfsMat;
    if (confs.nrows < kConsonantClasses || confs.ncols < kStandIns)
        raise("Incorrect size of ConsConfsMat in confsDataAll_fractMat()");

    // A column that marks a stand-in with its own row number holds penalties on the stored
    // scale; any other column is stored a factor fractScale too small.
    Mat frac = fm;
    for (int c = 0; c < frac.ncols; ++c) {
        bool marked = false;
        for (int r = 0; r < kStandIns; ++r)
            if (frac[r][c] == double(r + 1)) marked = true;
        if (!marked)
            for (int r = 0; r < kStandIns; ++r) frac[r][c] *= params.fractScale;
    }

    const int S = phonSymExpand.n, F = soundChooseMatExt.nrows;
    scores = S > 0 ? Mat(S, F) : Mat();
    Vec best(F), ranks(F);

    // Every state asks for the rank of several codes in every frame; a table of each code's
    // first position per frame answers those as makePhonWeights would, without searching.
    const int C = soundChooseMatExt.ncols;
    int lo = 0, hi = -1;
    for (int t = 0; t < F; ++t)
        for (int c = 0; c < C; ++c) {
            const int v = soundChooseMatExt[t][c];
            if (hi < lo) lo = hi = v;
            lo = std::min(lo, v);
            hi = std::max(hi, v);
        }
    const int range = hi - lo + 1;
    std::vector<int> firstRank(std::size_t(F) * std::size_t(std::max(range, 0)), 0);
    for (int t = 0; t < F; ++t) {
        int* row = firstRank.data() + std::size_t(t) * std::size_t(range);
        for (int c = 0; c < C; ++c) {
            int& r = row[soundChooseMatExt[t][c] - lo];
            if (r == 0) r = c + 1;
        }
    }
    auto phonWeights = [&](int code, Vec& out) {
        out.resize(F);
        for (int t = 0; t < F; ++t) {
            const int rank =
                code >= lo && code <= hi ? firstRank[std::size_t(t) * std::size_t(range) + std::size_t(code - lo)] : 0;
            if (rank == 0) {
                trace("**********didn't find correct number of phons in makePhonWeights");
                out.fill(kMissingRank);
                return;
            }
            out[t] = rank;
        }
    };
    int vowelRow = 0;
    for (int s = 0; s < S; ++s) {
        const int G = phonSymExpand[s];
        if (G < kMarkerLimit) {
            for (int t = 0; t < F; ++t) scores[s][t] = kMarkerScore;
            continue;
        }
        phonWeights(G, best);
        // Each candidate counts its rank plus the penalty for standing in for G.
        auto consider = [&](int code, double penalty) {
            phonWeights(code, ranks);
            for (int t = 0; t < F; ++t) best[t] = std::min(best[t], ranks[t] + penalty);
        };
        if (G <= 0) {
            // Code 0 has no confusion row; only the sound itself counts.
            if (G >= -kConsonantClasses && G <= -1)
                for (int m = 1; m <= kStandIns; ++m)
                    consider(confs[-G - 1][m - 1], frac[m - 1][G + kConsonantClasses]);
        } else {
            if (vowelRow >= vowelChoiceMat.nrows || vowelChoiceMat.ncols < kVowelAlternatives + 1)
                raise("vowelChoiceMat too small in confsDataAll_fractMat()");
            for (int m = 1; m <= kVowelAlternatives; ++m)
                consider(int(vowelChoiceMat[vowelRow][m]), params.vowelStep * m);
            ++vowelRow;
        }
        for (int t = 0; t < F; ++t) scores[s][t] = -best[t];
    }
}

// ---------------------------------------------------------------------------------------------
// Viterbi search

namespace {

// One frame of the search: this frame's scores and stays from the previous frame's, and for each
// sub-state whether it was entered from the one before (moved) or held. column[j] is sub-state
// j's score in this frame.
void trellisStep(int S, const double* prevScore, const double* prevStay, const double* column,
                 const SegmentParams& params, double* score, double* stay, unsigned char* moved) {
    // The last two sub-states (the last one of the word's last state, and the end state) may be
    // entered after any stay: the end of a recording is not held to the word's rhythm.
    const int penaltyLimit = S - 2;
    score[0] = prevScore[0] + column[0];
    stay[0] = prevStay[0] + 1.0;
    moved[0] = 0;
    for (int j = 1; j < S; ++j) {
        const double stayed = prevStay[j - 1];
        double penalty = 0.0;
        if (j < penaltyLimit && stayed > params.durThreshold)
            penalty = -(stayed - params.durThreshold) * params.durPenalty;
        const double move = prevScore[j - 1] + penalty;
        if (move > prevScore[j]) {
            score[j] = move;
            stay[j] = 0.0;
            moved[j] = 1;
        } else {
            score[j] = prevScore[j];
            stay[j] = prevStay[j] + 1.0;
            moved[j] = 0;
        }
        score[j] += column[j];
    }
}

}  // namespace

void fillTrtellis(int subStates, const Mat& scores, const SegmentParams& params, Mat3D& trellis) {
    const int F = scores.ncols, S = subStates;
    if (F <= 0 || S <= 0) return;
    if (trellis.d1 != F || trellis.d2 != S || trellis.d3 != 3)
        raise("Output trellis not allocated correct size in fillTrtellis()");
    if (scores.nrows < S) raise("scores not correct size in fillTrtellis()");

    for (int t = 0; t < F; ++t)
        for (int j = 0; j < S; ++j) {
            trellis[t][j][0] = kTrellisFloor;
            trellis[t][j][1] = 0.0;
            trellis[t][j][2] = 0.0;
        }
    trellis[0][0][0] = scores[0][0];
    trellis[0][0][1] = 1.0;

    const std::size_t width = static_cast<std::size_t>(S);
    std::vector<double> prevScore(width), prevStay(width), score(width), stay(width), column(width);
    std::vector<unsigned char> moved(width);
    for (int j = 0; j < S; ++j) {
        prevScore[std::size_t(j)] = trellis[0][j][0];
        prevStay[std::size_t(j)] = trellis[0][j][2];
    }
    for (int t = 1; t < F; ++t) {
        for (int j = 0; j < S; ++j) column[std::size_t(j)] = scores[j][t];
        trellisStep(S, prevScore.data(), prevStay.data(), column.data(), params, score.data(),
                    stay.data(), moved.data());
        for (int j = 0; j < S; ++j) {
            trellis[t][j][0] = score[std::size_t(j)];
            // The 1-based sub-state the path came from.
            trellis[t][j][1] = moved[std::size_t(j)] ? j : j + 1;
            trellis[t][j][2] = stay[std::size_t(j)];
        }
        score.swap(prevScore);
        stay.swap(prevStay);
    }
}

namespace {

// Every cell of every frame, as the trellis is defined.
double searchAllCells(const Mat& stateScores, const IVec& subState, int frames,
                      const SegmentParams& params, IVec& path) {
    const int S = subState.n;
    const std::size_t width = static_cast<std::size_t>(S);
    std::vector<double> prevScore(width, kTrellisFloor), prevStay(width, 0.0), score(width),
        stay(width), column(width);
    std::vector<unsigned char> moved(static_cast<std::size_t>(frames) * width, 0);
    prevScore[0] = stateScores[subState[0]][0];
    for (int t = 1; t < frames; ++t) {
        for (int j = 0; j < S; ++j) column[std::size_t(j)] = stateScores[subState[j]][t];
        trellisStep(S, prevScore.data(), prevStay.data(), column.data(), params, score.data(),
                    stay.data(), moved.data() + std::size_t(t) * width);
        score.swap(prevScore);
        stay.swap(prevStay);
    }
    path = IVec(frames);
    path[frames - 1] = S - 1;
    for (int t = frames - 1; t > 0; --t)
        path[t - 1] = path[t] - moved[std::size_t(t) * width + std::size_t(path[t])];
    return prevScore[width - 1];
}

// Largest of the scores of states 0..lastState in frame t; NaN when any of them is.
double largestScore(const Mat& stateScores, int lastState, int t) {
    double m = stateScores[0][t];
    for (int s = 1; s <= lastState; ++s) {
        const double v = stateScores[s][t];
        if (v > m || v != v) m = v;
        if (m != m) break;
    }
    return m;
}

}  // namespace

double searchSubStates(const Mat& stateScores, const IVec& subState, int frames,
                       const SegmentParams& params, IVec& path) {
    const int S = subState.n;
    // A path moves on by at most one sub-state a frame, starts in the first and ends in the
    // last, so in frame t it lies in sub-states max(0, S - frames + t) .. min(t, S - 1); cells
    // outside that band never reach the end. Their values still meet the band on its upper
    // edge, where a cell can be held from the one above it; those cells count up from the
    // trellis floor and stay far below any real path, which the bound below makes sure of
    // (otherwise, or when no path fits, every cell is worked out as before).
    if (frames < S || !(params.durPenalty >= 0.0))
        return searchAllCells(stateScores, subState, frames, params, path);

    const std::size_t width = static_cast<std::size_t>(S);
    const int penaltyLimit = S - 2;
    const int lastState = subState[S - 1];
    std::vector<double> prevScore(width, kTrellisFloor), prevStay(width, 0.0), score(width),
        stay(width);
    std::vector<unsigned char> moved(static_cast<std::size_t>(frames) * width, 0);
    prevScore[0] = stateScores[subState[0]][0];
    // Upper bound of every cell above the band in the previous frame (rounding is monotonic,
    // and the duration penalty never adds).
    double above = kTrellisFloor;
    for (int t = 1; t < frames; ++t) {
        const int lo = std::max(0, S - frames + t), hi = std::min(t, S - 1);
        unsigned char* m = moved.data() + std::size_t(t) * width;
        int j = lo;
        if (j == 0) {
            score[0] = prevScore[0] + stateScores[subState[0]][t];
            stay[0] = prevStay[0] + 1.0;
            j = 1;
        }
        const int held = hi == t ? hi - 1 : hi;  // last cell with a band cell above it
        for (; j <= held; ++j) {
            const double stayed = prevStay[std::size_t(j) - 1];
            double penalty = 0.0;
            if (j < penaltyLimit && stayed > params.durThreshold)
                penalty = -(stayed - params.durThreshold) * params.durPenalty;
            const double move = prevScore[std::size_t(j) - 1] + penalty;
            double s;
            if (move > prevScore[std::size_t(j)]) {
                s = move;
                stay[std::size_t(j)] = 0.0;
                m[j] = 1;
            } else {
                s = prevScore[std::size_t(j)];
                stay[std::size_t(j)] = prevStay[std::size_t(j)] + 1.0;
            }
            score[std::size_t(j)] = s + stateScores[subState[j]][t];
        }
        if (hi == t) {
            // Entered from the band's diagonal (a stay of 0 there: no penalty), unless the cell
            // above could beat it.
            const double stayed = prevStay[std::size_t(t) - 1];
            double penalty = 0.0;
            if (t < penaltyLimit && stayed > params.durThreshold)
                penalty = -(stayed - params.durThreshold) * params.durPenalty;
            const double move = prevScore[std::size_t(t) - 1] + penalty;
            if (!(move > above)) return searchAllCells(stateScores, subState, frames, params, path);
            score[std::size_t(t)] = move + stateScores[subState[t]][t];
            stay[std::size_t(t)] = 0.0;
            m[t] = 1;
            above = above + largestScore(stateScores, lastState, t);
        }
        score.swap(prevScore);
        stay.swap(prevStay);
    }
    path = IVec(frames);
    path[frames - 1] = S - 1;
    for (int t = frames - 1; t > 0; --t)
        path[t - 1] = path[t] - moved[std::size_t(t) * width + std::size_t(path[t])];
    return prevScore[width - 1];
}

void viterbiMelPhonSplit(const LumeriseEngine& engine, const IVec& phonSymExpand,
                         const IMat& soundChooseMat, const Mat& melFrames, const Vec& relBounds,
                         const Mat& vowelChoiceMat, const IVec& insertedFlags, bool onsetRemoved,
                         IVec& vPhonBnds, Mat& distances, IMat& labels,
                         const SegmentParams& params) {
    const int T = phonSymExpand.n - 1;
    if (T < 0 || insertedFlags.n != T)
        raise("relative bounds do not match the states in viterbiMelPhonSplit()");
    if (vPhonBnds.n != T) {
        trace("Output vPhonBnds incorrect size in viterbiMelPhonSplit(): resizing.");
        vPhonBnds.resize(T);
    }

    makeAvgDistMat(engine, melFrames, distances, labels);

    // An inserted state splits its phoneme's time equally with the state before it.
    std::vector<double> b(relBounds.begin(), relBounds.end());
    if (onsetRemoved && !b.empty()) b.erase(b.begin());
    for (int q = 0; q < T; ++q) {
        if (!insertedFlags[q]) continue;
        if (q < 1 || std::size_t(q) >= b.size())
            raise("relative bounds do not match the states in viterbiMelPhonSplit()");
        b.insert(b.begin() + q, 0.5 * (b[std::size_t(q) - 1] + b[std::size_t(q)]));
    }
    if (b.size() != std::size_t(T) + 1)
        raise("relative bounds do not match the states in viterbiMelPhonSplit()");

    // Each state must last at least half its share of the teacher's time.
    const int F = melFrames.nrows;
    IVec dur(T + 1);
    int S = 1;
    for (int i = 0; i < T; ++i) {
        dur[i] = std::max(1, roundHalfUp((b[std::size_t(i) + 1] - b[std::size_t(i)]) * F * 0.5));
        S += dur[i];
    }
    dur[T] = 1;
    IVec subLabel(S), subState(S);
    for (int i = 0, start = 0; i <= T; start += dur[i], ++i) {
        copyMul(subLabel, start, start + dur[i] - 1, phonSymExpand[i]);
        copyMul(subState, start, start + dur[i] - 1, i);
    }

    const int frames = soundChooseMat.nrows;
    if (frames < 1) raise("Incorrect phoneme boundaries in viterbiMelPhonSplit()");
    IMat ext(frames, soundChooseMat.ncols + 1);
    for (int t = 0; t < frames; ++t) {
        for (int c = 0; c < soundChooseMat.ncols; ++c) ext[t][c] = soundChooseMat[t][c];
        ext[t][soundChooseMat.ncols] = 0;
    }
    Mat stateScores;
    confsDataAll_fractMat(engine, phonSymExpand, ext, params, vowelChoiceMat, stateScores);
    if (stateScores.ncols > frames)
        raise("Copying too large a row from matrix into matrix in copyRow()");
    if (stateScores.ncols < frames) raise("scores not correct size in fillTrtellis()");
    for (int j = 0; j < S; ++j)
        if (subState[j] < 0 || subState[j] >= stateScores.nrows) raise("row index too big in copyRow()");

    IVec path;
    searchSubStates(stateScores, subState, frames, params, path);
    std::vector<int> changes;
    for (int t = 1; t < frames; ++t)
        if (path[t] != path[t - 1]) changes.push_back(t);

    IVec bnds(T);
    for (int k = 0, first = 0; k < T; ++k) {
        first += dur[k];  // first sub-state of state k + 1
        if (std::size_t(first) > changes.size())
            raise("Incorrect phoneme boundaries in viterbiMelPhonSplit()");
        bnds[k] = changes[std::size_t(first) - 1];
    }
    for (int k = 0; k <= T; ++k) {
        const int start = k == 0 ? 0 : bnds[k - 1];
        if (subLabel[path[start]] != phonSymExpand[k])
            raise("Incorrect phoneme boundary sum in viterbiMelPhonSplit()");
    }

    // The release of a voiced stop is short whatever the search says: three frames after its
    // closure, unless that would run into the next state.
    for (int k = 0; k < T; ++k) {
        if (!isSpecialOnset(phonSymExpand[k])) continue;
        const int moved = (k == 0 ? 0 : bnds[k - 1]) + 3;
        if (k == T - 1 || moved < bnds[k + 1]) bnds[k] = moved;
    }
    vPhonBnds = bnds;
}

}  // namespace lumerise
