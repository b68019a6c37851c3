// The trainer's own pieces whose faults would hide in the numbers, and the committed models:
// they load, fit every consumer's shapes, and score a held-out voice's word plausibly.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <array>
#include <filesystem>
#include <set>

#include "analyse_session.h"
#include "classifier.h"
#include "datafiles.h"
#include "engine.h"
#include "filters.h"
#include "formants.h"
#include "generator.h"
#include "minpairs.h"
#include "model_files.h"
#include "pair_files.h"
#include "states.h"
#include "testmodels.h"
#include "utterance.h"

namespace fs = std::filesystem;
using namespace varnolt::trainer;

namespace {

// Path of the committed models, fixed at build time.
const std::string kModels = VARNOLT_COMMITTED_MODELS;  // the folder holding datafiles_dat/

// Three planes of two one-column rows. File row 4 (value 11) is 4 mod 3 = plane 1, 4 div 3 = row
// 1.
TEST(TrainerFiles, ThreeDimensionalRowsInterleavePlanes) {
    Cube c(3, 2, 1);
    for (int p = 0; p < 3; ++p)
        for (int r = 0; r < 2; ++r) c.at(p, r, 0) = 10 * p + r;
    // File row r is plane r mod 3, row r div 3; the engine's loader reads it back the same way.
    EXPECT_EQ(tableText(interleaveRows(c)), "0\n10\n20\n1\n11\n21\n");
    // The cube is written and then read back by the engine's own loader, which checks the same
    // plane order from the reading side.
    lumerise::TempDir dir("trainer");
    writeCube(dir.path() + "x_v_3.dat", c);
    lumerise::Mat3D m;
    lumerise::load3D(dir.path(), "x", "v", 3, m);
    for (int p = 0; p < 3; ++p)
        for (int r = 0; r < 2; ++r) EXPECT_EQ(m[p][r][0], 10 * p + r);
}

TEST(TrainerFiles, NumbersAreFixedAndRowsEndInALineBreak) {
    Table t(2, 2);
    t.v = {1.0 / 3.0, -0.0, 1e-12, 250};
    // One third is written with nine decimals, negative zero as 0, a tiny value in exponent form
    // and a whole number without decimals.
    EXPECT_EQ(tableText(t), "0.333333333 0\n1e-12 250\n");
    // A NaN throws instead of reaching a file.
    t.v[0] = std::nan("");
    EXPECT_THROW(tableText(t), std::runtime_error);
}

// Classes 0 and 1 have four vectors each. The last class has one, so its pairs stay at their
// defaults.
TEST(TrainerFiles, PairModelFillsBothOrdersAndNeverAZeroVariance) {
    std::vector<ClassStats> cls(3, ClassStats(2));
    const double a[] = {1.0, 5.0}, b[] = {3.0, 5.0};
    for (int i = 0; i < 4; ++i) {
        cls[0].add(a);  // constant: a variance of 0 on its own
        cls[1].add(b);
    }
    cls[2].add(a);  // too few vectors
    // Feature 0 has class means 1 and 3, so its midpoint is 2 in both orders. Its weights are -2
    // and 2, and the sign follows which class comes first. Feature 1 has no spread in either
    // class, so its variance rests on the kMinVariance floor.
    const PairModel m = pairDiscriminants(cls, 2, 2);
    EXPECT_DOUBLE_EQ(m.mean.at(0, 1, 0), 2.0);
    EXPECT_DOUBLE_EQ(m.mean.at(1, 0, 0), 2.0);
    EXPECT_DOUBLE_EQ(m.k.at(0, 1, 0), -2.0);
    EXPECT_DOUBLE_EQ(m.k.at(1, 0, 0), 2.0);
    EXPECT_EQ(m.var.at(0, 1, 1), m.var.at(1, 0, 1));
    for (double v : m.var.v) EXPECT_GE(v, kMinVariance);
    // Unused pairs and the diagonal: variance 1, weight 0.
    EXPECT_EQ(m.var.at(0, 2, 0), 1.0);
    EXPECT_EQ(m.k.at(0, 2, 0), 0.0);
    EXPECT_EQ(m.k.at(1, 1, 1), 0.0);
}

// Each case lays its codes out as equal segments and compares the expanded state codes. The whole
// sample range must survive the splitting.
TEST(TrainerStates, ExpansionMatchesTheSegmentationsStates) {
    struct Case {
        std::vector<int> codes;
        std::vector<int> states;
    };
    const Case cases[] = {
        {{-21, 2, -3}, {-1, 2, -35, -3}},  // aspirated onset recoded, closure before t
        {{-24, 2, -3}, {-24, 2, -35, -3}},
        {{5, -24, -3}, {5, -24, -3}},            // no closure after a nasal
        {{-12, 6, -12}, {-9, -16, 6, -16, -9}},  // the affricate, reversed at the word end
        {{-2, 14, -8}, {-2, 6, 2, -8, -7}},      // diphthong in two states, final z released
        {{-19, 13}, {-19, 3, 2}},
    };
    for (const Case& c : cases) {
        std::vector<Segment> segs;
        // Segment i covers samples 1000 i to 1000 (i + 1), so every split point falls on a whole
        // sample.
        for (size_t i = 0; i < c.codes.size(); ++i)
            segs.push_back({c.codes[i], int(1000 * i), int(1000 * (i + 1))});
        const auto st = stateSegments(segs);
        std::vector<int> got;
        for (const Segment& s : st) got.push_back(s.code);
        EXPECT_EQ(got, c.states);
        EXPECT_EQ(st.front().start, 0);
        EXPECT_EQ(st.back().end, int(1000 * c.codes.size()));
    }
}

// Second-order high-pass at 150 Hz for 44.1 kHz, checked to twelve decimals.
TEST(TrainerFilters, EqualLoudnessSecondStageIsThePublishedHighPass) {
    const FilterCoefficients f = butterworthHighPass2(150.0, 44100.0);
    EXPECT_NEAR(f.b[0], 0.98500175787242, 1e-12);
    EXPECT_NEAR(f.b[1], -1.9700035157448, 1e-12);
    EXPECT_NEAR(f.a[1], -1.9697785558262, 1e-12);
    EXPECT_NEAR(f.a[2], 0.9702284756635, 1e-12);
    // The Yule-Walker stage lifts the ear's most sensitive region over the low end.
    const FilterCoefficients yw = equalLoudnessYuleWalk44k();
    // The magnitude at 3500 Hz must exceed the magnitude at 100 Hz.
    EXPECT_GT(magnitudeAt(yw, 3500.0, 44100.0), magnitudeAt(yw, 100.0, 44100.0));
}

// ---------------------------------------------------------------------------------------------
// The committed models

class CommittedModels : public ::testing::TestWithParam<bool> {};

// Runs once per gender with that gender's voice. It checks every table's shape against the sizes
// its consumer indexes with.
TEST_P(CommittedModels, LoadAndFitEveryConsumer) {
    const bool male = GetParam();
    lumerise::LumeriseEngine e;
    ASSERT_TRUE(e.LoadModels(kModels.c_str(), male, male ? "Torvin" : "Lessa")) << e.lastError;
    const lumerise::Models& m = e.models;
    EXPECT_EQ(m.hpfNum.n, m.hpfDen.n);
    EXPECT_EQ(m.hpfDen[0], 1.0);
    EXPECT_EQ(m.earYB.n, 11);
    EXPECT_EQ(m.earYA.n, 11);
    EXPECT_EQ(m.earBA[0], 1.0);
    EXPECT_EQ(m.hpfSilenceDen[0], 1.0);
    EXPECT_EQ(m.headSetDiff.n, 40);
    for (const lumerise::Mat3D* c : {&m.frictK, &m.frictVar, &m.frictMean}) {
        EXPECT_EQ(c->d1, 4);
        EXPECT_EQ(c->d2, 4);
        EXPECT_EQ(c->d3, 40);
    }
    // 46 by 46 matches the sound numbers 1..46 that soundOfCode gives.
    for (const lumerise::Mat3D* c : {&m.allDiscK, &m.allDiscVar, &m.allDiscMean}) {
        EXPECT_EQ(c->d1, 46);
        EXPECT_EQ(c->d2, 46);
        EXPECT_EQ(c->d3, 40);
    }
    EXPECT_EQ(m.formants.nrows, 10);
    EXPECT_EQ(m.formants.ncols, 2);
    EXPECT_EQ(m.avgArray.nrows, 46);
    EXPECT_EQ(m.avgArray.ncols, 40);
    EXPECT_EQ(m.avgArrayCodes.nrows, 46);
    // Row 0 holds the first vowel. Row 10 holds consonant -1, which is codeOfSound(11).
    EXPECT_EQ(m.avgArrayCodes[0][0], 1);
    EXPECT_EQ(m.avgArrayCodes[10][0], -1);
    EXPECT_EQ(m.avgFreqsArrayFrict.nrows, 40);
    EXPECT_EQ(m.avgFreqsArrayFrict.ncols, 4);
    EXPECT_EQ(m.voicFreqMean.n, 128);
    EXPECT_EQ(m.voicFreqK.n, 128);
    EXPECT_EQ(m.voicAllMean.n, 4);
    EXPECT_EQ(m.vowelDiscK.nrows, 100);
    EXPECT_EQ(m.vowelDiscK.ncols, 40);
    EXPECT_EQ(m.consConfsMat.nrows, 36);
    EXPECT_GE(m.consConfsMat.ncols, 5);
    EXPECT_EQ(m.fractMat.nrows, 5);
    EXPECT_EQ(m.fractMat.ncols, 36);
    EXPECT_EQ(m.shChK.n, 3);
    EXPECT_GE(m.bvK.n, 39);
    EXPECT_EQ(m.ffthK.nrows, 8);
    EXPECT_EQ(m.ffthK.ncols, 21);
    EXPECT_EQ(m.ffthallK.n, 8);
    EXPECT_EQ(m.baVect.nrows, 84);
    EXPECT_GT(m.baVect.ncols, 0);

    // Every stand-in is a sound of the classifier (or empty), every penalty below 1.
    std::set<int> sounds(lumerise::discSounds, lumerise::discSounds + lumerise::kDiscSoundCount);
    // A consonant code is turned into a sound number by the soundOfCode rule, e.g. -3 → 13.
    // fractMat is read transposed: its row c, column r pairs with consConfsMat row r, column c.
    for (int r = 0; r < 36; ++r)
        for (int c = 0; c < 5; ++c) {
            const int code = m.consConfsMat[r][c];
            EXPECT_TRUE(code == 0 || sounds.count(code > 0 ? code : 10 - code)) << r << " " << code;
            EXPECT_GE(m.fractMat[c][r], 0.0);
            EXPECT_LT(m.fractMat[c][r], 1.0);
        }
    // Divisors: no variance of 0 anywhere.
    for (int a = 0; a < 46; ++a)
        for (int b = 0; b < 46; ++b)
            for (int f = 0; f < 40; ++f) ASSERT_GT(m.allDiscVar[a][b][f], 0.0);
    // Variances divide in the tests that use them, so each must be above 0.
    for (int r = 0; r < 100; ++r)
        for (int c = 0; c < 40; ++c) EXPECT_GT(m.vowelDiscVar[r][c], 0.0);
    for (double v : m.voicFreqVar) EXPECT_GT(v, 0.0);
    for (double v : m.voicAllVar) EXPECT_GT(v, 0.0);
}

// true loads the male voice "Torvin", false the female voice "Lessa".
INSTANTIATE_TEST_SUITE_P(BothGenders, CommittedModels, ::testing::Values(true, false));

// A word of a held-out voice against teacher data made from a training voice.
struct Spoken {
    std::vector<int16_t> pcm;
    std::vector<PhoneLabel> labels;
};

// Draw number 7 with variation switched off. The voice is set on the synthesis parameters again
// after the draw. The labels are copied as start, end and code.
Spoken speak(const std::string& word, const std::string& voice) {
    using namespace varnolt::speechgen;
    Options o;
    o.variation.enabled = false;
    UtteranceParams p = drawParams(7, voice, word, 0, o);
    p.synth.voice = voice;
    const Utterance u = makeUtterance(word, p, o);
    Spoken s;
    s.pcm = u.pcm;
    for (const Label& l : u.labels) s.labels.push_back({l.start, l.end, l.code});
    return s;
}

// Teacher word files as the course is made: the synthesiser's phonemes and times on the
// trimmed word, the engine's formant tracks of its vowels.
lumerise::TeacherWord teacherData(const lumerise::LumeriseEngine& e, const Spoken& s) {
    // The word is cut from its labels with the voice's gender models. Its segments are in samples
    // of that cut.
    const Prepared p = prepareUtterance(e, s.pcm, s.labels, e.maleModels);
    EXPECT_TRUE(p.ok) << p.error;
    const int P = int(p.segs.size());
    lumerise::TeacherWord t;
    t.phoneme = lumerise::IMat(2, P + 1);
    lumerise::IVec codes(P), bounds(P + 1);
    for (int i = 0; i <= P; ++i) {
        const int at = i < P ? p.segs[size_t(i)].start : p.segs.back().end;
        t.phoneme[0][i] = i < P ? p.segs[size_t(i)].code : -100;
        // Milliseconds from the first segment's start at 44.1 kHz, e.g. 22050 samples → 500 ms.
        // The closing column holds code -100 at the last segment's end.
        t.phoneme[1][i] = (at - p.segs.front().start) * 1000 / 44100;
        if (i < P) codes[i] = p.segs[size_t(i)].code;
        // Bounds are halved sample positions, e.g. 22050 → 11025.
        bounds[i] = at / 2;
    }
    lumerise::MatArray tracks;
    lumerise::IVec counts;
    lumerise::Vec pitch;
    lumerise::trackVowelFormants(e, p.h, p.half, codes, p.candValues, p.candLags, e.models.formants,
                                 bounds, tracks, counts, pitch);
    // The cube gets at least one point and one vowel, so an empty track list still gives a usable
    // cube.
    int points = 1;
    for (int v = 0; v < tracks.count(); ++v) points = std::max(points, tracks[v].ncols);
    t.formants = lumerise::IMat3D(2, points, std::max(tracks.count(), 1), 0);
    for (int v = 0; v < tracks.count(); ++v)
        for (int k = 0; k < tracks[v].ncols; ++k) {
            t.formants[0][k][v] = int(tracks[v][0][k]);
            t.formants[1][k][v] = int(tracks[v][1][k]);
        }
    // One frame per 10 ms of the final time, plus one, e.g. 500 ms → 51 frames. Loudness is flat
    // at 40. Pitch has five values per frame, at 120 or 210 by gender.
    const int frames = t.phoneme[1][P] / 10 + 1;
    t.loud = lumerise::Vec(frames, 40.0);
    t.pitch = lumerise::Vec(5 * frames, e.maleModels ? 120.0 : 210.0);
    return t;
}

// Makes a teacher word from one voice and has a different voice say `said`. It prints each phoneme
// as code:heard/score, then any contrast bars, and returns the total score.
double scoreOf(const std::string& said, const std::string& teacherWord, bool male,
               const std::optional<varnolt::tools::PairRequest>& pair = std::nullopt) {
    lumerise::TempDir dir("trainer_word");
    // The link lets the session find the committed models under the temporary root, next to the
    // teacher word written there.
    fs::create_directory_symlink(fs::absolute(kModels + "datafiles_dat"),
                                 dir.path() + "datafiles_dat");
    lumerise::LumeriseEngine e;
    EXPECT_TRUE(e.LoadModels(kModels.c_str(), male, male ? "Torvin" : "Lessa"));
    const std::string teacherVoice = male ? "en-us" : "en-us+f2";
    const std::string learnerVoice = male ? "en-us+m4" : "en-us+f4";
    lumerise::writeTeacherWord(dir.path(), male ? "Torvin" : "Lessa", teacherWord,
                               teacherData(e, speak(teacherWord, teacherVoice)),
                               lumerise::WordFiles::Separate);
    const Spoken learner = speak(said, learnerVoice);
    varnolt::tools::AnalyseSession session;
    varnolt::tools::ModelSettings ms;
    ms.dataRoot = dir.path();
    ms.outputDir = dir.path();
    ms.voice = male ? "Torvin" : "Lessa";
    ms.male = male;
    std::string error;
    EXPECT_TRUE(session.loadModels(ms, error)) << error;
    const auto report = session.analyse(learner.pcm, teacherWord, pair);
    EXPECT_TRUE(report.ok) << report.error;
    std::printf("  %s said for %s (%s): %.1f [", said.c_str(), teacherWord.c_str(),
                male ? "male" : "female", report.totalScore);
    for (const auto& ph : report.phonemes)
        std::printf(" %d:%d/%.0f", ph.code.value_or(0), ph.heard, ph.score);
    std::printf(" ]");
    if (report.contrast)
        for (double c : *report.contrast) std::printf(" %.0f", c);
    std::printf("\n");
    return report.totalScore;
}

// Cut by word detection, the utterance and its labels move together: the cut is the same
// recording as the labels' cut from another start (sample for sample), and every phoneme inside
// both cuts lies at the same place in the recording; the phonemes fill the stretch word
// detection found, without gaps.
TEST(TrainerCut, WordDetectionKeepsTheLabelledPhonemesInPlace) {
    // Each word is cut twice from the same recording: once by its labels and once by word
    // detection.
    lumerise::LumeriseEngine e;
    ASSERT_TRUE(e.LoadModels(kModels.c_str(), true, "Torvin"));
    for (const char* word : {"ship", "seashell", "tomato"}) {
        const Spoken s = speak(word, "en-us+m4");
        const Prepared a = prepareUtterance(e, s.pcm, s.labels, true, Cut::Labels);
        const Prepared b = prepareUtterance(e, s.pcm, s.labels, true, Cut::WordDetection);
        ASSERT_TRUE(a.ok && b.ok) << word << ": " << a.error << b.error;
        // The cuts must differ, or the shift checks below would prove nothing.
        EXPECT_NE(a.cutStart, b.cutStart) << word;
        // If a starts at 1000 and b at 1200, the shift is 200, and a's sample 200 is b's sample 0.
        // The loop starts at max(0, shift), so b's index is never negative.
        const int shift = b.cutStart - a.cutStart;
        int same = 0;
        for (int i = std::max(0, shift); i < a.mel.n && i - shift < b.mel.n; ++i, ++same)
            ASSERT_EQ(a.mel[i], b.mel[i - shift]) << word << " sample " << i;
        EXPECT_GT(same, 10000) << word;
        for (const Segment& sb : b.segs) {
            // Finds the label-cut segment that overlaps sb once both are placed in the recording
            // by adding their cut starts.
            const auto la = std::find_if(a.segs.begin(), a.segs.end(), [&](const Segment& x) {
                return x.end + a.cutStart > sb.start + b.cutStart &&
                       x.start + a.cutStart < sb.end + b.cutStart;
            });
            ASSERT_NE(la, a.segs.end()) << word;
            EXPECT_EQ(la->code, sb.code) << word;
            // A boundary at the detection cut's edge may be clipped by the cut. Only inner
            // boundaries must match exactly.
            if (sb.start > 0) {
                EXPECT_EQ(la->start + a.cutStart, sb.start + b.cutStart) << word;
            }
            if (sb.end < b.h.n) {
                EXPECT_EQ(la->end + a.cutStart, sb.end + b.cutStart) << word;
            }
        }
        // Consecutive segments share their boundary, so nothing is left between them.
        for (size_t i = 1; i < b.segs.size(); ++i) EXPECT_EQ(b.segs[i].start, b.segs[i - 1].end);
    }
}

// Disabled, so it only runs when asked for. Each pair is said first and taught second, so the list
// mixes right words with swapped ones.
TEST(CommittedModelsHeldOut, DISABLED_Survey) {
    const char* pairs[][2] = {
        {"sea", "sea"},   {"she", "sea"},   {"light", "light"}, {"right", "light"},
        {"thin", "thin"}, {"fin", "thin"},  {"vest", "vest"},   {"west", "vest"},
        {"me", "me"},     {"knee", "me"},   {"cat", "cat"},     {"cut", "cat"},
        {"hat", "hat"},   {"fat", "hat"},   {"boy", "boy"},     {"measure", "measure"},
        {"sing", "sing"}, {"sink", "sing"}, {"zoo", "zoo"},     {"sue", "zoo"}};
    for (bool male : {true, false})
        for (const auto& p : pairs) scoreOf(p[0], p[1], male);
}

// For each pair, place picks the taught word, and both words are said against it.
TEST(CommittedModelsHeldOut, DISABLED_PairSurvey) {
    struct Pair {
        const char* name;
        const char* first;
        const char* second;
    };
    const Pair pairs[] = {{"Best or vest", "best", "vest"},
                          {"Boat or vote", "boat", "vote"},
                          {"Ship or chip", "ship", "chip"},
                          {"Fin or thin", "fin", "thin"},
                          {"First or thirst", "first", "thirst"}};
    for (bool male : {true, false})
        for (const Pair& p : pairs)
            for (int place : {1, 2})
                for (const char* said : {p.first, p.second})
                    scoreOf(said, place == 1 ? p.first : p.second, male,
                            varnolt::tools::PairRequest{p.name, place, 0});
}

// The right word must score at least 50 and beat the swapped word, for both genders.
TEST(CommittedModelsHeldOut, CorrectWordScoresWellAndBetterThanASwap) {
    for (bool male : {true, false}) {
        // l and r: a contrast the whole-word analysis hears (unlike ʃ and tʃ, which it merges).
        const double right = scoreOf("light", "light", male);
        const double wrong = scoreOf("right", "light", male);
        EXPECT_GE(right, 50.0);
        EXPECT_GT(right, wrong);
    }
}

}  // namespace

