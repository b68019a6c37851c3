// Vowel formant tracking: the learner's F1 and F2 for every vowel of the word, one value per
// pitch period.
//
// Each run of consecutive vowels is analysed as one piece: pitch marks are placed on the run
// signal at 11025 Hz, vocal-tract poles are estimated pitch-synchronously by linear prediction
// at two orders, a prior vowel quality is derived per mel frame from the pairwise vowel
// discriminants, and a dynamic-programming search picks one pole per formant and frame,
// formant after formant. A run of several vowels is then cut at the vowel boundaries.
//
// The phoneme driver calls trackVowelFormants(), which also produces the pitch track (the
// same vowel runs drive both). trackVowelRun() analyses one run on its own.
#pragma once

#include <vector>

#include "containers.h"

namespace lumerise {

class LumeriseEngine;

// The gender-dependent limits of the tracker, in Hz.
struct GenderLimits {
    double f1Lo, f1Hi;          // F1 search range
    double f2Lo, f2Hi;          // F2 search range
    double f3Lo, f3Hi;          // F3 search range
    double f3Expected;          // expected F3 (prior)
    double f2Strict;            // F2 level above which the F2 prior is strict
    double f2Soft1, f2Soft2;    // F2 softening levels
    double f1ClampLo, f1ClampHi;
    double f2ClampLo, f2ClampHi;
    double f2Default;           // starting F2 when no estimate lies in range
    int order1, order2;         // linear prediction orders
};
const GenderLimits& genderLimits(bool male);

// F2 above the first softening level is pulled halfway back to it, then anything still above
// the second level a third of the way back to that.
double softenF2(double f2, const GenderLimits& limits);

// Pitch marks on a run signal at 11025 Hz from the run's lag list (one lag per 110 samples):
// 1-based sample positions, starting with 1 and the largest sample of the first period.
// The lag list must not be empty.
void pitchMarks(const Vec& signal, const IVec& lags, IVec& marks);

// Prior (F1, F2) per mel frame (frames x 2) from the pairwise vowel discriminants of the
// engine's model data: the reference vowel that wins the most pairings. With no frames the
// prior is one row (600, 1700). Tests the shapes of refVowels and the discriminant model.
void framePriorFormants(const LumeriseEngine& engine, const Mat& melFrames, const IMat& refVowels,
                        IMat& prior);

// Formant candidates of one window by linear prediction of the given order: frequencies (Hz,
// ascending) and pole radii of the poles in the upper half plane; a lowest pole below 150 Hz is
// dropped. A silent window gives none.
void polesToFormants(const float* window, int n, int order, double rate, Vec& freqs, Vec& radii);

// Pitch-synchronous pole analysis at two orders. starts are 1-based window starts; stopPoints
// must hold one entry per start and receives the window ends. The four outputs are windows x
// ceil((order2 + 1) / 2), zero-filled, one row per window. Windows may be fewer than starts.
void lpcMulPoles(const Vec& signal, double rate, int order1, int order2, const IVec& starts,
                 Mat& freq1, Mat& rad1, Mat& freq2, Mat& rad2, IVec& stopPoints);

// Prior (F1, F2) per analysis window (posMel, 2 x windows, allocated by the caller) from the
// per-mel-frame prior, smoothed over time when it has more than 6 frames.
void matchUp(const IMat& prior, const IVec& starts, const IVec& stopPoints, Mat& posMel);

// Cost of a pole's radius (weak poles are all but excluded, broad F2 poles cost); currentF is
// 0, 1 or 2.
double BandwidthPen(double radius, int currentF);
// Cost of a candidate frequency f for formant currentF given the search range, the expected
// value (F3), the frame's prior F2 (which F2 is drawn towards) and the strict F2 level.
double formantPriorCost(double f, int currentF, double lo, double hi, double expected,
                        double priorF2, double strict);

// Candidate poles per frame: two sets (first and second prediction order), slots x frames,
// ascending in each column, empty slots 0.
struct CandidateSets {
    Mat freq1, rad1;
    Mat freq2, rad2;
};

// Step 1 of the tracker: of the four lowest first-order candidates those whose radius exceeds
// 0.6, 0.75, 0.75 and 0, of the second-order candidates those above 0.75; each set ascending,
// packed to the top of at least 4 slots. Inputs are candidates x frames.
void buildCandidateSets(const Mat& freq1, const Mat& rad1, const Mat& freq2, const Mat& rad2,
                        CandidateSets& sets);

// What findTraj searches for one formant.
struct FormantSearch {
    double lo = 0.0, hi = 0.0;  // search range
    double expected = 0.0;      // expected value (F3; F2 follows the frame's prior)
    double strict = 0.0;        // strict F2 level
    int searchNum = 0;          // candidates of each set searched per frame (1..3)
};
// The search for formant currentF (0, 1, 2) of a voice.
FormantSearch formantSearch(bool male, int currentF);

// One search pass. States per frame: searchNum slots of set 1, the same of set 2 (from the
// formant's first slot), then the hold state.
struct TrajPass {
    Vec freq, radius;  // chosen frequency and radius per frame
    IVec set, slot;    // chosen set (1, 2; 0 for a hold) and its 0-based slot per frame
    Mat trellis;       // accumulated cost per state (rows) and frame
    Mat stateFreq;     // frequency of each state and frame (a hold's held frequency)
};

// Dynamic-programming search of one formant over the frames of sets. direction 0 runs over all
// frames with a ramp of cost weights, -1 and 1 run from an anchor (the first frame of sets)
// with constant weights. startFreq is the frequency before the first frame. priorF2 holds the
// prior F2 per frame. The chosen candidates are set to 0 in sets.
void findTraj(CandidateSets& sets, const Vec& priorF2, const FormantSearch& search, int currentF,
              int direction, double startFreq, TrajPass& out);

// Chooses F1, F2 and F3 per analysis frame from the pole candidates (candidates x frames at
// the two orders), the prior per mel frame and the windows. rawTracks receives the searched
// tracks (3 x frames), formTrajOut (which must be 3 x frames) the stabilised, smoothed, clamped
// and sorted ones.
void viterbiTrajVowel(const Mat& freq1, const Mat& rad1, bool male, const Mat& freq2,
                      const Mat& rad2, const IMat& prior, const IVec& starts,
                      const IVec& stopPoints, Mat& rawTracks, Mat& formTrajOut);

// One vowel run. word and half are the utterance at the full and the half rate; bounds are the
// phoneme boundaries in half-rate samples; the run covers phonemes firstPhoneme ..
// endPhoneme - 1. lags are the candidate lags (3 x frames; row 0 is read). One track (2 x
// analysis frames, F1 and F2 in Hz) per vowel of the run is appended to tracks. A run without
// candidate frames or without samples raises kShortRunText.
void trackVowelRun(const LumeriseEngine& engine, const Vec& word, const Vec& half,
                   const IMat& lags, const IMat& refVowels, const IVec& bounds, int firstPhoneme,
                   int endPhoneme, std::vector<Mat>& tracks);
inline constexpr const char* kShortRunText =
    "Vowel run too short for formant tracking in trackVowelFormants()";

// The whole word: formant tracks of every vowel (codes of 1 or more) in order with their
// column counts, and the learner's pitch track in Hz (one value per 2-ms frame). costs and lags
// are the candidate matrices (3 x frames), bounds the phoneme boundaries in half-rate samples.
void trackVowelFormants(const LumeriseEngine& engine, const Vec& word, const Vec& half,
                        const IVec& codes, const Mat& costs, const IMat& lags,
                        const IMat& refVowels, const IVec& bounds, MatArray& tracks,
                        IVec& counts, Vec& pitch);

}  // namespace lumerise
