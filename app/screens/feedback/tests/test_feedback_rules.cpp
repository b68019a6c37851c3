// The result screens' rules as tables: vowel-chart mapping and colours, tongue advice, the
// comparison table rows, the worst word, chart widths and the play marker.
#include <gtest/gtest.h>

#include "screens/feedback/FeedbackRules.h"

namespace varnolt {

namespace {

// The cases fix the picture at x 80..205 and y 60..155, with the highest F2 on the left and the
// lowest F1 at the top. The middle case gives 80 + 125 × 0.5 = 142.5, cut to 142, and 60 + 95 ×
// 0.5 = 107. A range with no width, or one given in the wrong direction, falls back to the
// top-left corner.
TEST(VowelChart, MapsFormantsOntoThePictureRectangle) {
    const VowelChartRange r{1000, 2000, 300, 800};  // F2 1000..2000, F1 300..800
    struct Case {
        VowelChartRange range;
        int f2, f1;
        QPoint expected;
    } cases[] = {
        {r, 2000, 300, {80, 60}},                       // front close vowel: top left
        {r, 1000, 800, {205, 155}},                     // back open vowel: bottom right
        {r, 1500, 550, {142, 107}},                     // 80 + trunc(62.5), 60 + trunc(47.5)
        {r, 1999, 301, {80, 60}},                       // truncation, not rounding
        {r, 2500, 200, {18, 41}},                       // outside the range: no clamping
        {{1000, 1000, 300, 800}, 1500, 500, {80, 60}},  // empty F2 range
        {{1000, 2000, 800, 300}, 1500, 500, {80, 60}},  // reversed F1 range
    };
    // The streamed pair names the failing case, which a table loop would otherwise hide.
    for (const Case& c : cases)
        EXPECT_EQ(vowelChartPoint(c.range, c.f2, c.f1), c.expected) << c.f2 << "," << c.f1;
}

// Teacher tracks start green and gain blue; learner tracks start blue and gain red. The added
// channel is 255 × k / n cut down, so k = 1 of 4 gives 63 rather than 64, and n = 0 must give the
// start colour.
TEST(VowelChart, TrackColoursFadeAlongTheTrajectory) {
    struct Case {
        bool teacher;
        int k, n;
        int red, green, blue;
    } cases[] = {
        {true, 0, 4, 0, 255, 0},  {true, 4, 4, 0, 255, 255},  {true, 1, 4, 0, 255, 63},
        {false, 0, 4, 0, 0, 255}, {false, 4, 4, 255, 0, 255}, {false, 2, 4, 127, 0, 255},
        {true, 0, 0, 0, 255, 0},  // a single point
    };
    for (const Case& c : cases) {
        const TrackColour colour = vowelTrackColour(c.teacher, c.k, c.n);
        EXPECT_EQ(colour.red, c.red);
        EXPECT_EQ(colour.green, c.green);
        EXPECT_EQ(colour.blue, c.blue);
    }
}

// Advice appears only when the learner's mean is more than the limit away from the teacher's. F1
// 701 against 600 asks for the tongue up, F2 1701 against 1600 asks for it back, and a gap of
// exactly 100 asks for nothing.
TEST(TongueAdvice, ComparesMeanFormantsAgainstTheLimits) {
    const VowelPlotPoints teacher = {{1500, 500}, {1700, 700}};  // means F2 1600, F1 600
    struct Case {
        VowelPlotPoints learner;
        QString vertical, horizontal;
    } cases[] = {
        {{{1600, 600}}, "", ""},
        {{{1700, 700}}, "", ""},                      // exactly 100 apart: no advice
        {{{1701, 701}}, "TONGUE_UP", "TONGUE_BACK"},  // higher F1, higher F2
        {{{1499, 499}}, "TONGUE_DOWN", "TONGUE_FORWARD"},
        {{{1600, 800}, {1600, 800}}, "TONGUE_UP", ""},
        {{}, "TONGUE_DOWN", "TONGUE_FORWARD"},  // nothing heard: means of 0
    };
    for (const Case& c : cases) {
        const TongueAdvice a = tongueAdviceKeys(teacher, c.learner, 100, 100);
        EXPECT_EQ(a.vertical, c.vertical);
        EXPECT_EQ(a.horizontal, c.horizontal);
    }
    // With neither side heard, both means are 0, so no vertical advice is due.
    EXPECT_TRUE(tongueAdviceKeys({}, {}, 100, 100).vertical.isEmpty());
}

// Sets the text and the three measures; every other field keeps its default.
SyllableResult syllable(const QString& text, double pitch, double loud, int duration) {
    SyllableResult s;
    s.text = text;
    s.pitch = pitch;
    s.loudness = loud;
    s.duration = duration;
    return s;
}

// The second syllable matches on both sides, so only the first row's numbers and comment depend on
// the case.
AnalysisResult twoSyllableWord(double learnerPitch, int learnerDuration) {
    AnalysisResult r;
    WordResult w;
    w.text = QStringLiteral("water");
    w.teacherSyllables = {syllable("wa", 100, 50, 200), syllable("ter", 80, 40, 100)};
    w.learnerSyllables = {syllable("wa", learnerPitch, 50, learnerDuration),
                          syllable("ter", 80, 40, 100)};
    r.wordResults = {w};
    return r;
}

// Each pair is scaled so that its larger value shows as 100. Learner pitch 200 against 100 becomes
// 100 and 50. Duration 139 against 200 becomes 69.5, cut to 69, which gets TIMING_SHORT where 70
// does not.
TEST(ComparisonRows, CommentsOutsideTheTolerance) {
    struct Case {
        ComparisonKind kind;
        double learnerPitch;
        int learnerDuration;
        QString comment;
        int learner, teacher;
    } cases[] = {
        {ComparisonKind::Pitch, 84, 200, "PITCH_LOW", 84, 100},    // 16 below
        {ComparisonKind::Pitch, 85, 200, "", 85, 100},             // 15 below
        {ComparisonKind::Pitch, 200, 200, "PITCH_HIGH", 100, 50},  // scaled to the learner's
        {ComparisonKind::Timing, 100, 139, "TIMING_SHORT", 69, 100},
        {ComparisonKind::Timing, 100, 140, "", 70, 100},
        {ComparisonKind::Timing, 100, 400, "TIMING_LONG", 100, 50},
        {ComparisonKind::Loudness, 100, 200, "", 100, 100},
    };
    for (const Case& c : cases) {
        const QList<ComparisonRow> rows =
            comparisonRows(twoSyllableWord(c.learnerPitch, c.learnerDuration), 0, c.kind);
        // Only a word's first row carries the word text; the next row leaves it empty and gives
        // its syllable index.
        ASSERT_EQ(rows.size(), 2);
        EXPECT_EQ(rows[0].commentKey, c.comment) << c.learnerPitch << " " << c.learnerDuration;
        EXPECT_EQ(rows[0].learner, c.learner);
        EXPECT_EQ(rows[0].teacher, c.teacher);
        EXPECT_EQ(rows[0].wordText, QStringLiteral("water"));
        EXPECT_TRUE(rows[1].wordText.isEmpty());
        EXPECT_EQ(rows[1].syllableText, QStringLiteral("ter"));
        EXPECT_EQ(rows[1].syllable, 1);
    }
}

// Zero measures give zero columns and no comment. A word index outside the list gives no rows.
TEST(ComparisonRows, ZeroValuesAndMissingWords) {
    AnalysisResult r = twoSyllableWord(0, 0);
    for (SyllableResult* s :
         {&r.wordResults[0].teacherSyllables[0], &r.wordResults[0].teacherSyllables[1],
          &r.wordResults[0].learnerSyllables[1]})
        s->pitch = s->loudness = s->duration = 0;
    r.wordResults[0].learnerSyllables[0].loudness = 0;
    for (const ComparisonKind kind :
         {ComparisonKind::Pitch, ComparisonKind::Loudness, ComparisonKind::Timing}) {
        for (const ComparisonRow& row : comparisonRows(r, 0, kind)) {
            EXPECT_EQ(row.learner, 0);
            EXPECT_EQ(row.teacher, 0);
            EXPECT_TRUE(row.commentKey.isEmpty());
        }
    }
    EXPECT_TRUE(comparisonRows(r, 1, ComparisonKind::Pitch).isEmpty());
    EXPECT_TRUE(comparisonRows(r, -1, ComparisonKind::Pitch).isEmpty());
}

// The advice over a table comes from the very score the score bar shows for its kind: a pitch
// score under the pass mark never gets praise.
TEST(ComparisonAdvice, BandFollowsTheShownScoreOfItsKind) {
    // Each score sits in a different band, so one result checks that every kind reads its own
    // score.
    AnalysisResult r;
    r.pitch = 35;
    r.timing = 80;
    r.loudness = 60;
    struct Case {
        ComparisonKind kind;
        const char* key;
    } cases[] = {
        {ComparisonKind::Pitch, "PITCH_ADVICE_POOR"},
        {ComparisonKind::Timing, "TIMING_ADVICE_GOOD"},
        {ComparisonKind::Loudness, "LOUDNESS_ADVICE_FAIR"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(comparisonAdviceKey(c.kind, comparisonScore(r, c.kind)), QLatin1String(c.key));
    // The band edges are: below 60 poor, 60 to 79 fair, 80 and up good.
    const struct {
        int score;
        const char* key;
    } edges[] = {{0, "PITCH_ADVICE_POOR"}, {59, "PITCH_ADVICE_POOR"}, {60, "PITCH_ADVICE_FAIR"},
                 {79, "PITCH_ADVICE_FAIR"}, {80, "PITCH_ADVICE_GOOD"}, {100, "PITCH_ADVICE_GOOD"}};
    for (const auto& e : edges)
        EXPECT_EQ(comparisonAdviceKey(ComparisonKind::Pitch, e.score), QLatin1String(e.key))
            << e.score;
}

// Each word gets one syllable with one phoneme over the given milliseconds, the same on both
// sides. A missing score reads as 0 through QList::value.
AnalysisResult wordsWithSpans(const QList<QPair<int, int>>& spans, const QList<int>& scores) {
    AnalysisResult r;
    for (int i = 0; i < spans.size(); ++i) {
        WordResult w;
        w.text = QStringLiteral("w%1").arg(i);
        w.pronunciation = scores.value(i);
        SyllableResult s;
        PhonemeResult p;
        p.start = spans[i].first;
        p.end = spans[i].second;
        s.phonemes = {p};
        w.teacherSyllables = {s};
        w.learnerSyllables = {s};
        r.wordResults.append(w);
    }
    return r;
}

// A tie goes to the earlier word, and an empty result gives -1. Widths follow each word's share of
// the time from the first start to the last end.
TEST(RecorderRows, WorstWordAndChartWidths) {
    const AnalysisResult r = wordsWithSpans({{100, 400}, {400, 500}, {500, 1100}}, {70, 40, 40});
    EXPECT_EQ(worstWord(r), 1);  // the first of the two lowest
    EXPECT_EQ(worstWord(AnalysisResult()), -1);
    // Speech length 1000 ms: 300 and 100 ms of 500 pixels; the last takes the rest.
    EXPECT_EQ(wordChartWidths(r, true, 500), (QList<int>{150, 50, 300}));
    EXPECT_EQ(wordChartWidths(wordsWithSpans({{0, 333}}, {1}), false, 500), (QList<int>{500}));
}

// The marker moves in proportion to p − s over total. For example, 500 of 1000 gives 10 + 600 ×
// 0.5 = 310. Beyond the end it stays at x0 + width = 610. With one word it covers only the middle
// third, from 210 to 410.
TEST(RecorderRows, MarkerPosition) {
    struct Case {
        int p, s, total, x0, width, words, expected;
    } cases[] = {
        {100, 100, 1000, 10, 600, 3, 10},  // start of the first word
        {600, 100, 1000, 10, 600, 3, 310},
        {1600, 100, 1000, 10, 600, 3, 610},  // held at the row's end
        {100, 100, 1000, 10, 600, 1, 210},   // one word: the middle third
        {1100, 100, 1000, 10, 600, 1, 410},
    };
    for (const Case& c : cases)
        EXPECT_EQ(markerLeft(c.p, c.s, c.total, c.x0, c.width, c.words), c.expected) << c.p;
}

}  // namespace

}  // namespace varnolt