// The minimal-pair files: fitted to two clusters, each test hears each cluster as its own word
// (a sign slip in a direction or in the threshold's shift would swap or merge them).
TEST(TrainerPairFiles, FittedTestsHearBothClustersRight) {
    std::vector<std::array<double, 3>> ship, chip;
    std::vector<std::vector<double>> fin, thin;
    for (int i = 0; i < 40; ++i) {
        const double jitter = std::sin(1.7 * i);  // deterministic spread, overlapping a little
        // With jitter in [-1, 1], the first feature spans 550..850 against 100..400, so it never
        // overlaps. The second spans 4500..7500 against 2000..5000, which overlap. The third spans
        // 0.03..0.07 against 0.13..0.17.
        ship.push_back({700.0 + 150.0 * jitter, 6000.0 + 1500.0 * jitter, 0.05 + 0.02 * jitter});
        chip.push_back({250.0 - 150.0 * jitter, 3500.0 - 1500.0 * jitter, 0.15 - 0.02 * jitter});
        std::vector<double> f(size_t(kFfthBands * kFfthLevels)), th(f.size());
        for (size_t j = 0; j < f.size(); ++j) {
            // Tilt runs from -1 at level 0 to +1 at level 20 in each band. Both words share the
            // same wobble at the same i and j, so fin minus thin is exactly -tilt, e.g. 1 at level
            // 0.
            const double tilt = (double(j % kFfthLevels) - 10.0) / 10.0;
            const double wobble = 0.3 * std::sin(0.37 * double(j) + 2.1 * i);
            f[j] = -0.5 * tilt + wobble;   // frication falling within each band
            th[j] = 0.5 * tilt + wobble;   // and the other way round
        }
        fin.push_back(f);
        thin.push_back(th);
    }
    // Bars below 0.5 mean the first word and bars from 0.5 mean the second, so ship and fin must
    // fall below and chip and thin must not.
    const PairFiles pf = fitPairFiles(ship, chip, fin, thin);
    EXPECT_GE(pf.shChRight, 0.95);
    EXPECT_GE(pf.ffthRight, 0.95);
    for (const auto& x : ship) EXPECT_LT(shChBar(pf, x), 0.5);
    for (const auto& x : chip) EXPECT_GE(shChBar(pf, x), 0.5);
    for (const auto& x : fin) EXPECT_LT(ffthBar(pf, x), 0.5);
    for (const auto& x : thin) EXPECT_GE(ffthBar(pf, x), 0.5);
}

