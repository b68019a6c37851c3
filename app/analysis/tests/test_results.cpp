// The result rules without an engine: syllable and overall scores, the result building over
// hand-made engine outputs, the item mapping, curves, spans and ranges, and the score settings.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "analysis/AnalysisClient.h"
#include "analysis/AnalysisResult.h"
#include "config/AppConfig.h"

namespace varnolt {

namespace {

// Display defaults to 1. In the item mapping only display 1 makes a phoneme scored; 0 and 2 do
// not.
SyllablePhoneme phon(int code, int display = 1) {
    SyllablePhoneme p;
    p.phonemeValue = code;
    p.display = display;
    return p;
}

Syllable syl(const QString& name, const QList<SyllablePhoneme>& phonemes) {
    Syllable s;
    s.name = name;
    s.phonemes = phonemes;
    return s;
}

Word wrd(const QString& text, int index, const QList<Syllable>& syllables) {
    Word w;
    w.word = text;
    w.index = index;
    w.syllables = syllables;
    return w;
}

// The values 0 to n-1. After rescaling to percent, index i holds i x 100 / (n - 1).
QList<double> ramp(int n) {
    QList<double> out;
    for (int i = 0; i < n; ++i) out.append(i);
    return out;
}

// Pitch and loudness lose the ratio distance minus the threshold, times multiplier / 100,
// truncated and limited to 0 to 100. For example steep pitch 300 against 100 gives (2 - 0.1) x 10
// = 19, so 81. Timing on a teacher syllable shorter than the timing length uses (3 - u / t) x 100,
// as in 110 against 50.
TEST(SyllableScores, FormulasWithTheDefaultAndOtherSettings) {
    const ScoreSettings d;
    ScoreSettings steep;
    steep.pitchMult = steep.loudMult = steep.timingMult = 1000;  // x10 per unit of difference
    enum Kind { Pitch, Loud, Timing };
    struct Case {
        Kind kind;
        double u, t;
        bool single;
        const ScoreSettings* s;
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
    // Only pitch and loudness take the one-word-one-syllable flag; timing has none.
    for (const Case& c : cases) {
        const int got = c.kind == Pitch  ? pitchSyllableScore(c.u, c.t, c.single, *c.s)
                        : c.kind == Loud ? loudnessSyllableScore(c.u, c.t, c.single, *c.s)
                                         : timingSyllableScore(c.u, c.t, *c.s);
        EXPECT_EQ(got, c.expected) << "kind " << c.kind << " u " << c.u << " t " << c.t;
    }
}

// The score is (8 x pronunciation + pitch + timing) / 10, with integer division. For example 99, 0
// and 9 give (792 + 9) / 10 = 80.
TEST(SyllableScores, OverallWeighsPronunciationEightfoldAndLeavesLoudnessOut) {
    EXPECT_EQ(overallScore(80, 90, 70), 80);
    EXPECT_EQ(overallScore(99, 0, 9), 80);
    EXPECT_EQ(overallScore(100, 100, 100), 100);
    EXPECT_EQ(overallScore(0, 0, 9), 0);
}

// The word number comes from the item word's index. Syllable texts go to both sides, and each
// phoneme gets its expected code and scored, which is true only for display 1. A word without
// syllables gives empty lists on both sides.
TEST(ItemMapping, BothSidesGetTheSyllableTextsAndEveryPhonemeItsCodeAndScoredFlag) {
    ThemeItem item;
    item.name = "ship it";
    item.words = {wrd("ship", 3, {syl("sh", {phon(-9)}), syl("ip", {phon(2), phon(-1, 0)})}),
                  wrd("it", 4, {syl("it", {phon(2, 2), phon(-3)})}), wrd("", 5, {})};
    const WordResults words = wordResultsFromItem(item);
    ASSERT_EQ(words.size(), 3);
    EXPECT_EQ(words[0].number, 3);
    EXPECT_EQ(words[1].text, "it");
    EXPECT_TRUE(words[2].teacherSyllables.isEmpty() && words[2].learnerSyllables.isEmpty());
    for (const WordResult& w : words) {
        ASSERT_EQ(w.teacherSyllables.size(), w.learnerSyllables.size());
        for (int s = 0; s < w.teacherSyllables.size(); ++s) {
            EXPECT_EQ(w.teacherSyllables[s].text, w.learnerSyllables[s].text);
            ASSERT_EQ(w.teacherSyllables[s].phonemes.size(), w.learnerSyllables[s].phonemes.size());
        }
    }
    EXPECT_EQ(words[0].learnerSyllables[1].text, "ip");
    const PhonemeResults& ip = words[0].teacherSyllables[1].phonemes;
    EXPECT_EQ(ip[0].code, 2);
    EXPECT_TRUE(ip[0].scored);
    EXPECT_EQ(ip[1].code, -1);
    EXPECT_FALSE(ip[1].scored);  // display 0
    EXPECT_FALSE(words[1].learnerSyllables[0].phonemes[0].scored);  // display 2 is not 1
}

// The minimum maps to 0 and the maximum to 100, so 10, 20, 30 become 0, 50, 100. A flat curve
// becomes all 0 when the flag is true and all 1.0 when it is false. An empty curve stays empty.
TEST(Curves, RescalingToPercentAndFlatCurves) {
    QList<double> normal = {10, 20, 30}, flatTeacher = {5, 5}, flatUser = {5, 5}, none;
    rescaleCurve(normal, false);
    rescaleCurve(flatTeacher, true);
    rescaleCurve(flatUser, false);
    rescaleCurve(none, false);
    EXPECT_EQ(normal, (QList<double>{0, 50, 100}));
    EXPECT_EQ(flatTeacher, (QList<double>{0, 0}));
    EXPECT_EQ(flatUser, (QList<double>{1.0, 1.0}));
    EXPECT_TRUE(none.isEmpty());
}

// The points are read in pairs, each vowel taking as many as its count, and each pair is stored
// second value first. Vowel 0 takes two pairs, vowel 1 none, vowel 2 the third pair. Without
// counts every track is empty.
TEST(Curves, EnginePointsBecomeSecondThenFirstFormant) {
    const int32_t counts[] = {2, 0, 1};
    const int32_t points[] = {400, 1800, 410, 1750, 600, 1200};
    const QList<VowelPlotPoints> tracks = vowelTracksFromEngine(3, counts, points);
    ASSERT_EQ(tracks.size(), 3);
    EXPECT_EQ(tracks[0], (VowelPlotPoints{{1800, 400}, {1750, 410}}));
    EXPECT_TRUE(tracks[1].isEmpty());
    EXPECT_EQ(tracks[2], (VowelPlotPoints{{1200, 600}}));
    EXPECT_TRUE(vowelTracksFromEngine(2, nullptr, points)[0].isEmpty());
}

// "ship it": sh | ip (i scored, p not) | it (both scored); five engine phonemes.
class BuildResultTest : public ::testing::Test {
  protected:
    // Phoneme order: sh, i, p, i, t. Each boundary list holds the five starts and then the five
    // ends, so phoneme k runs from index k to index k + 5. The class rule maps positive codes to
    // vowels (1), -100 to -1 and all others to 0.
    void SetUp() override {
        m_item.name = "ship it";
        m_item.words = {wrd("ship", 0, {syl("sh", {phon(-9)}), syl("ip", {phon(2), phon(-1, 0)})}),
                      wrd("it", 1, {syl("it", {phon(2), phon(-3)})})};
        m_result.itemText = m_item.name;
        m_result.wordResults = wordResultsFromItem(m_item);
        m_result.userSamples = QList<int16_t>(44100, 0);  // 1000 ms
        m_result.teacherWave = QList<int16_t>(441, 0);    // 1000 ms
        m_out.ok = true;
        m_out.totalScore = 77.9;
        m_out.phonScores = {90, 70, 40, 60, 80};
        m_out.heardPhon = {-9, 3, -1, 2, -100};
        // Learner: the i of "ip" ends after the p.
        m_out.userBnd = {0, 100, 180, 300, 400, /* ends */ 110, 300, 260, 400, 520};
        m_out.expBnd = {0, 120, 200, 320, 420, /* ends */ 50, 200, 250, 420, 500};
        m_out.userTracks = {{{1800, 400}}, {{1700, 420}}};
        m_out.teacherTracks = {{{1900, 390}}, {{1850, 395}}};
        m_out.userPitch = ramp(100);
        m_out.teacherPitch = ramp(100);
        m_out.userLoud = ramp(100);
        m_out.teacherLoud = ramp(100);
        m_rules.phonemeClass = [](int code) { return code > 0 ? 1 : code == -100 ? -1 : 0; };
    }
    ThemeItem m_item;
    AnalysisResult m_result;
    EngineOutput m_out;
    ResultRules m_rules;
};

TEST_F(BuildResultTest, PhonemesSyllablesWordsAndTheFiveScores) {
    QList<PhonemeProgressEntry> progress;
    buildResult(m_result, m_out, m_rules, &progress);
    const WordResult& ship = m_result.wordResults[0];
    const WordResult& it = m_result.wordResults[1];

    // Learner phonemes carry the heard codes, teacher phonemes keep the expected ones.
    EXPECT_EQ(ship.learnerSyllables[1].phonemes[0].code, 3);
    EXPECT_EQ(ship.teacherSyllables[1].phonemes[0].code, 2);
    EXPECT_EQ(it.learnerSyllables[0].phonemes[1].code, -100);
    EXPECT_EQ(it.learnerSyllables[0].phonemes[1].score, 80);
    // false is the learner side: phoneme 1 runs from userBnd[1] = 100 to userBnd[6] = 300. true is
    // the teacher side: phoneme 4 runs from expBnd[4] = 420 to expBnd[9] = 500.
    EXPECT_EQ(phonemeSpan(m_result, false, 0, 1, 0), Span(100, 300));
    EXPECT_EQ(phonemeSpan(m_result, true, 1, 0, 1), Span(420, 500));

    // Syllable score: the mean over the scored phonemes only (70, not (70 + 40) / 1).
    EXPECT_EQ(ship.learnerSyllables[0].score, 90);
    EXPECT_EQ(ship.learnerSyllables[1].score, 70);
    // it is the mean of its two scored phonemes, (60 + 80) / 2 = 70.
    EXPECT_EQ(it.learnerSyllables[0].score, 70);

    // Durations: spans, and for a word's last learner syllable last end - first start.
    EXPECT_EQ(ship.learnerSyllables[0].duration, 110);
    EXPECT_EQ(ship.teacherSyllables[0].duration, 50);
    // The learner ip is its word's last syllable: the p ends at 260 and the i starts at 100,
    // giving 160. The teacher ip gives 250 - 120 = 130.
    EXPECT_EQ(ship.learnerSyllables[1].duration, 160);
    EXPECT_EQ(ship.teacherSyllables[1].duration, 130);
    EXPECT_EQ(it.learnerSyllables[0].duration, 220);

    // Vowel points go to the vowels in order.
    EXPECT_EQ(ship.learnerSyllables[1].phonemes[0].vowelPoints, (VowelPlotPoints{{1800, 400}}));
    EXPECT_EQ(it.teacherSyllables[0].phonemes[0].vowelPoints, (VowelPlotPoints{{1850, 395}}));
    EXPECT_TRUE(ship.learnerSyllables[0].phonemes[0].vowelPoints.isEmpty());

    // Measures over the rescaled ramps (value i x 100 / 99 at index i).
    EXPECT_NEAR(ship.learnerSyllables[0].pitch, 66 * 100.0 / 99 / 11, 1e-9);  // indexes 0..11
    EXPECT_NEAR(ship.teacherSyllables[0].pitch, 15 * 100.0 / 99 / 5, 1e-9);   // 0..5
    EXPECT_NEAR(ship.learnerSyllables[1].pitch, 420 * 100.0 / 99 / 20, 1e-9); // 10..30
    EXPECT_NEAR(ship.learnerSyllables[1].loudness, 30 * 100.0 / 99, 1e-9);    // largest end 300
    EXPECT_NEAR(ship.teacherSyllables[1].loudness, 25 * 100.0 / 99, 1e-9);    // last end 250

    // Word and item scores.
    EXPECT_EQ(ship.pronunciation, 80);
    EXPECT_EQ(ship.timing, 89);  // (80 + 99) / 2
    EXPECT_EQ(it.timing, 99);
    EXPECT_EQ(m_result.pronunciation, 77);
    EXPECT_EQ(m_result.timing, 94);
    EXPECT_EQ(m_result.overall, overallScore(77, m_result.pitch, 94));
    EXPECT_GE(m_result.pitch, 90);
    EXPECT_GE(m_result.loudness, 90);

    // Progress under the expected code, with its class and truncated score.
    ASSERT_EQ(progress.size(), 4);
    const int expected[4][3] = {{-9, 0, 90}, {2, 1, 70}, {2, 1, 60}, {-3, 0, 80}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(progress[i].phoneme, expected[i][0]) << i;
        EXPECT_EQ(progress[i].vowel, expected[i][1]) << i;
        EXPECT_EQ(progress[i].pron, expected[i][2]) << i;
    }
}

// With two engine phonemes, the three later phonemes get heard code -100 and score 0. Progress
// holds only the two scored phonemes that were heard.
TEST_F(BuildResultTest, ShortEngineOutputLeavesTheRestUnheardAndUnrecorded) {
    m_out.phonScores = {90, 70};
    m_out.heardPhon = {-9, 2};
    m_out.userBnd = {0, 100, 110, 300};
    m_out.expBnd = {0, 120, 50, 200};
    m_out.userTracks.resize(1);
    m_out.teacherTracks.resize(1);
    QList<PhonemeProgressEntry> progress;
    buildResult(m_result, m_out, m_rules, &progress);
    const PhonemeResult& missing = m_result.wordResults[1].learnerSyllables[0].phonemes[0];
    EXPECT_EQ(missing.code, -100);
    EXPECT_EQ(missing.score, 0);
    EXPECT_TRUE(missing.vowelPoints.isEmpty());  // only one vowel track
    EXPECT_EQ(progress.size(), 2);
}

// Even with huge multipliers and a flat teacher pitch, one word of one syllable scores 100 for
// pitch and loudness. Timing compares 900 ms with 30 ms and drops to 0.
TEST_F(BuildResultTest, OneWordOneSyllableScoresFullPitchAndLoudness) {
    m_item.words = {wrd("ship", 0, {syl("ship", {phon(-9), phon(2), phon(-1)})})};
    m_result.wordResults = wordResultsFromItem(m_item);
    m_out.phonScores = {90, 70, 40};
    m_out.heardPhon = {-9, 2, -1};
    m_out.userBnd = {0, 300, 600, 300, 600, 900};
    m_out.expBnd = {0, 10, 20, 10, 20, 30};
    m_out.userPitch = ramp(100);
    m_out.teacherPitch = QList<double>(100, 7.0);  // flat: 0 after rescaling
    m_rules.settings.pitchMult = m_rules.settings.loudMult = 100000;
    buildResult(m_result, m_out, m_rules, nullptr);
    EXPECT_EQ(m_result.pitch, 100);
    EXPECT_EQ(m_result.loudness, 100);
    EXPECT_EQ(m_result.timing, 0);  // 900 ms against 30 ms
    EXPECT_EQ(m_result.pronunciation, 77);
}

// Teacher: word 0 = (100,200)(200,180) | (250,400); word 1 = no phonemes | (500,650); word 2
// without syllables. Learner: the same with every time + 100 and word 0 ending at 600.
AnalysisResult spanResult() {
    AnalysisResult r;
    auto p = [](int s, int e) {
        PhonemeResult x;
        x.start = s;
        x.end = e;
        return x;
    };
    // Builds three words for one side. Syllable c has no phonemes and word 2 has no syllables. The
    // second phoneme of a ends before it starts, on purpose for the span cases.
    auto side = [&](int shift, int lastEnd) {
        QList<SyllableResults> words(3);
        SyllableResult a, b, c, d;
        a.phonemes = {p(100 + shift, 200 + shift), p(200 + shift, 180 + shift)};
        b.phonemes = {p(250 + shift, lastEnd)};
        d.phonemes = {p(500 + shift, 650 + shift)};
        words[0] = {a, b};
        words[1] = {c, d};
        return words;
    };
    const QList<SyllableResults> teacher = side(0, 400), learner = side(100, 600);
    for (int w = 0; w < 3; ++w) {
        WordResult word;
        word.teacherSyllables = teacher[w];
        word.learnerSyllables = learner[w];
        r.wordResults.append(word);
    }
    r.teacherWave = QList<int16_t>(441, 0);      // 1000 ms
    r.userSamples = QList<int16_t>(44100, 0);    // 1000 ms
    r.teacherPitch = QList<double>(500, 0.0);
    r.userPitch = QList<double>(250, 0.0);
    r.teacherLoud = QList<double>(30, 0.0);
    r.userLoud = QList<double>(100, 0.0);
    return r;
}

// Spans are in ms. A syllable runs from its first start to its largest end, and a word from its
// first syllable's start to its last syllable's end. Sample and pitch indexes scale ms by points /
// length: 100 ms of 441 teacher samples gives 44. Loudness takes one value per 10 ms, so 400 ms
// would be index 40, limited to 29.
TEST(SpansAndRanges, AsTheScreensAskForThem) {
    AnalysisResult r = spanResult();
    struct Case {
        const char* what;
        Span got, expected;
    } cases[] = {
        {"phoneme", phonemeSpan(r, true, 0, 0, 1), {200, 180}},
        {"syllable, largest end", syllableSpan(r, true, 0, 0), {100, 200}},
        {"syllable without phonemes", syllableSpan(r, true, 1, 0), {-1, -1}},
        {"word", wordSpan(r, true, 0), {100, 400}},
        {"word starting without phonemes", wordSpan(r, true, 1), {-1, 650}},
        {"word without syllables", wordSpan(r, true, 2), {0, 0}},
        {"word beyond", wordSpan(r, false, 3), {0, 0}},
        {"learner word", wordSpan(r, false, 0), {200, 600}},
        {"teacher samples", wordSampleRange(r, 0, true), {44, 176}},
        {"learner samples", wordSampleRange(r, 0, false), {8820, 26460}},
        {"whole teacher wave", wordSampleRange(r, -1, false), {0, 440}},
        {"samples of a word beyond", wordSampleRange(r, 3, true), {0, 0}},
        {"end 0 is the last sample", wordSampleRange(r, 2, false), {0, 44099}},
        {"teacher pitch", wordPitchRange(r, 0, true), {50, 200}},
        {"learner pitch", wordPitchRange(r, 0, false), {50, 150}},
        {"syllable pitch", syllablePitchRange(r, 0, 1, true), {125, 200}},
        {"teacher loudness, end limited", wordLoudnessRange(r, 0, true), {10, 29}},
        {"learner loudness", wordLoudnessRange(r, 0, false), {20, 60}},
    };
    for (const Case& c : cases) EXPECT_EQ(c.got, c.expected) << c.what;

    // The length runs from the first word's start to the last end: 650 - 100 for the teacher. An
    // empty result gives 1.
    EXPECT_EQ(speechLength(r, true), 550);
    EXPECT_EQ(speechLength(r, false), 750 - 200);
    EXPECT_EQ(speechLength(AnalysisResult{}, true), 1);

    // With 20000 samples, 600 ms maps past the end and is limited to the last sample.
    r.userSamples.resize(20000);  // end beyond the recording becomes its last sample
    EXPECT_EQ(wordSampleRange(r, 0, false), Span(8820, 19999));
    // Without learner samples the length is zero, so the range is (0, 0).
    r.userSamples.clear();  // no duration: no pitch range
    EXPECT_EQ(wordPitchRange(r, 0, false), Span(0, 0));

    // A phoneme exists only if the word, syllable and phoneme indexes are all in range. Negative
    // indexes and empty syllables give false.
    struct Exists {
        int w, s, p;
        bool expected;
    } exists[] = {{0, 0, 1, true}, {0, 0, 2, false}, {1, 0, 0, false},
                  {1, 1, 0, true}, {3, 0, 0, false}, {-1, 0, 0, false}};
    for (const Exists& e : exists)
        EXPECT_EQ(phonemeExists(r, true, e.w, e.s, e.p), e.expected) << e.w << e.s << e.p;
}

TEST(ProgramSettings, ScoreSettingsAndModelPaths) {
    QTemporaryDir home, program;
    // VARNOLT_HOME points the configuration at a temporary home, so the user's real settings are
    // neither read nor written. It is unset at the end.
    qputenv("VARNOLT_HOME", home.path().toUtf8());
    {
        AppConfig config(program.path() + "/");
        EXPECT_EQ(ScoreSettings::fromConfiguration(config).pitchThresh, 10);  // nothing configured
        QDir().mkpath(config.configFolder);
        QFile file(config.configFile());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("ENV_PITCH_THRESH=25\nENV_LOUD_MULT=many\nENV_TIMING_MS=80\n");
        file.close();
        config.readConfiguration();
        const ScoreSettings s = ScoreSettings::fromConfiguration(config);
        EXPECT_EQ(s.pitchThresh, 25);
        // A value that is not a number reads as 0. Keys absent from the file keep their defaults
        // of 10.
        EXPECT_EQ(s.loudMult, 0);  // not a number
        EXPECT_EQ(s.timingMs, 80);
        EXPECT_EQ(s.pitchMult, 10);
        EXPECT_EQ(s.timingThresh, 10);
        // The model paths join the program's sound data folder and the user data folder with a
        // comma. An empty user data folder leaves only the first.
        EXPECT_EQ(AnalysisClient::modelPaths(config),
                  config.programFolder + "Data/SoundData/," + config.userDataFolder);
        config.userDataFolder.clear();
        EXPECT_EQ(AnalysisClient::modelPaths(config), config.programFolder + "Data/SoundData/");
    }
    qunsetenv("VARNOLT_HOME");
}

}  // namespace

}  // namespace varnolt
