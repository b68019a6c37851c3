// The attempt history: every saved attempt leaves its row and its phoneme rows beside the score
// tables (which keep their latest-score meaning), an item shows its best and latest score, the
// weekly figures average the right attempts, and a version-1 database gains the history on
// upgrade without losing a score.
#include "DatabaseTestFixture.h"
#include "data/AssessmentRepository.h"
#include "data/AttemptHistory.h"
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
};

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
