// Word detection: the failures and their trace lines, the two state set-ups of the search, the
// start rules of the three first-phoneme groups, the voiced stretch, the sound distance, and
// spoken words of known position.
//
// Most cases use loudness tracks built frame by frame: with at least 5 % of the frames at the
// track's minimum 0 dB the levels above the noise floor are A = loudness - 3, and a frame is
// speech-like when A is above 10.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

#include "testutil.h"
#include "engine.h"
#include "errors.h"
#include "frontend.h"
#include "speech_fixture.h"
#include "worddetect.h"

using namespace lumerise;

namespace {

constexpr double kFrameUnits = 110.25;

// Collects the trace lines composed while it lives.
// A loudness track: runs of frames at a level.
class Track {
public:
    Track& add(int frames, double level) {
        for (int i = 0; i < frames; ++i) v_.push_back(level);
        return *this;
    }
    Vec vec() const { return Vec(v_.data(), int(v_.size())); }
    int size() const { return int(v_.size()); }

private:
    std::vector<double> v_;
};

struct Detection {
    bool ok = false;
    // Pre-filled, so a test sees that every bound is written.
    std::array<int, 2> word{-7, -7}, voiced{-7, -7}, pause{-7, -7};
    Vec diag;
    Mat stay;
    std::vector<std::string> lines;

    bool traced(const std::string& line) const {
        return std::count(lines.begin(), lines.end(), line) == 1;
    }
    // Frames (1-based numbers) of the utterance and the pause, back from units.
    int S() const { return int(std::lround(word[0] / kFrameUnits)); }
    int E() const { return int(std::lround(word[1] / kFrameUnits)); }
    int pauseStart() const { return S() + int(std::lround(pause[0] / kFrameUnits)); }
    int pauseEnd() const { return S() + int(std::lround(pause[1] / kFrameUnits)); }
    // Frames spent in the speech, pause and second speech (or weak ending) states.
    int speechFrames() const { return pauseStart() - S() + 1; }
    int pauseFrames() const { return pauseEnd() - 1 - pauseStart(); }
    int endingFrames() const { return E() - pauseEnd(); }
    bool allZero() const {
        return word == std::array<int, 2>{0, 0} && voiced == std::array<int, 2>{0, 0} &&
               pause == std::array<int, 2>{0, 0};
    }
};

IVec codesOf(std::vector<int> c) { return IVec(c.data(), int(c.size())); }

// Real-time values: 0.5 (aperiodic) on five 2-ms frames per loudness frame.
Vec aperiodic(int loudnessFrames) { return Vec(5 * loudnessFrames, 0.5); }

Detection detect(const LumeriseEngine& e, const Vec& loud, std::vector<int> codes, bool flag,
                 const Vec* corr = nullptr, const Vec* x = nullptr) {
    Detection d;
    const Vec rt = corr ? *corr : aperiodic(loud.n);
    const Vec signal = x ? *x : Vec(std::max(loud.n, 1) * 441, 0.0);
    TraceCapture cap;
    d.ok = wrdDtViterbi(e, loud, rt, codesOf(codes), flag, signal, d.word, d.voiced, d.pause, d.diag, d.stay);
    d.lines = cap.lines;
    return d;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Failures

TEST(WrdDtViterbi, FailuresTraceTheirLineAndLeaveZeroBounds) {
    const char* range = "Dynamic range <20 in wrdDtViterbi(), quiting...";
    const char* bounds = "Could not find word boundaries. Quitting wrdDtViterbi..";
    const char* voicing = "Voicing Frames size too small. Quitting wrdDtViterbi..";
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* what;
        Vec loud;
        int corrValues;
        const char* text;
    };
    const Case cases[] = {
        {"peak 19.5 dB over the 15th percentile", Track().add(40, 0).add(20, 19.5).add(40, 0).vec(), 500, range},
        {"no loudness frames", Vec(), 0, range},
        {"digital silence throughout", Vec(50, -inf), 250, range},
        // Two frames cannot hold the four state changes: the path enters the final silence at
        // once and there is only one change.
        {"two frames", Track().add(1, 0).add(1, 30).vec(), 10, bounds},
        {"one real-time value", Track().add(40, 0).add(30, 40).add(40, 0).vec(), 1, voicing},
        // Real-time values that stop before the utterance starts.
        {"real-time values end early", Track().add(40, 0).add(30, 40).add(40, 0).vec(), 100, voicing},
    };
    LumeriseEngine e;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Vec corr(c.corrValues, 0.5);
        const Detection d = detect(e, c.loud, {4, -24}, true, &corr);
        EXPECT_FALSE(d.ok);
        EXPECT_TRUE(d.traced(c.text));
        EXPECT_TRUE(d.allZero());
    }
    // A range of exactly 20 dB is enough.
    const Detection d = detect(e, Track().add(40, 0).add(20, 20).add(40, 0).vec(), {4, -24}, true);
    EXPECT_TRUE(d.ok);
    EXPECT_EQ(std::count(d.lines.begin(), d.lines.end(), range), 0);
}

