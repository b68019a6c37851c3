// The progress tracker on a small database of known scores, on both backends: every table and
// derived value against figures worked out by hand (in the comments beside the cases), and the
// report fill and file write.
#include <QDir>
#include <QFile>

#include "DatabaseTestFixture.h"
#include "config/LanguageTexts.h"
#include "data/AssessmentRepository.h"
#include "data/ContentRepository.h"
#include "data/ProgressRepository.h"
#include "data/ProgressTracker.h"
#include "data/ReportQueries.h"
#include "data/ReportValue.h"
#include "data/ThemeCatalogue.h"

namespace varnolt {

TEST(Pct, CutsFractionsButShowsAnyProgress) {
    const struct {
        double value;
        int expected;
    } cases[] = {{0.0, 0},   {0.5, 1},    {1.0, 1},      {99.9, 99},     {100.0, 100},
                 {-1.0, 0},  {1.99, 1},   {299.0 / 300 * 100, 99},       {1.0 / 300 * 100, 1},
                 {std::nan(""), 0}};
    for (const auto& c : cases) EXPECT_EQ(pct(c.value), c.expected) << c.value;
}

TEST(ProgressTrackerTexts, TimeText) {
    const struct {
        qint64 seconds;
        const char* text;
    } cases[] = {{0, ""},         {59, ""},        {60, "1 minute"},         {120, "2 minutes"},
                 {3600, "1 hour"}, {3720, "1 hour 2 minutes"}, {3660, "1 hour 1 minute"},
                 {7200, "2 hours"}, {7320, "2 hours 2 minutes"}, {-5, ""}};
    for (const auto& c : cases)
        EXPECT_EQ(ProgressTracker::timeText(c.seconds), QString::fromUtf8(c.text)) << c.seconds;
}

TEST(ProgressTrackerTexts, UserLevelFromThemeLevels) {
    // (level 2 completion, overall; level 3 completion, overall) -> user level
    const struct {
        int c2, o2, c3, o3, expected;
    } cases[] = {{0, 0, 41, 61, 2},   {100, 100, 41, 61, 2}, {100, 100, 40, 61, 1},
                 {100, 100, 41, 60, 1}, {40, 90, 0, 0, 0},    {41, 60, 0, 0, 0},
                 {41, 61, 0, 0, 1}};
    for (const auto& c : cases) {
        const QList<LevelFigures> levels = {LevelFigures{1, 100, 100, 0, 0, 0, 0},
                                            LevelFigures{2, c.c2, c.o2, 0, 0, 0, 0},
                                            LevelFigures{3, c.c3, c.o3, 0, 0, 0, 0}};
        EXPECT_EQ(ProgressTracker::userLevelOf(levels), c.expected)
            << c.c2 << " " << c.o2 << " " << c.c3 << " " << c.o3;
    }
    EXPECT_EQ(ProgressTracker::userLevelOf({}), 0);
}

TEST(ReportTemplateFill, ReplacesEveryPlaceholderOnceAndEscapesText) {
    const QList<ReportValue> values = {
        textValue("**NAME", "Ann <b>&\"**DATE\" **NAME"), textValue("**DATE", "today"),
        percentValue("**L1_COMP", 7), percentValue("**L1_COMPLETED", 9),
        markupValue("**ROWS", "<tr><td>x</td></tr>")};
    const struct {
        const char* line;
        const char* filled;
    } cases[] = {
        {"<p>**NAME on **DATE</p>", "<p>Ann &lt;b&gt;&amp;&quot;**DATE&quot; **NAME on today</p>"},
        {"**DATE **DATE", "today today"},
        {"**L1_COMP/**L1_COMPLETED", "7%/9%"},
        {"<table>**ROWS</table>", "<table><tr><td>x</td></tr></table>"},
        {"** **UNKNOWN *", "** **UNKNOWN *"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(fillReportTemplate(QString::fromUtf8(c.line), values), QString::fromUtf8(c.filled))
            << c.line;
}

TEST(ReportTemplateFill, WriteReplacesTheOldReportOnlyWhenComplete) {
    QTemporaryDir dir;
    const QString path = dir.filePath("report.html");
    QString error;
    ASSERT_TRUE(writeReportFile(path, "old", &error)) << qPrintable(error);
    ASSERT_TRUE(writeReportFile(path, QString::fromUtf8("new \u00e6"), &error));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(file.readAll()), QString::fromUtf8("new \u00e6"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"report.html"});
    EXPECT_FALSE(writeReportFile(dir.filePath("missing/report.html"), "x", &error));
    EXPECT_FALSE(error.isEmpty());
}

class ProgressTrackerTest : public DatabaseTest {
  protected:
    void SetUp() override {
        DatabaseTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        m_db->detectSchemaFeatures(Edition::PellucanIndia);  // reads the themes' unit ids
        m_assessmentRepo = std::make_unique<AssessmentRepository>(*m_db);
        m_progress = std::make_unique<ProgressRepository>(*m_db, *m_assessmentRepo);
        m_reports = std::make_unique<ReportQueries>(*m_db);
        m_us = m_db->query("SELECT ACC_ID FROM ACCENTS WHERE ACC_NAME = 'US'").firstInt(-1);
        ASSERT_GE(m_us, 0);
        ASSERT_TRUE(m_db->runInTransaction([this] { return fill(); }));
        m_tracker = std::make_unique<ProgressTracker>(
            *m_reports, m_texts, [](int) {
                return QList<PhonemeFacts>{{1, "i", "iy.png", "Vowel"},
                                           {-7, "s", "s.png", "Consonant"},
                                           {-3, "t", "t.png", "Consonant"}};
            });
    }

    int theme(const char* name, int level, int unit) {
        return int(m_db->insertReturningId(
            "INSERT INTO THEMES (THM_ACC_ID, THM_NAME, THM_LEVEL, THM_UNIT_ID) VALUES (?, ?, ?, ?)",
            {m_us, QString::fromUtf8(name), level, unit}, "THM_ID"));
    }
    // count items of a kind and voice; their ids in order
    QList<int> items(int themeId, int kind, int count, int male = 1) {
        QList<int> ids;
        for (int i = 0; i < count; ++i)
            ids.append(int(m_db->insertReturningId(
                "INSERT INTO THEME_ITEMS (THI_THM_ID, THI_NAME, THI_TIT_TYPE, THI_MALE) VALUES (?, "
                "?, ?, ?)",
                {themeId, QStringLiteral("item %1-%2").arg(kind).arg(i), kind, male}, "THI_ID")));
        return ids;
    }
    bool score(int user, int themeId, int itemId, int kind, int overall) {
        return m_progress->saveThemeItemScore(user, themeId, itemId, kind, "t", "i",
                                              Scores{overall, overall - 10, overall - 20,
                                                     overall - 30, overall + 5});
    }
    int assessment(const char* name, int level, const QList<int>& itemIds) {
        const int id = int(m_db->insertReturningId(
            "INSERT INTO ASSESSMENTS (ASS_NAME, ASS_LEVEL, ASS_ACC_ID, ASS_MALE) VALUES (?, ?, ?, 1)",
            {QString::fromUtf8(name), level, m_us}, "ASS_ID"));
        for (int i = 0; i < itemIds.size(); ++i)
            m_db->command("INSERT INTO ASSESSMENT_ITEMS (ASI_ASS_ID, ASI_INDEX, ASI_THI_ID) VALUES "
                          "(?, ?, ?)",
                          {id, i, itemIds[i]});
        return id;
    }

    // A word lesson on the item, whose one-syllable word has the sounds given; its id.
    int wordLesson(int itemId, const QList<int>& sounds) {
        const qint64 word = m_db->insertReturningId(
            "INSERT INTO WORDS (WRD_THI_ID, WRD_WORD, WRD_INDEX) VALUES (?, 'w', 0)", {itemId},
            "WRD_ID");
        const qint64 syllable = m_db->insertReturningId(
            "INSERT INTO SYLLABLES (SYL_WRD_ID, SYL_NAME, SYL_INDEX) VALUES (?, 'w', 0)", {word},
            "SYL_ID");
        for (int i = 0; i < sounds.size(); ++i)
            if (!m_db->command("INSERT INTO SYLLABLE_PHONEMES (SYP_SYL_ID, SYP_INDEX, "
                               "SYP_PHN_VALUE) VALUES (?, ?, ?)",
                               {syllable, i, sounds[i]}))
                return -1;
        return int(m_db->insertReturningId(
            "INSERT INTO SOUND_LESSONS (SOL_NAME, SOL_SLT_ID, SOL_ACC_ID, SOL_MALE, SOL_THI_ID1) "
            "VALUES ('w', 2, ?, 1, ?)",
            {m_us, itemId}, "SOL_ID"));
    }

    // Learner 1's course and scores; learner 2 has scores that must never count for learner 1.
    bool fill() {
        m_themeA = theme("A", 1, 7);
        m_themeB = theme("B", 1, 7);
        m_themeC = theme("C", 2, 8);
        m_themeD = theme("D", 3, 9);
        const QList<int> aSentences = items(m_themeA, 1, 3), aWords = items(m_themeA, 2, 2),
                         aRolePlay = items(m_themeA, 3, 2), bWords = items(m_themeB, 2, 4);
        items(m_themeA, 1, 5, 0);  // the female voice's items count for nobody here
        items(m_themeC, 1, 2);
        const QList<int> dWords = items(m_themeD, 2, 300);
        bool ok = score(1, m_themeA, aSentences[0], 1, 80) && score(1, m_themeA, aSentences[1], 1, 61) &&
                  score(1, m_themeA, aWords[0], 2, 50) && score(1, m_themeA, aRolePlay[0], 3, 90) &&
                  score(1, m_themeB, bWords[0], 2, 70) && score(1, m_themeB, bWords[1], 2, 71) &&
                  score(1, m_themeD, dWords[0], 2, 40) && score(2, m_themeA, aSentences[2], 1, 10) &&
                  score(2, m_themeC, aSentences[2], 1, 10);

        m_assessmentX = assessment("X", 1, {aSentences[0], aSentences[1], aWords[0], aWords[1]});
        m_assessmentY = assessment("Y", 1, {bWords[0], bWords[1]});
        m_assessmentZ = assessment("Z", 2, {bWords[0], bWords[1], bWords[2]});
        // Level 1 assessments: overall 59, 60, 100; every row pron 50, pitch 50, timing 40,
        // loudness 40 (the focus ties go to the earlier skill: timing).
        ok = ok && m_progress->saveAssessmentItemScore(1, m_assessmentX, 0, "X", {59, 50, 50, 40, 40}) &&
             m_progress->saveAssessmentItemScore(1, m_assessmentX, 1, "X", {60, 50, 50, 40, 40}) &&
             m_progress->saveAssessmentItemScore(1, m_assessmentY, 0, "Y", {100, 50, 50, 40, 40}) &&
             m_progress->saveAssessmentItemScore(2, m_assessmentZ, 0, "Z", {5, 5, 5, 5, 5});

        // Phonemes: i 40 and 50, s 90; the flap (weight 20) never counts as weak.
        ok = ok && m_progress->savePhonemeScore(1, 1, 1, 40) &&
             m_progress->savePhonemeScore(1, 1, 1, 50) && m_progress->savePhonemeScore(1, -7, 0, 90) &&
             m_progress->savePhonemeScore(1, -20, 0, 10) && m_progress->savePhonemeScore(2, -3, 0, 1);

        // Minimal pairs i/I and i/e; learner 1 scored the first under i with 80.
        const int pair1 = int(m_db->insertReturningId(
            "INSERT INTO SOUND_LESSONS (SOL_NAME, SOL_SLT_ID, SOL_ACC_ID, SOL_MALE, SOL_THI_ID1, "
            "SOL_THI_ID2, SOL_PHNM_1, SOL_PHNM_2) VALUES ('p1', 1, ?, 1, ?, ?, 1, 2)",
            {m_us, bWords[0], bWords[1]}, "SOL_ID"));
        ok = ok && pair1 >= 0 &&
             m_db->command("INSERT INTO SOUND_LESSONS (SOL_NAME, SOL_SLT_ID, SOL_ACC_ID, SOL_MALE, "
                           "SOL_THI_ID1, SOL_THI_ID2, SOL_PHNM_1, SOL_PHNM_2) VALUES ('p2', 1, ?, "
                           "1, ?, ?, 1, 3)",
                           {m_us, bWords[2], bWords[3]}) &&
             m_progress->saveSoundLessonScore(1, pair1, 1, "p1", {80, 0, 0, 0, 0}, 1);

        // Word lessons count under every sound of their word, once however often it occurs:
        // W1's word is I e I, W2's is I. Learner 1 said W1 for I (64) and for e (30).
        const int w1 = wordLesson(bWords[2], {2, 3, 2}), w2 = wordLesson(bWords[3], {2});
        ok = ok && w1 >= 0 && w2 >= 0 &&
             m_progress->saveSoundLessonScore(1, w1, 2, "w1", {64, 60, 60, 60, 60}, 2) &&
             m_progress->saveSoundLessonScore(1, w1, 2, "w1", {30, 30, 30, 30, 30}, 3) &&
             m_progress->saveSoundLessonScore(2, w2, 2, "w2", {10, 10, 10, 10, 10}, 2);
        return ok && m_themeA >= 0 && m_themeD >= 0 && m_assessmentZ >= 0;
    }

    LanguageTexts m_texts;
    std::unique_ptr<AssessmentRepository> m_assessmentRepo;
    std::unique_ptr<ProgressRepository> m_progress;
    std::unique_ptr<ReportQueries> m_reports;
    std::unique_ptr<ProgressTracker> m_tracker;
    int m_us = -1;
    int m_themeA = -1, m_themeB = -1, m_themeC = -1, m_themeD = -1;
    int m_assessmentX = -1, m_assessmentY = -1, m_assessmentZ = -1;
};

TEST_P(ProgressTrackerTest, TablesAndQueriesMatchHandFigures) {
    ProgressTracker& t = *m_tracker;
    t.buildThemeProgress(1, m_us, 1);
    t.buildAssessmentProgress(1, m_us, 1);
    t.buildPhonemeProgress(1, m_us);
    t.buildSoundLessonProgress(1, m_us, 1);
    t.buildWeakestPhonemes(1, m_us);

    // Level 1: 9 sentences and words, 5 scored (80, 61, 50, 70, 71): 55 %, averages rounded.
    // Level 2: nothing scored. Level 3: 1 of 300 scored, which shows as 1 %.
    const QList<LevelFigures> themeLevels = {{1, 55, 66, 56, 46, 36, 71},
                                             {2, 0, 0, 0, 0, 0, 0},
                                             {3, 1, 40, 30, 20, 10, 45}};
    ASSERT_EQ(t.themeLevels().size(), 3);
    for (int i = 0; i < 3; ++i) {
        const LevelFigures& got = t.themeLevels()[i];
        const LevelFigures& want = themeLevels[i];
        EXPECT_EQ(QList<int>({got.level, got.completion, got.overall, got.pron, got.pitch,
                              got.timing, got.loudness}),
                  QList<int>({want.level, want.completion, want.overall, want.pron, want.pitch,
                              want.timing, want.loudness}))
            << "theme level " << i + 1;
    }
    // Assessment level 1: 6 items, 3 scored (59, 60, 100 -> 73). Level 2: learner 2's only.
    ASSERT_EQ(t.assessmentLevels().size(), 3);
    const LevelFigures& a1 = t.assessmentLevels()[0];
    EXPECT_EQ(QList<int>({a1.completion, a1.overall, a1.pron, a1.pitch, a1.timing, a1.loudness}),
              QList<int>({50, 73, 50, 50, 40, 40}));
    EXPECT_EQ(t.assessmentLevels()[1].completion, 0);
    EXPECT_EQ(t.assessmentLevels()[1].overall, 0);

    // (theme, kind index) -> (average, completion)
    const struct {
        int theme, kind, average, completion;
    } kinds[] = {
        {m_themeA, 0, 71, 66},   // 2 of 3 sentences, (80 + 61) / 2 = 70.5 rounds up
        {m_themeA, 1, 50, 50},   // 1 of 2 words
        {m_themeA, 2, 90, 100},  // one role-play line said: the role-play is done
        {m_themeA, 3, 0, 0},    {m_themeB, 1, 71, 50}, {m_themeC, 0, 0, 0},
        {m_themeD, 1, 40, 1},   {999, 0, 0, 0},      {m_themeA, 7, 0, 0},
    };
    for (const auto& k : kinds)
        EXPECT_EQ(t.themeKindProgress(k.theme, k.kind), qMakePair(k.average, k.completion))
            << "theme " << k.theme << " kind " << k.kind;

    // theme -> (average, completion)
    const struct {
        int theme, average, completion;
    } themes[] = {
        {m_themeA, 70, 71},  // (71 + 50 + 90) / 3; (0.66 * 3 + 0.5 * 2 + 1 * 2) / 7
        {m_themeB, 71, 50},
        {m_themeC, 0, 0},
        {m_themeD, 40, 1},
        {999, 0, 0},
    };
    for (const auto& th : themes)
        EXPECT_EQ(t.themeScore(th.theme), qMakePair(th.average, th.completion)) << th.theme;

    ContentRepository content(*m_db);
    ThemeCatalogue catalogue;
    ASSERT_TRUE(catalogue.rebuildCatalogue(content));
    EXPECT_EQ(t.unitScore(catalogue, 7), qMakePair(70, 60));  // (70 + 71) / 2, (71 + 50) / 2
    EXPECT_EQ(t.unitScore(catalogue, 8), qMakePair(0, 0));
    EXPECT_EQ(t.unitScore(catalogue, 42), qMakePair(0, 0));

    // assessment -> (average, completion)
    EXPECT_EQ(t.assessmentProgress(m_assessmentX), qMakePair(60, 50));
    EXPECT_EQ(t.assessmentProgress(m_assessmentY), qMakePair(100, 50));
    EXPECT_EQ(t.assessmentProgress(m_assessmentZ), qMakePair(0, 0));
    EXPECT_EQ(t.assessmentProgress(-5), qMakePair(0, 0));
    ASSERT_EQ(t.assessments().size(), 3);
    EXPECT_EQ(t.assessments()[2].itemCount, 3);

    // Phonemes in the table's order with learner 1's counts and averages.
    ASSERT_EQ(t.phonemes().size(), 3);
    EXPECT_EQ(t.phonemes()[0].scoreCount, 2);
    EXPECT_EQ(t.phonemes()[0].averageScore, 45);
    EXPECT_EQ(t.phonemes()[1].averageScore, 90);
    EXPECT_EQ(t.phonemes()[2].scoreCount, 0);

    // Minimal pairs: i in two (one scored 80), I and e in one each.
    const SoundLessonFigures* i = t.soundLessonProgress(1);
    ASSERT_NE(i, nullptr);
    EXPECT_EQ(QList<int>({i->minimalPairs.lessonCount, i->minimalPairs.completion,
                          i->minimalPairs.average, i->wordLessons.lessonCount}),
              QList<int>({2, 50, 80, 0}));
    // (sound) -> minimal pairs (count, completion, average), word lessons (the same)
    const struct {
        int sound;
        QList<int> figures;
    } lessons[] = {
        {2, {1, 0, 0, 2, 50, 64}},  // W1 of W1 and W2 said; learner 2's W2 does not count
        {3, {1, 0, 0, 1, 100, 30}},
    };
    for (const auto& l : lessons) {
        const SoundLessonFigures* f = t.soundLessonProgress(l.sound);
        ASSERT_NE(f, nullptr) << l.sound;
        EXPECT_EQ(QList<int>({f->minimalPairs.lessonCount, f->minimalPairs.completion,
                              f->minimalPairs.average, f->wordLessons.lessonCount,
                              f->wordLessons.completion, f->wordLessons.average}),
                  l.figures)
            << "sound " << l.sound;
    }
    EXPECT_EQ(t.soundLessonProgress(-7), nullptr);
    EXPECT_TRUE(t.phonemeHasLessons(3));
    EXPECT_FALSE(t.phonemeHasLessons(-7));
    EXPECT_EQ(t.phonemeListText(false), QStringLiteral("1~0~i~iy.png~2~45%"));
    EXPECT_EQ(t.phonemeListText(true),
              QStringLiteral("1~0~i~iy.png~2~45%|-7~1~s~s.png~1~90%|-3~2~t~t.png~0~0%"));

    // Weakest: i (45) before s (90); the flap is left out.
    const auto values = [](const QList<WeakSound>& sounds) {
        QList<int> out;
        for (const WeakSound& s : sounds) out.append(s.phonemeValue);
        return out;
    };
    EXPECT_EQ(values(t.weakest().all), QList<int>({1, -7}));
    EXPECT_EQ(values(t.weakest().vowels), QList<int>({1}));
    EXPECT_EQ(values(t.weakest().consonants), QList<int>({-7}));
    EXPECT_EQ(t.weakest().all.first().pictureFile, QStringLiteral("iy.png"));

    // Derived values: level 2 untouched, so the learner is at level index 0; the focus skill at
    // assessment level 1 ties timing and loudness at 40 and keeps timing.
    EXPECT_EQ(t.userLevel(), 0);
    EXPECT_EQ(t.userLevelName(), QStringLiteral("Beginner"));
    EXPECT_EQ(t.focusSkill(), QStringLiteral("Timing"));
    EXPECT_EQ(t.overallCompletion(), 18);  // (55 + 0 + 1) / 3
    EXPECT_EQ(t.proficiencyText(29), QStringLiteral("limited"));
    EXPECT_EQ(t.proficiencyText(30), QStringLiteral("average"));
    EXPECT_EQ(t.proficiencyText(74), QStringLiteral("average"));
    EXPECT_EQ(t.proficiencyText(75), QStringLiteral("good"));

    User learner;
    learner.name = QStringLiteral("Ann & <Bob>");
    const QString report = fillReportTemplate(
        "**NAME|**PERCENTAGE_COMPLETED|**THEME_BEG_COMP|**THEME_ADV_LOUDNESS|**USER_LEVEL|"
        "**THEME_OVERALL_PROF|**PHNM1_NAME|**PHNM2V_IMAGE|**PHNM1C_IMAGE|**ASS_BEG_OVERALL|"
        "**ASS_FOCUS",
        t.reportValues(ReportFiller::Standard, learner, "d"));
    EXPECT_EQ(report, QStringLiteral("Ann &amp; &lt;Bob&gt;|18%|55%|45%|Beginner|average|i||s.png|"
                                     "73%|Timing"));
}

TEST_P(ProgressTrackerTest, EditionFillersFillTheirOwnPlaceholders) {
    ProgressTracker& t = *m_tracker;
    User learner;
    learner.name = QStringLiteral("Ann");
    learner.level = 2;
    learner.lastLogin = QDateTime(QDate(2026, 3, 1), QTime(8, 30));
    learner.levels[0] = UserLevelUse{4, 3720};
    learner.levels[1] = UserLevelUse{-1, 59};
    const auto fill = [&](ReportFiller filler, const char* line) {
        t.buildThemeProgress(1, m_us, 1);
        t.buildAssessmentProgress(1, m_us, 1);
        t.buildWeakestPhonemes(1, m_us);
        return fillReportTemplate(QString::fromUtf8(line), t.reportValues(filler, learner, "d"));
    };
    // Units edition: four levels (the fourth has no themes here).
    t.setLevelCounts(4, 0);
    EXPECT_EQ(fill(ReportFiller::Levels,
                   "**L1_COMP|**L3_OVERALL|**L4_COMP|**OVERALL_PROF|**L1_ASS_OVERALL|"
                   "**L4_ASS_COMP|**PHNM1C_NAME|**ASS_FOCUS|**PERCENTAGE_COMPLETED"),
              QStringLiteral("55%|40%|0%|average|73%|0%|s|Timing|14%"));  // (55 + 0 + 1 + 0) / 4
    // User-level edition: three theme levels and five learner levels; the completion sums all
    // eight entries over three, the proficiencies are those of the learner's own level index.
    t.setLevelCounts(3, 5);
    EXPECT_EQ(fill(ReportFiller::UserLevels,
                   "**PERCENTAGE_COMPLETED|**LASTLOGINDATE|**STARTDATE|**L1_LOGIN_COUNT|"
                   "**L1_LOGIN_TIME|**L2_LOGIN_COUNT|**L2_LOGIN_TIME|**USER_LEVEL|"
                   "**THEME_OVERALL_PROF|**THEME_ADV_COMP|**LC5_LOUDNESS"),
              QStringLiteral("18%|2026-03-01 08:30|ERROR StartDate|4|1 hour 2 minutes|0||"
                             "Level 2|average|1%|0%"));
}

TEST_P(ProgressTrackerTest, ALearnerWithoutScoresGetsZerosEverywhere) {
    ProgressTracker& t = *m_tracker;
    t.buildThemeProgress(77, m_us, 1);
    t.buildAssessmentProgress(77, m_us, 1);
    t.buildWeakestPhonemes(77, m_us);
    for (const LevelFigures& f : t.themeLevels())
        EXPECT_EQ(QList<int>({f.completion, f.overall, f.pron, f.pitch, f.timing, f.loudness}),
                  QList<int>({0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(t.themeScore(m_themeA), qMakePair(0, 0));
    EXPECT_EQ(t.assessmentProgress(m_assessmentX), qMakePair(0, 0));
    EXPECT_TRUE(t.weakest().all.isEmpty());
    EXPECT_EQ(t.overallCompletion(), 0);
    // An empty assessment level: all four skills at 0 tie, pronunciation stays.
    EXPECT_EQ(t.focusSkill(), QStringLiteral("Pronunciation"));
    // The female voice's themes: only theme A has her items (5 sentences). Scores are kept per
    // item, not per voice: 2 sentences (average 71) make 40 %, and the done role-play (90) counts;
    // the words' 50 has no items of hers and stays out of the average.
    t.buildThemeProgress(1, m_us, 0);
    EXPECT_EQ(t.themes().size(), 1);
    EXPECT_EQ(t.themeScore(m_themeA), qMakePair(80, 40));
}

VARNOLT_BOTH_BACKENDS(ProgressTrackerTest);

}  // namespace varnolt