// The trainer measures the words as the engine's contrast test does: with the committed files,
// its bar and the engine's agree on real synthesised words of both lessons.
TEST(TrainerPairFiles, MeasuredLikeTheEnginesTest) {
    // The engine's loaded male files are copied into a PairFiles, so the trainer's bar and the
    // engine's own test use the same numbers on the same prepared word.
    lumerise::LumeriseEngine e;
    ASSERT_TRUE(e.LoadModels(kModels.c_str(), true, "Torvin"));
    const lumerise::Models& m = e.models;
    PairFiles pf;
    pf.shChMean.assign(m.shChMean.data, m.shChMean.data + 3);
    pf.shChVar.assign(m.shChVar.data, m.shChVar.data + 3);
    pf.shChK.assign(m.shChK.data, m.shChK.data + 3);
    pf.ffthMean = Table(kFfthBands, kFfthLevels);
    pf.ffthVar = Table(kFfthBands, kFfthLevels);
    pf.ffthK = Table(kFfthBands, kFfthLevels);
    for (int i = 0; i < kFfthBands; ++i)
        for (int j = 0; j < kFfthLevels; ++j) {
            pf.ffthMean.at(i, j) = m.ffthMean[i][j];
            pf.ffthVar.at(i, j) = m.ffthVar[i][j];
            pf.ffthK.at(i, j) = m.ffthK[i][j];
        }
    pf.ffthallMean.assign(m.ffthallMean.data, m.ffthallMean.data + kFfthBands);
    pf.ffthallVar.assign(m.ffthallVar.data, m.ffthallVar.data + kFfthBands);
    pf.ffthallK.assign(m.ffthallK.data, m.ffthallK.data + kFfthBands);

    struct Case {
        const char* word;
        int lessonNum;  // 10: ship or chip, 5: fin or thin
    };
    for (const Case& c : {Case{"ship", 10}, Case{"chip", 10}, Case{"fin", 5}, Case{"thin", 5}}) {
        const Spoken s = speak(c.word, "en-us+m4");
        const Prepared p = prepareUtterance(e, s.pcm, s.labels, true, Cut::WordDetection);
        ASSERT_TRUE(p.ok) << c.word << ": " << p.error;
        double mine = 0.0;
        if (c.lessonNum == 10) {
            const auto x = shChFeatures(p);
            ASSERT_TRUE(x) << c.word;
            mine = shChBar(pf, *x);
        } else {
            const auto x = ffthLevels(e, p);
            ASSERT_TRUE(x) << c.word;
            mine = ffthBar(pf, *x);
        }
        // Only the measured word's fields carry data here. The code and bound vectors hold zeros
        // and the extra frame matrix is empty.
        const lumerise::IVec codes(1, 0), bounds(2, 0);
        const lumerise::Vec none;
        const lumerise::Mat noFrames;
        const lumerise::ContrastInput in{p.h, p.mel, p.voicedStart, p.voicedEnd, 0, 0, codes,
                                         bounds, p.frameValues, p.earLoud, p.mel8, noFrames};
        lumerise::PairLesson lesson;
        lesson.isPair = true;
        lesson.lessonNum = c.lessonNum;
        const lumerise::ContrastResult r = lumerise::lessonContrast(e, lesson, in);
        // The engine's bar is clipped to [0, 1] and the trainer's is not, so the trainer's bar is
        // clipped before comparing.
        EXPECT_NEAR(std::clamp(mine, 0.0, 1.0), r.bar, 1e-9) << c.word;
        // Below 0.5 the engine must report the first word's sound (-9 or -13), otherwise the
        // second word's sound (-11 or -18).
        EXPECT_EQ(mine < 0.5 ? (c.lessonNum == 10 ? -9 : -13) : (c.lessonNum == 10 ? -11 : -18),
                  r.heardCode)
            << c.word;
        if (c.lessonNum != 5) continue;
        // The frication bar is steep and mostly clipped: sweep the final direction's length
        // along one band at a time, so that the bar crosses its unclipped range where the two
        // measurements must agree to the digit.
        lumerise::LumeriseEngine swept = e;
        int inside = 0;
        for (int band = 0; band < kFfthBands; ++band)
            for (double s = 0.2; s < 3.0; s *= 1.05) {
                PairFiles q = pf;
                // Both copies get zero means, unit variances and a single nonzero weight, so the
                // trainer and the engine compute the same one-band bar.
                q.ffthallMean.assign(kFfthBands, 0.0);
                q.ffthallVar.assign(kFfthBands, 1.0);
                q.ffthallK.assign(kFfthBands, 0.0);
                q.ffthallK[size_t(band)] = s;
                for (int i = 0; i < kFfthBands; ++i) {
                    swept.models.ffthallMean[i] = 0.0;
                    swept.models.ffthallVar[i] = 1.0;
                    swept.models.ffthallK[i] = i == band ? s : 0.0;
                }
                // The levels were already checked to exist for this word above.
                const double ours = std::clamp(ffthBar(q, *ffthLevels(e, p)), 0.0, 1.0);
                const double theirs = lumerise::lessonContrast(swept, lesson, in).bar;
                ASSERT_NEAR(ours, theirs, 1e-9) << c.word << " band " << band << " length " << s;
                if (ours > 0.0 && ours < 1.0) ++inside;
            }
        // At least one length must leave the bar strictly between 0 and 1, or only the clipped
        // ends would have been compared.
        EXPECT_GT(inside, 0) << c.word;
    }
}