// The percentiles sit at index round(p n) - 1 with halves rounded up: the 15th of 10 frames at
// index 1 (1.5 rounds to 2), the 5th of 50 frames at index 2 (2.5 rounds to 3).
TEST(WrdDtViterbi, PercentilesRoundHalvesUp) {
    LumeriseEngine e;
    // Range 24 - 5 = 19 over the 15th percentile: too little, though 24 over the minimum.
    const Detection narrow = detect(e, Track().add(1, 0).add(1, 5).add(8, 24).vec(), {4, -24}, true);
    EXPECT_FALSE(narrow.ok);
    EXPECT_TRUE(narrow.traced("Dynamic range <20 in wrdDtViterbi(), quiting..."));

    // Noise floor 6 dB (the third-lowest frame): the run at 17 dB is 8 dB above floor + 3, too
    // quiet for speech, and the utterance starts with the loud run at frame 26.
    const Vec loud = Track().add(2, 0).add(18, 6).add(5, 17).add(7, 40).add(1, 6).add(7, 40).add(10, 6).vec();
    const Detection d = detect(e, loud, {4, -24}, true);
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(d.S(), 26);
}

// A recording of steady noise, prepared as the pipeline prepares it, has no loud part.
TEST(WrdDtViterbi, FlatRecordingFailsWithTheDynamicRangeTrace) {
    LumeriseEngine e;
    speech::setDetectionFilters(e);
    std::vector<int16_t> samples(66150);
    speech::Noise noise(7);
    for (auto& s : samples) s = speech::toSample(300.0 * noise.gaussian());
    const speech::DetectionInput in = speech::prepareDetection(e, samples);
    ASSERT_EQ(in.loudness.n, 150);
    const Detection d = detect(e, in.loudness, {-22, 4, -24}, true, &in.frameValues, &in.x);
    EXPECT_FALSE(d.ok);
    EXPECT_EQ(d.lines, std::vector<std::string>{"Dynamic range <20 in wrdDtViterbi(), quiting..."});
    EXPECT_TRUE(d.allZero());
}

// Frames of digital silence (minus infinity dB, or the loudness filters' residue of a run of
// zeros, about -150 dB) are taken at the quietest level of the other frames and left out of the
// noise floor, so a word padded with digital silence is found where it would be with only its
// room noise around it; counted in the floor, they made the room noise look like speech.
TEST(WrdDtViterbi, DigitalSilenceFramesCountAsTheQuietestLevel) {
    const double inf = std::numeric_limits<double>::infinity();
    LumeriseEngine e;
    const Vec quiet = Track().add(40, -30).add(30, 10).add(40, -30).vec();
    const Detection a = detect(e, quiet, {4, -24}, true);
    ASSERT_TRUE(a.ok);
    EXPECT_EQ(a.S(), 41);
    for (double silence : {-inf, -151.0}) {
        for (int ends : {20, 0}) {  // at both ends, or only before the word
            Vec silent = quiet;
            for (int i = 0; i < 20; ++i) {
                silent[i] = silence;
                if (ends) silent[silent.n - 1 - i] = silence;
            }
            const Detection b = detect(e, silent, {4, -24}, true);
            ASSERT_TRUE(b.ok) << silence;
            EXPECT_EQ(a.word, b.word) << silence << " " << ends;
        }
    }
}

// ---------------------------------------------------------------------------------------------
// The search

