// The result rules without an engine: syllable and overall scores, the result building over
// hand-made engine outputs, the item mapping, curves, spans and ranges, and the score settings.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "audio/client/LumeriseResults.h"
#include "audio/client/THalvikDLLUnit.h"
#include "shell/DUtilitiesDatamodule.h"

namespace {

// Builds one item phoneme. A display of 1 is the only value the item mapping counts as scored; the
// tests below show 0 and 2 both give Scored false.
TSyllablePhoneme phon(int code, int display = 1) {
    TSyllablePhoneme p;
    p.PhonemeValue = code;
    p.Display = display;
    return p;
}

TSyllable syl(const QString& name, const QList<TSyllablePhoneme>& phonemes) {
    TSyllable s;
    s.Name = name;
    s.Phonemes = phonemes;
    return s;
}

TWrd wrd(const QString& text, int index, const QList<TSyllable>& syllables) {
    TWrd w;
    w.Word = text;
    w.Index = index;
    w.Syllables = syllables;
    return w;
}

// Values equal their index (0 to n-1), so after RescaleCurve a point at index i reads i x 100 / (n
// - 1), which the BuildResult expectations use.
QList<double> ramp(int n) {
    QList<double> out;
    for (int i = 0; i < n; ++i) out.append(i);
    return out;
}

TEST(SyllableScores, FormulasWithTheDefaultAndOtherSettings) {
    const TScoreSettings d;
    TScoreSettings steep;
    // Each multiplier turns a relative difference into score points. With the default settings 1.0
    // past the threshold costs 0.1 points; with 1000 it costs 10, so pitch 300 against 100 loses
    // (2 - 0.1) x 10 = 19 and scores 81.
    steep.PitchMult = steep.LoudMult = steep.TimingMult = 1000;  // x10 per unit of difference
    enum Kind { Pitch, Loud, Timing };
    struct Case {
        Kind kind;
        double u, t;
        bool single;
        const TScoreSettings* s;
        int expected;
    } cases[] = {
        {Pitch, 200, 100, false, &d, 99},   // 100 - 0.9 x 0.1 = 99.91
        {Pitch, 100, 100, false, &d, 100},
        {Pitch, 105, 100, false, &d, 100},  // within the threshold
        {Pitch, 1200, 100, false, &d, 98},  // 100 - 10.9 x 0.1
        {Pitch, 5, 0, false, &d, 100},      // no teacher pitch
        {Pitch, 900, 100, true, &d, 100},   // one word, one syllable
        {Pitch, 300, 100, false, &steep, 81},
        {Pitch, 1300, 100, false, &steep, 0},  // limited below
        {Loud, 80, 80, false, &d, 100},     // equal loudness is perfect
        {Loud, 80, 20, false, &d, 99},      // |1 - 4| = 3: 100 - 2.9 x 0.1
        {Loud, 40, 80, false, &steep, 96},  // 100 - 0.4 x 10
        {Loud, 80, 20, false, &steep, 71},
        {Loud, 30, 0, false, &d, 100},
        {Loud, 900, 1, true, &steep, 100},
        {Timing, 20, 50, false, &d, 100},   // short teacher syllable, 2u <= t
        {Timing, 25, 50, false, &d, 100},
        {Timing, 110, 50, false, &d, 80},   // (3 - 2.2) x 100
        {Timing, 40, 50, false, &d, 100},   // 220 limited to 100
        {Timing, 160, 50, false, &d, 0},    // negative limited to 0
        {Timing, 0, 0, false, &d, 100},
        {Timing, 120, 60, false, &d, 99},   // at ENV_TIMING_MS the relative rule applies
        {Timing, 120, 60, false, &steep, 91},
        {Timing, 100, 100, false, &steep, 100},
    };
    // The kind picks the function under test. Timing takes no single-syllable flag, so the single
    // field only matters for the pitch and loudness rows.
    for (const Case& c : cases) {
        const int got = c.kind == Pitch  ? PitchSyllableScore(c.u, c.t, c.single, *c.s)
                        : c.kind == Loud ? LoudnessSyllableScore(c.u, c.t, c.single, *c.s)
                                         : TimingSyllableScore(c.u, c.t, *c.s);
        EXPECT_EQ(got, c.expected) << "kind " << c.kind << " u " << c.u << " t " << c.t;
    }
}

TEST(SyllableScores, OverallWeighsPronunciationEightfoldAndLeavesLoudnessOut) {
    // The expectations fit (8 x pronunciation + pitch + timing) / 10, truncated: (8 x 99 + 0 + 9)
    // / 10 = 80.1 gives 80, and the loudness argument is absent.
    EXPECT_EQ(OverallScore(80, 90, 70), 80);
    EXPECT_EQ(OverallScore(99, 0, 9), 80);
    EXPECT_EQ(OverallScore(100, 100, 100), 100);
    EXPECT_EQ(OverallScore(0, 0, 9), 0);
}

TEST(ItemMapping, BothSidesGetTheSyllableTextsAndEveryPhonemeItsCodeAndScoredFlag) {
    TThemeItem item;
    item.Name = "ship it";
    // The third word has no syllables. It still gives a TWordResult, with empty teacher and
    // student lists, so the word count matches the item.
    item.Words = {wrd("ship", 3, {syl("sh", {phon(-9)}), syl("ip", {phon(2), phon(-1, 0)})}),
                  wrd("it", 4, {syl("it", {phon(2, 2), phon(-3)})}), wrd("", 5, {})};
    const TWordResults words = WordResultsFromItem(item);
    ASSERT_EQ(words.size(), 3);
    // The word number is copied from the item word's Index, not from its position in the list.
    EXPECT_EQ(words[0].Number, 3);
    EXPECT_EQ(words[1].Text, "it");
    EXPECT_TRUE(words[2].TeacherSyllables.isEmpty() && words[2].StudentSyllables.isEmpty());
    for (const TWordResult& w : words) {
        ASSERT_EQ(w.TeacherSyllables.size(), w.StudentSyllables.size());
        for (int s = 0; s < w.TeacherSyllables.size(); ++s) {
            EXPECT_EQ(w.TeacherSyllables[s].Text, w.StudentSyllables[s].Text);
            ASSERT_EQ(w.TeacherSyllables[s].Phonemes.size(), w.StudentSyllables[s].Phonemes.size());
        }
    }
    EXPECT_EQ(words[0].StudentSyllables[1].Text, "ip");
    const TPhonemeResults& ip = words[0].TeacherSyllables[1].Phonemes;
    EXPECT_EQ(ip[0].Code, 2);
    EXPECT_TRUE(ip[0].Scored);
    EXPECT_EQ(ip[1].Code, -1);
    EXPECT_FALSE(ip[1].Scored);  // display 0
    EXPECT_FALSE(words[1].StudentSyllables[0].Phonemes[0].Scored);  // display 2 is not 1
}

// RescaleCurve maps the minimum to 0 and the maximum to 100 linearly. A flat curve has no range,
// so its flag decides the result: the teacher form sets every point to 0 and the learner form sets
// every point to 1.0.
TEST(Curves, RescalingToPercentAndFlatCurves) {
    QList<double> normal = {10, 20, 30}, flatTeacher = {5, 5}, flatUser = {5, 5}, none;
    RescaleCurve(normal, false);
    RescaleCurve(flatTeacher, true);
    RescaleCurve(flatUser, false);
    RescaleCurve(none, false);
    EXPECT_EQ(normal, (QList<double>{0, 50, 100}));
    EXPECT_EQ(flatTeacher, (QList<double>{0, 0}));
    EXPECT_EQ(flatUser, (QList<double>{1.0, 1.0}));
    EXPECT_TRUE(none.isEmpty());
}

TEST(Curves, EnginePointsBecomeSecondThenFirstFormant) {
    const int32_t counts[] = {2, 0, 1};
    const int32_t points[] = {400, 1800, 410, 1750, 600, 1200};
    // The counts are read per track, and the points are read in pairs continuing across tracks.
    // Each engine pair (first, second) becomes a plot point (second, first), and a count of 0
    // leaves that track empty without consuming points.
    const QList<TVowelPlotPoints> tracks = VowelTracksFromEngine(3, counts, points);
    ASSERT_EQ(tracks.size(), 3);
    EXPECT_EQ(tracks[0], (TVowelPlotPoints{{1800, 400}, {1750, 410}}));
    EXPECT_TRUE(tracks[1].isEmpty());
    EXPECT_EQ(tracks[2], (TVowelPlotPoints{{1200, 600}}));
    // Null counts still give a track at index 0, and it is empty.
    EXPECT_TRUE(VowelTracksFromEngine(2, nullptr, points)[0].isEmpty());
}

// "ship it": sh | ip (i scored, p not) | it (both scored); five engine phonemes.
class BuildResultTest : public ::testing::Test {
  protected:
    // The engine arrays follow the five phonemes in item order: sh, i, p, i, t. Each boundary
    // array holds the five starts followed by the five ends, in milliseconds.
    void SetUp() override {
        item.Name = "ship it";
        item.Words = {wrd("ship", 0, {syl("sh", {phon(-9)}), syl("ip", {phon(2), phon(-1, 0)})}),
                      wrd("it", 1, {syl("it", {phon(2), phon(-3)})})};
        result.ItemText = item.Name;
        result.WordResults = WordResultsFromItem(item);
        // 44100 learner samples are one second at 44100 Hz. The teacher's 441 display samples also
        // stand for one second, so the two sides share a time scale.
        result.UserSamples = QList<int16_t>(44100, 0);  // 1000 ms
        result.TeacherWave = QList<int16_t>(441, 0);    // 1000 ms
        out.Ok = true;
        // The item's pronunciation is this total truncated, giving 77. It does not come from the
        // per-phoneme scores, as the one-syllable test shows by keeping 77 with other scores.
        out.TotalScore = 77.9;
        out.PhonScores = {90, 70, 40, 60, 80};
        out.HeardPhon = {-9, 3, -1, 2, -100};
        // Learner: the i of "ip" ends after the p.
        out.UserBnd = {0, 100, 180, 300, 400, /* ends */ 110, 300, 260, 400, 520};
        out.ExpBnd = {0, 120, 200, 320, 420, /* ends */ 50, 200, 250, 420, 500};
        out.UserTracks = {{{1800, 400}}, {{1700, 420}}};
        out.TeacherTracks = {{{1900, 390}}, {{1850, 395}}};
        out.UserPitch = ramp(100);
        out.TeacherPitch = ramp(100);
        out.UserLoud = ramp(100);
        out.TeacherLoud = ramp(100);
        // Positive codes are class 1, -100 is -1 and every other code is 0. The progress entries'
        // Vowel column comes from this, using the expected code.
        rules.PhonemeClass = [](int code) { return code > 0 ? 1 : code == -100 ? -1 : 0; };
    }
    TThemeItem item;
    TLumeriseResult result;
    TEngineOutput out;
    TResultRules rules;
};

TEST_F(BuildResultTest, PhonemesSyllablesWordsAndTheFiveScores) {
    QList<TPhonemeProgressEntry> progress;
    BuildResult(result, out, rules, &progress);
    const TWordResult& ship = result.WordResults[0];
    const TWordResult& it = result.WordResults[1];

    // Learner phonemes carry the heard codes, teacher phonemes keep the expected ones.
    EXPECT_EQ(ship.StudentSyllables[1].Phonemes[0].Code, 3);
    EXPECT_EQ(ship.TeacherSyllables[1].Phonemes[0].Code, 2);
    EXPECT_EQ(it.StudentSyllables[0].Phonemes[1].Code, -100);
    EXPECT_EQ(it.StudentSyllables[0].Phonemes[1].Score, 80);
    // Learner word 0, syllable 1, phoneme 0 is the i of "ip". Its span is UserBnd start 100 and
    // end 300, taken as given.
    EXPECT_EQ(PhonemeSpan(result, false, 0, 1, 0), TSpan(100, 300));
    // Teacher word 1, syllable 0, phoneme 1 is the t. Its span is ExpBnd's fifth start, 420, and
    // fifth end, 500.
    EXPECT_EQ(PhonemeSpan(result, true, 1, 0, 1), TSpan(420, 500));

    // Syllable score: the mean over the scored phonemes only (70, not (70 + 40) / 1).
    EXPECT_EQ(ship.StudentSyllables[0].Score, 90);
    EXPECT_EQ(ship.StudentSyllables[1].Score, 70);
    EXPECT_EQ(it.StudentSyllables[0].Score, 70);

    // Durations: spans, and for a word's last learner syllable last end - first start.
    EXPECT_EQ(ship.StudentSyllables[0].Duration, 110);
    EXPECT_EQ(ship.TeacherSyllables[0].Duration, 50);
    // The i runs from 100 to 300 and the p from 180 to 260, and this is the word's last learner
    // syllable. The expected duration is the last end minus the first start: 260 - 100 = 160, not
    // 300 - 100.
    EXPECT_EQ(ship.StudentSyllables[1].Duration, 160);
    // Teacher ip runs from 120 to 250, giving 130.
    EXPECT_EQ(ship.TeacherSyllables[1].Duration, 130);
    EXPECT_EQ(it.StudentSyllables[0].Duration, 220);

    // Vowel points go to the vowels in order.
    EXPECT_EQ(ship.StudentSyllables[1].Phonemes[0].VowelPoints, (TVowelPlotPoints{{1800, 400}}));
    EXPECT_EQ(it.TeacherSyllables[0].Phonemes[0].VowelPoints, (TVowelPlotPoints{{1850, 395}}));
    EXPECT_TRUE(ship.StudentSyllables[0].Phonemes[0].VowelPoints.isEmpty());

    // Measures over the rescaled ramps (value i x 100 / 99 at index i).
    EXPECT_NEAR(ship.StudentSyllables[0].Pitch, 66 * 100.0 / 99 / 11, 1e-9);  // indexes 0..11
    EXPECT_NEAR(ship.TeacherSyllables[0].Pitch, 15 * 100.0 / 99 / 5, 1e-9);   // 0..5
    EXPECT_NEAR(ship.StudentSyllables[1].Pitch, 420 * 100.0 / 99 / 20, 1e-9); // 10..30
    EXPECT_NEAR(ship.StudentSyllables[1].Loudness, 30 * 100.0 / 99, 1e-9);    // largest end 300
    EXPECT_NEAR(ship.TeacherSyllables[1].Loudness, 25 * 100.0 / 99, 1e-9);    // last end 250

    // Word and item scores.
    EXPECT_EQ(ship.Pronunciation, 80);
    // Each syllable's timing comes from TimingSyllableScore. sh compares 110 ms against 50 ms and
    // scores 80, as in the table row for 110 and 50. ip scores 99, and the word takes their
    // truncated mean.
    EXPECT_EQ(ship.Timing, 89);  // (80 + 99) / 2
    EXPECT_EQ(it.Timing, 99);
    EXPECT_EQ(result.Pronunciation, 77);
    // The item timing is the truncated mean of the word timings, (89 + 99) / 2 = 94. A mean over
    // the three syllables would give 92.
    EXPECT_EQ(result.Timing, 94);
    EXPECT_EQ(result.Overall, OverallScore(77, result.Pitch, 94));
    // Only lower bounds are checked for pitch and loudness, because near-equal ramps leave small
    // scores that depend on the rescaled means.
    EXPECT_GE(result.Pitch, 90);
    EXPECT_GE(result.Loudness, 90);

    // Progress under the expected code, with its class and truncated score.
    ASSERT_EQ(progress.size(), 4);
    const int expected[4][3] = {{-9, 0, 90}, {2, 1, 70}, {2, 1, 60}, {-3, 0, 80}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(progress[i].Phoneme, expected[i][0]) << i;
        EXPECT_EQ(progress[i].Vowel, expected[i][1]) << i;
        EXPECT_EQ(progress[i].Pron, expected[i][2]) << i;
    }
}

TEST_F(BuildResultTest, ShortEngineOutputLeavesTheRestUnheardAndUnrecorded) {
    // Only two engine phonemes are given. The remaining item phonemes have no heard code, score or
    // boundaries, and only the scored ones among them would have added progress entries.
    out.PhonScores = {90, 70};
    out.HeardPhon = {-9, 2};
    out.UserBnd = {0, 100, 110, 300};
    out.ExpBnd = {0, 120, 50, 200};
    out.UserTracks.resize(1);
    out.TeacherTracks.resize(1);
    QList<TPhonemeProgressEntry> progress;
    BuildResult(result, out, rules, &progress);
    const TPhonemeResult& missing = result.WordResults[1].StudentSyllables[0].Phonemes[0];
    EXPECT_EQ(missing.Code, -100);
    EXPECT_EQ(missing.Score, 0);
    // With one track left, the second vowel gets no points instead of reading past the list.
    EXPECT_TRUE(missing.VowelPoints.isEmpty());  // only one vowel track
    EXPECT_EQ(progress.size(), 2);
}

TEST_F(BuildResultTest, OneWordOneSyllableScoresFullPitchAndLoudness) {
    // One word with one syllable selects the single-syllable rule in the pitch and loudness
    // formulas. That gives 100 despite the huge multipliers and the flat teacher pitch.
    item.Words = {wrd("ship", 0, {syl("ship", {phon(-9), phon(2), phon(-1)})})};
    result.WordResults = WordResultsFromItem(item);
    out.PhonScores = {90, 70, 40};
    out.HeardPhon = {-9, 2, -1};
    out.UserBnd = {0, 300, 600, 300, 600, 900};
    out.ExpBnd = {0, 10, 20, 10, 20, 30};
    out.UserPitch = ramp(100);
    out.TeacherPitch = QList<double>(100, 7.0);  // flat: 0 after rescaling
    rules.Settings.PitchMult = rules.Settings.LoudMult = 100000;
    BuildResult(result, out, rules, nullptr);
    EXPECT_EQ(result.Pitch, 100);
    EXPECT_EQ(result.Loudness, 100);
    // The learner spans 0..900 ms against the teacher's 0..30 ms. The relative timing rule goes
    // negative and is limited to 0.
    EXPECT_EQ(result.Timing, 0);  // 900 ms against 30 ms
    EXPECT_EQ(result.Pronunciation, 77);
}

// Teacher: word 0 = (100,200)(200,180) | (250,400); word 1 = no phonemes | (500,650); word 2
// without syllables. Learner: the same with every time + 100 and word 0 ending at 600.
TLumeriseResult spanResult() {
    TLumeriseResult r;
    // Only Start and End are set. Every other phoneme field keeps its default, because the span
    // and range functions read only the times.
    auto p = [](int s, int e) {
        TPhonemeResult x;
        x.Start = s;
        x.End = e;
        return x;
    };
    auto side = [&](int shift, int lastEnd) {
        // Word 1 has a first syllable c with no phonemes and word 2 has no syllables. These give
        // the -1 and 0 cases in the span table.
        QList<TSyllableResults> words(3);
        TSyllableResult a, b, c, d;
        a.Phonemes = {p(100 + shift, 200 + shift), p(200 + shift, 180 + shift)};
        b.Phonemes = {p(250 + shift, lastEnd)};
        d.Phonemes = {p(500 + shift, 650 + shift)};
        words[0] = {a, b};
        words[1] = {c, d};
        return words;
    };
    const QList<TSyllableResults> teacher = side(0, 400), student = side(100, 600);
    for (int w = 0; w < 3; ++w) {
        TWordResult word;
        word.TeacherSyllables = teacher[w];
        word.StudentSyllables = student[w];
        r.WordResults.append(word);
    }
    r.TeacherWave = QList<int16_t>(441, 0);      // 1000 ms
    r.UserSamples = QList<int16_t>(44100, 0);    // 1000 ms
    // The curves have deliberately different lengths. Pitch ranges scale by curve length over the
    // recording's duration, while loudness uses 10 ms per value whatever its length.
    r.TeacherPitch = QList<double>(500, 0.0);
    r.UserPitch = QList<double>(250, 0.0);
    r.TeacherLoud = QList<double>(30, 0.0);
    r.UserLoud = QList<double>(100, 0.0);
    return r;
}

TEST(SpansAndRanges, AsTheScreensAskForThem) {
    TLumeriseResult r = spanResult();
    struct Case {
        const char* what;
        TSpan got, expected;
    } cases[] = {
        {"phoneme", PhonemeSpan(r, true, 0, 0, 1), {200, 180}},
        {"syllable, largest end", SyllableSpan(r, true, 0, 0), {100, 200}},
        {"syllable without phonemes", SyllableSpan(r, true, 1, 0), {-1, -1}},
        {"word", WordSpan(r, true, 0), {100, 400}},
        {"word starting without phonemes", WordSpan(r, true, 1), {-1, 650}},
        {"word without syllables", WordSpan(r, true, 2), {0, 0}},
        {"word beyond", WordSpan(r, false, 3), {0, 0}},
        {"learner word", WordSpan(r, false, 0), {200, 600}},
        {"teacher samples", WordSampleRange(r, 0, true), {44, 176}},
        {"learner samples", WordSampleRange(r, 0, false), {8820, 26460}},
        {"whole teacher wave", WordSampleRange(r, -1, false), {0, 440}},
        {"samples of a word beyond", WordSampleRange(r, 3, true), {0, 0}},
        {"end 0 is the last sample", WordSampleRange(r, 2, false), {0, 44099}},
        {"teacher pitch", WordPitchRange(r, 0, true), {50, 200}},
        {"learner pitch", WordPitchRange(r, 0, false), {50, 150}},
        {"syllable pitch", SyllablePitchRange(r, 0, 1, true), {125, 200}},
        {"teacher loudness, end limited", WordLoudnessRange(r, 0, true), {10, 29}},
        {"learner loudness", WordLoudnessRange(r, 0, false), {20, 60}},
    };
    // Sample ranges scale by wave length per millisecond. Teacher 441 per second maps 100..400 ms
    // to 44.1..176.4, truncated to 44..176. The learner's 44.1 samples per ms maps 200..600 ms to
    // 8820..26460. Teacher pitch at 500 values per second maps 100..400 ms to 50..200. Loudness
    // 400 ms would be index 40, so it is limited to the last index, 29.
    for (const Case& c : cases) EXPECT_EQ(c.got, c.expected) << c.what;

    // The length runs from the first phoneme start, 100, to the last end, 650.
    EXPECT_EQ(SpeechLength(r, true), 550);
    EXPECT_EQ(SpeechLength(r, false), 750 - 200);
    // An empty result gives 1 here, not 0.
    EXPECT_EQ(SpeechLength(TLumeriseResult{}, true), 1);

    r.UserSamples.resize(20000);  // end beyond the recording becomes its last sample
    EXPECT_EQ(WordSampleRange(r, 0, false), TSpan(8820, 19999));
    r.UserSamples.clear();  // no duration: no pitch range
    EXPECT_EQ(WordPitchRange(r, 0, false), TSpan(0, 0));

    struct Exists {
        int w, s, p;
        bool expected;
    } exists[] = {{0, 0, 1, true}, {0, 0, 2, false}, {1, 0, 0, false},
                  {1, 1, 0, true}, {3, 0, 0, false}, {-1, 0, 0, false}};
    for (const Exists& e : exists)
        EXPECT_EQ(PhonemeExists(r, true, e.w, e.s, e.p), e.expected) << e.w << e.s << e.p;
}

TEST(ProgramSettings, ScoreSettingsAndModelPaths) {
    // With nothing read, each setting keeps its default. The threshold and multiplier defaults
    // shown here are 10.
    EXPECT_EQ(TScoreSettings::FromConfiguration().PitchThresh, 10);  // no configuration loaded
    QTemporaryDir home, program;
    // The home folder is redirected to a temporary one, so the configuration written below lands
    // there.
    qputenv("VARNOLT_HOME", home.path().toUtf8());
    {
        // The trailing slash matters because ProgramModelPaths joins ProgramFolder directly with
        // "Data/SoundData/".
        TdtmUtilities utilities(program.path() + "/");
        QDir().mkpath(utilities.ConfigFolder);
        QFile file(utilities.ConfigFile());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // A value that is not a number reads as 0, not as the default, while keys absent from the
        // file keep their defaults.
        file.write("ENV_PITCH_THRESH=25\nENV_LOUD_MULT=many\nENV_TIMING_MS=80\n");
        file.close();
        utilities.ReadConfiguration();
        const TScoreSettings s = TScoreSettings::FromConfiguration();
        EXPECT_EQ(s.PitchThresh, 25);
        EXPECT_EQ(s.LoudMult, 0);  // not a number
        EXPECT_EQ(s.TimingMs, 80);
        EXPECT_EQ(s.PitchMult, 10);
        EXPECT_EQ(s.TimingThresh, 10);
        EXPECT_EQ(TLumeriser::ProgramModelPaths(),
                  utilities.ProgramFolder + "Data/SoundData/," + utilities.UserDataFolder);
    }
    // Once the utilities object is gone, there is no folder to report and the paths are empty.
    EXPECT_TRUE(TLumeriser::ProgramModelPaths().isEmpty());
    // Unsetting the variable keeps the redirected home from leaking into later tests in the same
    // process.
    qunsetenv("VARNOLT_HOME");
}

}  // namespace
