// The attempt history: every saved attempt leaves its row and its phoneme rows beside the score
// tables (which keep their latest-score meaning), an item shows its best and latest score, a
// sound lesson its best and latest for each sound apart, the weekly figures average the right
// attempts, and older databases gain the history and the lesson's sound on upgrade without
// losing a score or an attempt.
#include <iterator>

#include "DatabaseTestFixture.h"
#include "data/AssessmentRepository.h"
#include "data/AttemptHistory.h"
#include "data/DatabaseSchema.h"
#include "data/ProgressRepository.h"

namespace varnolt {

class AttemptHistoryTest : public DatabaseTest {
  protected:
    Attempt itemAttempt(int user, int item, int overall, const QDateTime& when) {
        Attempt a;
        a.userId = user;
        a.time = when;
        a.scores = {overall, overall - 1, overall - 2, overall - 3, overall - 4};
        a.themeItem = Attempt::ThemeItemTarget{5, item, 1, "Food", "apple"};
        a.phonemes = {PhonemeScore{1, 1, overall}, PhonemeScore{-7, 0, 100 - overall}};
        return a;
    }
    static QDateTime at(int year, int month, int day) {
        return QDateTime(QDate(year, month, day), QTime(10, 0));
    }
    // A word-lesson attempt made from the given sound's lesson list.
    static Attempt lessonAttempt(int user, int lesson, int phoneme, int overall,
                                 const QDateTime& when) {
        Attempt a;
        a.userId = user;
        a.time = when;
        a.scores = {overall, overall, overall, overall, overall};
        a.soundLesson = Attempt::SoundLessonTarget{lesson, 2, "ship", phoneme};
        return a;
    }
    static QList<int> triple(const ItemScoreHistory& h) { return {h.best, h.latest, h.attempts}; }
};

constexpr int kSh = -9, kIh = 2;  // the two sounds of "ship"

// A word lesson is listed under each sound of its word and scored under each apart: its best
// must come from the attempts made for the sound the list shows, not from the other sound's.
TEST_P(AttemptHistoryTest, ASoundLessonsBestAndLatestAreTakenForEachSoundApart) {
    AssessmentRepository assessments(*m_db);
    ProgressRepository progress(*m_db, assessments);
    AttemptHistory history(*m_db);
    // Lesson 20 ("ship"): for /ʃ/ 80 then 55, for /ɪ/ 90 then 30; lesson 21 once for /ɪ/;
    // another learner's 99 on lesson 20 for /ʃ/.
    ASSERT_TRUE(progress.saveAttempt(lessonAttempt(1, 20, kSh, 80, at(2026, 3, 2))));
    ASSERT_TRUE(progress.saveAttempt(lessonAttempt(1, 20, kIh, 90, at(2026, 3, 3))));
    ASSERT_TRUE(progress.saveAttempt(lessonAttempt(1, 20, kSh, 55, at(2026, 3, 4))));
    ASSERT_TRUE(progress.saveAttempt(lessonAttempt(1, 20, kIh, 30, at(2026, 3, 5))));
    ASSERT_TRUE(progress.saveAttempt(lessonAttempt(1, 21, kIh, 65, at(2026, 3, 5))));
    ASSERT_TRUE(progress.saveAttempt(lessonAttempt(2, 20, kSh, 99, at(2026, 3, 5))));

    const struct {
        int user, phoneme, lesson;
        QList<int> bestLatestAttempts;
    } cases[] = {
        {1, kSh, 20, {80, 55, 2}}, {1, kIh, 20, {90, 30, 2}}, {1, kIh, 21, {65, 65, 1}},
        {1, kSh, 21, {-1, -1, 0}}, {2, kSh, 20, {99, 99, 1}}, {2, kIh, 20, {-1, -1, 0}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(triple(history.soundLessonScores(c.user, c.phoneme).value(c.lesson)),
                  c.bestLatestAttempts)
            << "learner " << c.user << ", sound " << c.phoneme << ", lesson " << c.lesson;
    EXPECT_EQ(history.soundLessonScores(1, kSh).size(), 1);  // no lesson without a score
}

// A database of the previous version with a history in it: the upgrade keeps every attempt and
// phoneme score as it was and settles the sound of the old lesson attempts where the score table
// leaves no doubt.
TEST_P(AttemptHistoryTest, PreviousVersionsHistoryGainsTheLessonSoundAndKeepsEveryAttempt) {
    AssessmentRepository assessments(*m_db);
    ProgressRepository progress(*m_db, assessments);
    // The history tables as the previous version made them.
    ASSERT_TRUE(m_db->command("DROP TABLE ATTEMPT_PHONEMES"));
    ASSERT_TRUE(m_db->command("DROP TABLE ATTEMPT_HISTORY"));
    for (const DatabaseSchema::UpgradeStep& step : DatabaseSchema::upgradeSteps())
        if (step.toVersion == 2 || step.toVersion == 3) {
            ASSERT_TRUE(step.apply(*m_db));
        }
    ASSERT_FALSE(m_db->hasColumn("ATTEMPT_HISTORY", "ATH_PHNM_VAL"));
    ASSERT_TRUE(m_db->command("UPDATE SCHEMA_VERSION SET SCV_VERSION = 3"));

    // Learner 1 has lesson 20 under both its sounds, lesson 21 under /ɪ/ only; learner 2 has
    // lesson 20 under /ʃ/ only.
    const Scores s30{30, 1, 2, 3, 4}, s65{65, 1, 2, 3, 4}, s99{99, 1, 2, 3, 4};
    ASSERT_TRUE(progress.saveSoundLessonScore(1, 20, 2, "ship", {55, 1, 2, 3, 4}, kSh));
    ASSERT_TRUE(progress.saveSoundLessonScore(1, 20, 2, "ship", s30, kIh));
    ASSERT_TRUE(progress.saveSoundLessonScore(1, 21, 2, "sit", s65, kIh));
    ASSERT_TRUE(progress.saveSoundLessonScore(2, 20, 2, "ship", s99, kSh));
    const char* insert =
        "INSERT INTO ATTEMPT_HISTORY (ATH_USR_ID, ATH_TIME, ATH_KIND, ATH_THM_ID, ATH_THI_ID, "
        "ATH_SOL_ID, ATH_ASS_ID, ATH_POSITION, ATH_OVERALL, ATH_PRON, ATH_PITCH, ATH_TIMING, "
        "ATH_LOUDNESS) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, 1, 2, 3, 4)";
    const QVariant none{QMetaType(QMetaType::Int)};
    const QVariant march2 = Database::dateTimeValue(at(2026, 3, 2));
    const QVariant march9 = Database::dateTimeValue(at(2026, 3, 9));
    // Each row: learner, time, kind, theme, item, lesson, assessment, position, overall; and
    // the sound the upgrade settles.
    const struct {
        QVariantList row;
        QVariant sound;
    } attempts[] = {
        {{1, march2, 2, none, none, 20, none, none, 80}, none},
        {{1, march9, 2, none, none, 20, none, none, 30}, none},
        {{1, march9, 2, none, none, 21, none, none, 65}, kIh},
        {{2, none, 2, none, none, 20, none, none, 99}, kSh},  // carried over, no time
        {{1, march2, 1, 5, 10, none, none, none, 70}, none},
        {{1, march9, 3, none, none, none, 7, 0, 41}, none},
        {{3, march9, 2, none, none, 20, none, none, 50}, none},  // no score row at all
    };
    for (const auto& a : attempts) ASSERT_TRUE(m_db->command(insert, a.row));
    const qint64 firstAttempt = m_db->query("SELECT MIN(ATH_ID) FROM ATTEMPT_HISTORY").firstInt();
    for (int k = 0; k < 3; ++k)
        ASSERT_TRUE(
            m_db->command("INSERT INTO ATTEMPT_PHONEMES (ATP_ATH_ID, ATP_PHONEME, ATP_PRON) "
                          "VALUES (?, ?, ?)",
                          {firstAttempt + 4, -7 + k, 60 + k}));
    const char* everyAttempt =
        "SELECT ATH_ID, ATH_USR_ID, ATH_TIME, ATH_KIND, ATH_THM_ID, ATH_THI_ID, ATH_SOL_ID, "
        "ATH_ASS_ID, ATH_POSITION, ATH_OVERALL, ATH_PRON, ATH_PITCH, ATH_TIMING, ATH_LOUDNESS "
        "FROM ATTEMPT_HISTORY ORDER BY ATH_ID";
    const char* everyPhoneme =
        "SELECT ATP_ID, ATP_ATH_ID, ATP_PHONEME, ATP_PRON FROM ATTEMPT_PHONEMES ORDER BY ATP_ID";
    const char* everyScore =
        "SELECT USP_USR_ID, USP_SOL_ID, USP_PHNM_VAL, USP_OVERALL FROM USER_SL_PROGRESS ORDER BY "
        "USP_ID";
    const QList<QVariantList> attemptsBefore = m_db->query(everyAttempt).rows;
    const QList<QVariantList> phonemesBefore = m_db->query(everyPhoneme).rows;
    const QList<QVariantList> scoresBefore = m_db->query(everyScore).rows;
    ASSERT_EQ(attemptsBefore.size(), int(std::size(attempts)));

    ASSERT_TRUE(reconnect(*m_db)) << qPrintable(m_db->connectError());
    EXPECT_EQ(m_db->readSchemaVersion(), Database::kSchemaVersion);
    EXPECT_EQ(m_db->query(everyAttempt).rows, attemptsBefore);
    EXPECT_EQ(m_db->query(everyPhoneme).rows, phonemesBefore);
    EXPECT_EQ(m_db->query(everyScore).rows, scoresBefore);
    const SqlRows sounds = m_db->query("SELECT ATH_PHNM_VAL FROM ATTEMPT_HISTORY ORDER BY ATH_ID");
    ASSERT_EQ(sounds.count(), int(std::size(attempts)));
    for (int i = 0; i < sounds.count(); ++i)
        EXPECT_EQ(sounds.integer(i, 0, 0),
                  attempts[i].sound.isNull() ? 0 : attempts[i].sound.toInt())
            << "attempt " << i;

    // Settled attempts count for their sound's best; the doubtful ones for none, so lesson 20's
    // old 80 under an unknown sound does not pose as the best of either.
    AttemptHistory history(*m_db);
    EXPECT_EQ(triple(history.soundLessonScores(1, kIh).value(21)), QList<int>({65, 65, 1}));
    EXPECT_EQ(triple(history.soundLessonScores(1, kIh).value(20)), QList<int>({30, 30, 1}));
    EXPECT_EQ(triple(history.soundLessonScores(2, kSh).value(20)), QList<int>({99, 99, 1}));
    // A new attempt is saved with its sound.
    ASSERT_TRUE(progress.saveAttempt(lessonAttempt(1, 20, kSh, 70, QDateTime())));
    EXPECT_EQ(triple(history.soundLessonScores(1, kSh).value(20)), QList<int>({70, 70, 1}));
}

TEST_P(AttemptHistoryTest, EveryAttemptIsKeptAndItemsShowBestAndLatest) {
    AssessmentRepository assessments(*m_db);
    ProgressRepository progress(*m_db, assessments);
    AttemptHistory history(*m_db);
    // Item 10: 70, 85, then a bad last try of 60. Item 11 once. Another learner on item 10.
    // Week of Mon 2 Mar 2026: 70, 85, 50; week of Mon 9 Mar: 60; an assessment item on 10 Mar.
    ASSERT_TRUE(progress.saveAttempt(itemAttempt(1, 10, 70, at(2026, 3, 2))));
    ASSERT_TRUE(progress.saveAttempt(itemAttempt(1, 10, 85, at(2026, 3, 4))));
    ASSERT_TRUE(progress.saveAttempt(itemAttempt(1, 11, 50, at(2026, 3, 8))));
    ASSERT_TRUE(progress.saveAttempt(itemAttempt(1, 10, 60, at(2026, 3, 9))));
    ASSERT_TRUE(progress.saveAttempt(itemAttempt(2, 10, 99, at(2026, 3, 9))));
    Attempt test;
    test.userId = 1;
    test.time = at(2026, 3, 10);
    test.scores = {41, 42, 43, 44, 45};
    test.assessmentItem = Attempt::AssessmentItemTarget{7, 2, "Test A"};
    ASSERT_TRUE(progress.saveAttempt(test));

    // The score table still holds one row per item: the latest.
    EXPECT_EQ(m_db->query("SELECT COUNT(*), MAX(UTP_OVERALL) FROM USER_THEME_PROGRESS WHERE "
                          "UTP_USER_ID = 1 AND UTP_THI_ID = 10")
                  .integer(0, 1),
              60);
    EXPECT_EQ(m_db->query("SELECT UAP_OVERALL FROM USER_ASSESSMENT_PROGRESS WHERE UAP_USR_ID = 1 "
                          "AND UAP_ASS_ID = 7 AND UAP_ASI_INDEX = 2")
                  .firstInt(),
              41);
    EXPECT_EQ(m_db->query("SELECT COUNT(*) FROM ATTEMPT_HISTORY").firstInt(), 6);
    EXPECT_EQ(m_db->query("SELECT COUNT(*) FROM ATTEMPT_PHONEMES").firstInt(), 10);

    const struct {
        int item, best, latest, attempts;
    } items[] = {{10, 85, 60, 3}, {11, 50, 50, 1}, {12, -1, -1, 0}};
    const QHash<int, ItemScoreHistory> theme = history.themeItemScores(1, 5);
    for (const auto& c : items) {
        const ItemScoreHistory one = history.itemScores(1, c.item);
        const ItemScoreHistory listed = theme.value(c.item);
        EXPECT_EQ(QList<int>({one.best, one.latest, one.attempts}),
                  QList<int>({c.best, c.latest, c.attempts}))
            << "item " << c.item;
        EXPECT_EQ(QList<int>({listed.best, listed.latest, listed.attempts}),
                  QList<int>({c.best, c.latest, c.attempts}))
            << "item " << c.item << " in the theme's list";
    }

    const QueryResult<WeekScores> weeks = history.weeklyScores(1);
    ASSERT_TRUE(weeks.ok);
    ASSERT_EQ(weeks.count(), 2);
    EXPECT_EQ(weeks.rows[0].weekStart, QDate(2026, 3, 2));
    EXPECT_EQ(weeks.rows[0].attempts, 3);
    // (70 + 85 + 50) / 3 = 68.33; pron (69 + 84 + 49) / 3 = 67.33; loudness 64.33
    EXPECT_EQ(weeks.rows[0].average.overall, 68);
    EXPECT_EQ(weeks.rows[0].average.pron, 67);
    EXPECT_EQ(weeks.rows[0].average.loudness, 64);
    EXPECT_EQ(weeks.rows[1].weekStart, QDate(2026, 3, 9));
    EXPECT_EQ(weeks.rows[1].attempts, 2);
    EXPECT_EQ(weeks.rows[1].average.overall, 51);  // (60 + 41) / 2 = 50.5 rounds up
    EXPECT_TRUE(history.weeklyScores(3).rows.isEmpty());

    // s scored 100 - overall: week 1 (30 + 15 + 50) / 3 = 31.67, week 2 40; i is not asked for.
    const QueryResult<PhonemeWeek> sounds = history.phonemeWeeks(1, {-7});
    ASSERT_EQ(sounds.count(), 2);
    EXPECT_EQ(QList<int>({sounds.rows[0].phoneme, sounds.rows[0].count, sounds.rows[0].average}),
              QList<int>({-7, 3, 32}));
    EXPECT_EQ(sounds.rows[1].average, 40);

    // Wiping all progress wipes the history too.
    ASSERT_TRUE(progress.deleteAllProgress());
    EXPECT_EQ(m_db->query("SELECT COUNT(*) FROM ATTEMPT_HISTORY").firstInt(), 0);
    EXPECT_EQ(m_db->query("SELECT COUNT(*) FROM ATTEMPT_PHONEMES").firstInt(), 0);
}

TEST_P(AttemptHistoryTest, VersionOneDatabaseGainsTheHistoryAndKeepsItsScores) {
    AssessmentRepository assessments(*m_db);
    ProgressRepository progress(*m_db, assessments);
    ASSERT_TRUE(progress.saveThemeItemScore(1, 5, 10, 1, "Food", "apple", {77, 1, 2, 3, 4}));
    ASSERT_TRUE(m_db->command("DROP TABLE ATTEMPT_PHONEMES"));
    ASSERT_TRUE(m_db->command("DROP TABLE ATTEMPT_HISTORY"));
    ASSERT_TRUE(m_db->command("UPDATE SCHEMA_VERSION SET SCV_VERSION = 1"));

    ASSERT_TRUE(reconnect(*m_db)) << qPrintable(m_db->connectError());
    EXPECT_EQ(m_db->readSchemaVersion(), Database::kSchemaVersion);
    EXPECT_TRUE(m_db->hasTable("ATTEMPT_HISTORY"));
    AttemptHistory history(*m_db);
    const ItemScoreHistory old = history.itemScores(1, 10);
    EXPECT_EQ(QList<int>({old.best, old.latest, old.attempts}), QList<int>({77, 77, 1}));
    // A worse new try: the score table moves on, the old score stays the best.
    ASSERT_TRUE(progress.saveAttempt(itemAttempt(1, 10, 50, QDateTime())));
    const ItemScoreHistory after = history.itemScores(1, 10);
    EXPECT_EQ(QList<int>({after.best, after.latest, after.attempts}), QList<int>({77, 50, 2}));
    // The carried-over score has no time and stays out of the weeks.
    const QueryResult<WeekScores> weeks = history.weeklyScores(1);
    ASSERT_EQ(weeks.count(), 1);
    EXPECT_EQ(weeks.rows[0].attempts, 1);
    EXPECT_EQ(weeks.rows[0].average.overall, 50);
}

VARNOLT_BOTH_BACKENDS(AttemptHistoryTest);

}  // namespace varnolt