// Five frames in the plain set-up: the only path visits every state once, so the changes fall
// on frames 2..5: S = 2, pause from 2 to 4, E = 5.
TEST(WrdDtViterbi, FiveFramesGiveFourChangesAtFramesTwoToFive) {
    LumeriseEngine e;
    const Detection d = detect(e, Track().add(1, 0).add(1, 30).add(1, 0).add(1, 30).add(1, 0).vec(), {4}, false);
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(d.word, (std::array<int, 2>{221, 551}));  // round(220.5), round(551.25)
    EXPECT_EQ(d.pause, (std::array<int, 2>{0, 221}));
    EXPECT_TRUE(d.traced("wordBnd1: 2"));
    EXPECT_TRUE(d.traced("wordBnd2: 5"));
    // The diagnostic table holds the stay counts of every state's best path, worked out by
    // hand for levels A = -3, 27, -3, 27, -3.
    const double stays[5][5] = {
        {0, 0, 0, 0, 0}, {1, 0, 0, 0, 0}, {2, 1, 0, 1, 0}, {3, 2, 1, 0, 1}, {4, 3, 0, 1, 0}};
    ASSERT_EQ(d.stay.nrows, 5);
    ASSERT_EQ(d.stay.ncols, 5);
    for (int t = 0; t < 5; ++t)
        for (int i = 0; i < 5; ++i) EXPECT_EQ(d.stay[t][i], stays[t][i]) << t << "," << i;
}

// Speech (A = 40), a pause of 10 frames and a final burst at A = 55. An affricate ending (-11)
// keeps the burst in the weak-ending state; for a stop ending (-3) the burst's loudness above
// 28 dB lowers that state's score (by 54 per frame here), so the search takes the burst as
// main speech instead, and the pause moves after it.
TEST(WrdDtViterbi, AffricateEndingKeepsTheWeakEndingScore) {
    LumeriseEngine e;
    const Vec loud = Track().add(30, 0).add(30, 43).add(10, 0).add(8, 58).add(40, 0).vec();
    const Detection ch = detect(e, loud, {-22, 5, -11}, false);
    ASSERT_TRUE(ch.ok);
    EXPECT_EQ(ch.S(), 31);
    EXPECT_EQ(ch.speechFrames(), 30);
    EXPECT_EQ(ch.pauseFrames(), 10);
    EXPECT_EQ(ch.endingFrames(), 8);
    EXPECT_EQ(ch.E(), 79);

    const Detection t = detect(e, loud, {-22, 5, -3}, false);
    ASSERT_TRUE(t.ok);
    EXPECT_EQ(t.S(), 31);
    EXPECT_GE(t.speechFrames(), 48);  // through the burst
}

// The weak-ending set-up holds the main speech to at least 21 frames before the pause (stay
// count 20), the pause to at most 31 (stay count 30) and the weak ending to at least 4; the
// plain set-up follows the loudness.
TEST(WrdDtViterbi, WeakEndingStayLimits) {
    LumeriseEngine e;
    struct Case {
        const char* what;
        Vec loud;
        int speech, pause, ending;  // frames of each in the track
    };
    const Case cases[] = {
        {"short speech", Track().add(30, 0).add(10, 43).add(15, 0).add(6, 43).add(40, 0).vec(), 10, 15, 6},
        {"long pause", Track().add(30, 0).add(30, 43).add(50, 0).add(6, 43).add(30, 0).vec(), 30, 50, 6},
        {"one-frame ending", Track().add(30, 0).add(30, 43).add(10, 0).add(1, 43).add(30, 0).vec(), 30, 10, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Detection plain = detect(e, c.loud, {4, -24}, false);
        ASSERT_TRUE(plain.ok);
        EXPECT_EQ(plain.S(), 31);
        EXPECT_EQ(plain.speechFrames(), c.speech);
        EXPECT_EQ(plain.pauseFrames(), c.pause);
        EXPECT_EQ(plain.endingFrames(), c.ending);

        const Detection weak = detect(e, c.loud, {4, -3}, false);
        ASSERT_TRUE(weak.ok);
        EXPECT_GE(weak.speechFrames(), 21);
        EXPECT_LE(weak.pauseFrames(), 31);
        EXPECT_GE(weak.endingFrames(), 4);
        EXPECT_LE(weak.endingFrames(), 51);
    }
}

// A word expected to end in a stop but said without a closure (the learner left the stop out,
// or never released it): the weak-ending search must still keep the whole word. The frame-by-
// frame search re-entered the pause and the weak ending on every frame, so no path could keep
// their limits, and the one it traced began in the middle of the search with an unreached
// state's score: "sign" scored against "sight" came out as its first 200 ms.
TEST(WrdDtViterbi, WeakEndingWithoutAClosureKeepsTheWholeWord) {
    LumeriseEngine e;
    struct Case {
        const char* what;
        int before, speech, after;  // frames of silence, speech, silence
    };
    const Case cases[] = {
        {"speech from the first frame, short tail", 1, 70, 15},
        {"speech from the first frame, long tail", 1, 70, 40},
        {"room before, short tail", 30, 70, 8},
        {"room before and after", 30, 70, 40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Vec loud = Track().add(c.before, 0).add(c.speech, 43).add(c.after, 0).vec();
        const Detection d = detect(e, loud, {-22, 5, -3}, false);
        ASSERT_TRUE(d.ok);
        EXPECT_LE(d.S(), c.before + 1);
        EXPECT_GE(d.E(), c.before + c.speech);
        EXPECT_GE(d.speechFrames(), c.speech - 1);
    }
}

// The flag widens the weak-ending list by the voiced stops (-2, -4, -6).
TEST(WrdDtViterbi, FlagAddsVoicedStopsToTheWeakEndings) {
    LumeriseEngine e;
    const Vec loud = Track().add(30, 0).add(10, 43).add(15, 0).add(6, 43).add(40, 0).vec();
    for (int last : {-2, -4, -6}) {
        SCOPED_TRACE(last);
        EXPECT_EQ(detect(e, loud, {4, last}, false).speechFrames(), 10);
        EXPECT_GE(detect(e, loud, {4, last}, true).speechFrames(), 21);
    }
    for (int last : {-1, -3, -5, -21, -23, -25, -11}) {
        SCOPED_TRACE(last);
        EXPECT_GE(detect(e, loud, {4, last}, false).speechFrames(), 21);
    }
}

// ---------------------------------------------------------------------------------------------
// Start rules and the voiced stretch

// Voiced stops: a weak prevoicing (A = 15, below the threshold 30) opens the utterance at
// frame 41, then a dip (A = 1, -2, 1) and the vowel (A = 42). The first ten frames after S sum
// to -5, the running sum is lowest at the last frame before the vowel (m = 14), the dip's lowest
// frame is index 3 of A[50..55], so S moves by 3 + 14 - 3 to 55. Without the prevoicing the
// start stays.
// A voiceless stop's burst and aspiration are quiet next to the vowel; the word starts with
// them as long as they stand clear of the room, not at the vowel.
TEST(WrdDtViterbi, VoicelessStopStartKeepsAQuietAspiration) {
    LumeriseEngine e;
    for (double aspiration : {25.0, 12.0}) {
        SCOPED_TRACE(aspiration);
        const Vec loud =
            Track().add(40, 0).add(6, aspiration).add(30, 45).add(40, 0).vec();
        Vec corr = aperiodic(loud.n);
        for (int i = 5 * 46; i < 5 * 76; ++i) corr[i] = 0.05;
        const Detection d = detect(e, loud, {-23, 2, -24}, false, &corr);
        ASSERT_TRUE(d.ok);
        EXPECT_EQ(d.S(), 40);  // the word as the voiceless-stop test above finds it
    }
}

TEST(WrdDtViterbi, VoicedStopStartMovesToTheDipBeforeTheRelease) {
    LumeriseEngine e;
    const Vec prevoiced = Track().add(40, 0).add(12, 18).add(1, 4).add(1, 1).add(1, 4).add(30, 45).add(40, 0).vec();
    const Detection d = detect(e, prevoiced, {-2, 3, -24}, true);
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(d.word[0], 6064);  // round(110.25 x 55)
    for (const char* line : {"wordBnd1: 41", "thr: 30", "sumV: -5", "minI: 14", "minIB: 3", "addPts: 14"})
        EXPECT_TRUE(d.traced(line)) << line;
    ASSERT_EQ(d.diag.n, 26);
    EXPECT_DOUBLE_EQ(d.diag[14], -7.5);

    const Detection plain = detect(e, Track().add(40, 0).add(30, 45).add(40, 0).vec(), {-6, 16}, true);
    ASSERT_TRUE(plain.ok);
    EXPECT_EQ(plain.S(), 41);
    EXPECT_TRUE(plain.traced("sumV: 55"));
}

TEST(WrdDtViterbi, VoicedStopNearTheEndRaises) {
    LumeriseEngine e;
    // The utterance starts 8 frames before the end of the track.
    const Vec loud = Track().add(40, 0).add(5, 45).add(3, 0).vec();
    try {
        detect(e, loud, {-4, 6, -24}, true);
        ADD_FAILURE() << "no error";
    } catch (const EngineError& err) {
        EXPECT_STREQ(err.what(), "newVec too small in wrdDtViterbi()");
    }
}

// Voiceless stops: a burst (A = 22) at frames 40..43 (0-based), the vowel after it, the
// real-time values periodic over 2-ms frames 221..339. The search starts at a = 197; the onset
// window (16 frames) first holds 14 periodic ones at index 30, the offset window (32 frames,
// from the back) 17 at index 36. The look-back from frame round(22 x 227 / 110) = 45 finds the
// last quiet frame before the burst: S = 40, whose end is the burst's first sample.
TEST(WrdDtViterbi, VoicelessStopStartAndVoicedStretch) {
    LumeriseEngine e;
    const Vec loud = Track().add(40, 0).add(4, 25).add(30, 45).add(40, 0).vec();
    Vec corr = aperiodic(loud.n);
    for (int i = 221; i < 340; ++i) corr[i] = 0.05;
    const Detection d = detect(e, loud, {-25, 4, -24}, true, &corr);
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(d.word, (std::array<int, 2>{4410, 8269}));  // 110.25 x 40, round(110.25 x 75)
    EXPECT_EQ(d.voiced, (std::array<int, 2>{22 * 227, 22 * 339}));
    for (const char* line : {"wordBnd1: 41", "wordBnd2: 75", "voicS: 197", "voicS: 376", "turnOn: 30",
                             "turnOff: 36", "stopPt: 45", "addPts: 21"})
        EXPECT_TRUE(d.traced(line)) << line;
}

// Fricatives near the recording's start (S at most 28): the look-back marks frames above 5 dB,
// and the start moves to the first of them. Here the fricative (A = 7, too quiet for the search)
// covers frames 10..15 (0-based) before two syllables: S moves from 17 to 11. (The dip between
// the syllables gives the search its pause, which would otherwise go where it costs least: at
// the fricative's end, opening the utterance there.)
TEST(WrdDtViterbi, FricativeStartNearTheBeginningFollowsTheLevel) {
    LumeriseEngine e;
    const Vec loud = Track().add(10, 0).add(6, 10).add(15, 45).add(3, 0).add(12, 45).add(30, 0).vec();
    for (int first : {-7, -9, -13, -17, -18}) {
        SCOPED_TRACE(first);
        const Detection d = detect(e, loud, {first, 1}, true);
        ASSERT_TRUE(d.ok);
        EXPECT_TRUE(d.traced("wordBnd1: 17"));
        EXPECT_TRUE(d.traced("minI: 9"));
        EXPECT_TRUE(d.traced("addPts: 6"));
        EXPECT_EQ(d.S(), 11);
    }
}

namespace {

// 40 frames of a faint floor, a hiss of 4-8 kHz over frames 40..45 (0-based), two syllables of
// a 150 Hz vowel over frames 46..60 and 64..75, then the floor again; frames of 441 samples.
Vec fricativeSignal(int frames) {
    Vec x(frames * 441);
    speech::Noise floor(3), hiss(4);
    std::vector<double> phases(64), freqs(64);
    for (int k = 0; k < 64; ++k) {
        freqs[k] = 4000.0 + 62.5 * k;
        phases[k] = 2 * std::numbers::pi * std::abs(hiss.gaussian());
    }
    for (int i = 0; i < x.n; ++i) {
        const int frame = i / 441;
        const double t = i / 44100.0;
        double v = 1e-4 * floor.gaussian();
        if (frame >= 40 && frame < 46)
            for (int k = 0; k < 64; ++k) v += 0.01 * std::sin(2 * std::numbers::pi * freqs[k] * t + phases[k]);
        if ((frame >= 46 && frame < 61) || (frame >= 64 && frame < 76))
            for (int h = 1; h <= 20; ++h) v += 0.3 / h * std::sin(2 * std::numbers::pi * 150.0 * h * t);
        x[i] = v;
    }
    return x;
}

// Average spectra of the sound distance, measured the way the sound distance measures: s (-7)
// is the hiss (frames 40..45), sh (-9) the vowel (frames 50..55); every other row 0. Row codes
// as the model files hold them.
void setSoundModel(LumeriseEngine& e, const Vec& x) {
    e.models.avgArray = Mat(46, 40, 0.0);
    e.models.avgArrayCodes = IMat(46, 40);
    for (int r = 0; r < 46; ++r)
        for (int c = 0; c < 40; ++c) e.models.avgArrayCodes[r][c] = r < 10 ? r + 1 : -(r - 9);
    for (auto [code, frame] : {std::pair{-7, 40}, std::pair{-9, 50}}) {
        const Vec part(x, frame * 441, (frame + 6) * 441 - 1);
        Vec half;
        decimate2(part, true, half);
        Mat mel, unused;
        ASSERT_TRUE(melFilterBank(e, half, 22050.0, 8000.0, true, false, mel, unused));
        Vec mean(40);
        meanCols(mel, mean);
        const int row = 9 - code;  // consonant code c has sound number 10 - c
        for (int c = 0; c < 40; ++c) e.models.avgArray[row][c] = mean[c];
    }
}

}  // namespace

// Fricatives later in the recording: the look-back also asks whether each frame sounds like
// the expected fricative rather than like the silence at the recording's start. The hiss
// (A = 5) covers frames 41..46 (1-based); the search starts at the vowel, frame 47. The distance
// of look-back frame k is measured over 25 ms that end about where frame k begins, so the
// hiss's first frame (k = 19) is judged on the floor before it: the running sum is lowest there
// and S moves by 26 - 19 - 2 = 5 to the hiss's second frame.
TEST(WrdDtViterbi, FricativeStartMovesBackOverFramesThatSoundLikeIt) {
    LumeriseEngine e;
    const Vec loud = Track().add(40, 0).add(6, 8).add(15, 45).add(3, 0).add(12, 45).add(40, 0).vec();
    const Vec x = fricativeSignal(loud.n);
    setSoundModel(e, x);
    const Detection d = detect(e, loud, {-7, 1, -24}, true, nullptr, &x);
    ASSERT_TRUE(d.ok);
    for (const char* line : {"wordBnd1: 47", "numF: 40", "minI: 19", "addPts: 5"})
        EXPECT_TRUE(d.traced(line)) << line;
    ASSERT_EQ(d.diag.n, 26);  // the running sum over the look-back
    EXPECT_NEAR(d.diag[19], -12.0, 1e-9);
    EXPECT_EQ(d.S(), 42);

    // The same frames judged as the start of a word whose first sound is modelled by the
    // vowel's spectrum: they sound more like the silence, and the start stays at the vowel.
    const Detection other = detect(e, loud, {-9, 1, -24}, true, nullptr, &x);
    ASSERT_TRUE(other.ok);
    EXPECT_GE(other.S(), 47);
}

TEST(WrdDtViterbi, SoundDistanceErrorsTravelUp) {
    LumeriseEngine e;
    const Vec loud = Track().add(40, 0).add(6, 8).add(15, 45).add(3, 0).add(12, 45).add(40, 0).vec();
    const Vec x = fricativeSignal(loud.n);
    setSoundModel(e, x);
    // No average spectrum is labelled with the code of h.
    for (int c = 0; c < 40; ++c) e.models.avgArrayCodes[26][c] = 5;
    try {
        detect(e, loud, {-17, 1, -24}, true, nullptr, &x);
        ADD_FAILURE() << "no error";
    } catch (const EngineError& err) {
        EXPECT_STREQ(err.what(), "phon not found in avgFreqsArray in getSoundDist()");
    }
}

// ---------------------------------------------------------------------------------------------
// Sound distance parts

TEST(RmsDiff, RootMeanSquaredDifferencePerRow) {
    const double cells[] = {1, 2, 3, 4, 0, 0, 0, 0};
    const Mat m(2, 4, cells);
    const double ref[] = {1, 0, 3, 0};
    Vec out(2);
    rmsDiff(m, Vec(ref, 4), out);
    EXPECT_DOUBLE_EQ(out[0], std::sqrt((4.0 + 16.0) / 4.0));
    EXPECT_DOUBLE_EQ(out[1], std::sqrt((1.0 + 9.0) / 4.0));

    Vec wrong(3, 9.0);
    try {
        rmsDiff(m, Vec(3, 0.0), out);
        ADD_FAILURE();
    } catch (const EngineError& err) {
        EXPECT_STREQ(err.what(), "input vector sizes unequal in rmsDiff(Mat,Vec,Vec)");
    }
    try {
        rmsDiff(m, Vec(ref, 4), wrong);
        ADD_FAILURE();
    } catch (const EngineError& err) {
        EXPECT_STREQ(err.what(), "output vector size incorrect in rmsDiff(Mat,Vec,Vec)");
    }
    EXPECT_EQ(wrong[0], 9.0);
}

TEST(GetSoundDist, NearerTheExpectedSpectrumThanSilenceIsPositive) {
    LumeriseEngine e;
    const Vec x = fricativeSignal(80);
    setSoundModel(e, x);
    Vec hiss(10 * 441), silence(10 * 441), vowel(10 * 441);
    for (int i = 0; i < hiss.n; ++i) {
        hiss[i] = x[36 * 441 + i];  // 4 frames of floor, then the hiss
        silence[i] = x[i];
        vowel[i] = x[50 * 441 + i];
    }
    const IVec codes = codesOf({-7, 1});
    Vec r;
    getSoundDist(e, hiss, codes, silence, r);
    ASSERT_EQ(r.n, 8);  // (2205 - 551) / 221 + 1 frames at 22050 Hz
    EXPECT_LT(r[0], 0.0);
    EXPECT_LT(r[1], 0.0);
    for (int t = 3; t < r.n; ++t) EXPECT_GT(r[t], 0.0) << t;
    // A signal shorter than one frame gives no distances.
    getSoundDist(e, Vec(1000, 0.0), codes, silence, r);
    EXPECT_EQ(r.n, 0);

    e.models.avgArray = Mat(46, 39, 0.0);
    EXPECT_THROW(getSoundDist(e, vowel, codes, silence, r), EngineError);
    try {
        getSoundDist(e, vowel, codes, silence, r);
    } catch (const EngineError& err) {
        EXPECT_STREQ(err.what(), "wrong size in avgFreqsArray in getSoundDist()");
    }
}

// ---------------------------------------------------------------------------------------------
// Spoken words

// Words spoken by espeak-ng (US male voice), padded with 0.5 s of silence over a noise floor at
// -60 dBFS, prepared as the pipeline prepares a recording. The detected utterance (samples 4V
// to 4U - 1) lies within 30 ms of the synthesiser's speech. The words cover no start rule,
// both stop rules and the weak endings (stops, and the affricate of "much").
TEST(WrdDtViterbi, SpokenWordsAreFoundWithin30Ms) {
    if (!speech::espeakAvailable()) {
        if (speech::espeakRequired()) FAIL() << speech::kEspeakMissing;
        GTEST_SKIP() << speech::kEspeakMissing;
    }
    struct Word {
        const char* text;
        std::vector<int> codes;
    };
    const Word words[] = {
        {"nine", {-24, 14, -24}}, {"water", {-15, 6, -20, 12}}, {"apple", {4, -1, 11, -31}},
        {"cat", {-25, 4, -3}},    {"pen", {-21, 3, -24}},       {"bed", {-2, 3, -4}},
        {"much", {-22, 5, -11}},
    };
    LumeriseEngine e;
    speech::setDetectionFilters(e);
    constexpr double tolerance = 0.030 * 44100;
    for (const Word& w : words) {
        SCOPED_TRACE(w.text);
        speech::WordOptions o;
        o.noiseDbfs = -60.0;
        const auto word = speech::paddedWord(w.text, o);
        ASSERT_TRUE(word.has_value()) << "espeak-ng gave no audio";
        const speech::DetectionInput in = speech::prepareDetection(e, word->samples);
        const Detection d = detect(e, in.loudness, w.codes, w.codes.size() != 1, &in.frameValues, &in.x);
        ASSERT_TRUE(d.ok);
        EXPECT_NEAR(4.0 * d.word[0], word->start, tolerance);
        EXPECT_NEAR(4.0 * d.word[1] - 1, word->end, tolerance);
        // The voiced stretch lies inside the speech.
        EXPECT_LT(d.voiced[0], d.voiced[1]);
        EXPECT_GE(4.0 * d.voiced[0], word->start - tolerance);
        EXPECT_LE(4.0 * d.voiced[1], word->end + tolerance);
    }
}
