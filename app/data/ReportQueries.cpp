/*
 * Each public method runs one fixed SQL statement through the Database held by reference, binding
 * its arguments to the ? marks in the order they appear. It turns the result into typed rows
 * through mapRows and a builder that reads columns by position, so a statement's column order and
 * its builder must change together. Average columns are made by splicing the text of roundedAvgSql
 * around an AVG expression into the SELECT. The two plain counts return one number through
 * firstInt(-1), and the three weakest-phoneme methods share one private statement that differs
 * only in a spliced condition.
 */
#include "data/ReportQueries.h"

#include "data/RowMapping.h"

namespace varnolt {

using namespace rowmapping;

namespace {

// Builder for userLevelAverages and userAssessmentLevelAverages: column 0 is the level, 1 the
// count, then the five averages in the order overall, pronunciation, pitch, timing, loudness; both
// statements must keep that column order.
ScoreAveragesRow scoreAverages(const SqlRows& r, int i) {
    ScoreAveragesRow row;
    row.level = r.integer(i, 0);
    row.count = r.integer(i, 1, 0);
    row.overall = r.integer(i, 2, 0);
    row.pron = r.integer(i, 3, 0);
    row.pitch = r.integer(i, 4, 0);
    row.timing = r.integer(i, 5, 0);
    row.loudness = r.integer(i, 6, 0);
    return row;
}

// Builder for countThemeItemsByTheme and countLessonsByPhoneme, whose columns are the group key,
// the type and the count.
CountRow countRow(const SqlRows& q, int i) {
    return CountRow{q.integer(i, 0), q.integer(i, 1), q.integer(i, 2, 0)};
}

// Builder for statements with a type column (themes and lessons): key, type, count, average. The
// assessment and phoneme averages have no type column and use their own builders that put -1
// there.
AverageRow averageRow(const SqlRows& q, int i) {
    return AverageRow{q.integer(i, 0), q.integer(i, 1), q.integer(i, 2, 0), q.integer(i, 3, 0)};
}

}  // namespace

// Only a reference is kept, so the Database must outlive this object.
ReportQueries::ReportQueries(Database& database) : m_db(database) {}

// The accent is read from THEMES through the join, and groups come ordered by theme, then type.
// COUNT of a column counts only rows where it is not NULL.
QueryResult<CountRow> ReportQueries::countThemeItemsByTheme(int accentId, int male) {
    return mapRows<CountRow>(
        m_db.query("SELECT THEME_ITEMS.THI_THM_ID, THEME_ITEMS.THI_TIT_TYPE, "
                 "COUNT(THEME_ITEMS.THI_NAME) FROM THEME_ITEMS INNER JOIN THEMES ON "
                 "THEME_ITEMS.THI_THM_ID = THEMES.THM_ID WHERE THEMES.THM_ACC_ID = ? AND "
                 "THEME_ITEMS.THI_MALE = ? GROUP BY THEME_ITEMS.THI_THM_ID, "
                 "THEME_ITEMS.THI_TIT_TYPE ORDER BY THEME_ITEMS.THI_THM_ID, "
                 "THEME_ITEMS.THI_TIT_TYPE",
                 {accentId, male}),
        countRow);
}

QueryResult<AverageRow> ReportQueries::userThemeAverages(int userId) {
    return mapRows<AverageRow>(
        m_db.query("SELECT UTP_THM_ID, UTP_THI_TIT_TYPE, COUNT(UTP_OVERALL), " +
                     m_db.roundedAvgSql("AVG(UTP_OVERALL)") +
                     " FROM USER_THEME_PROGRESS WHERE UTP_USER_ID = ? GROUP BY UTP_THM_ID, "
                     "UTP_THI_TIT_TYPE ORDER BY UTP_THM_ID, UTP_THI_TIT_TYPE",
                 {userId}),
        averageRow);
}

// Grouping by the one requested level means no row at all when nothing matches, so firstInt yields
// -1 rather than 0. Only item types 1 and 2 are counted.
int ReportQueries::countLevelItems(int level, int male) {
    return m_db
        .query(
            "SELECT COUNT(THEME_ITEMS.THI_ID) FROM THEME_ITEMS INNER JOIN THEMES ON "
            "THEME_ITEMS.THI_THM_ID = THEMES.THM_ID WHERE (THEME_ITEMS.THI_TIT_TYPE = 1 OR "
            "THEME_ITEMS.THI_TIT_TYPE = 2) AND (THEMES.THM_LEVEL = ?) AND "
            "(THEME_ITEMS.THI_MALE = ?) GROUP BY THEMES.THM_LEVEL",
            {level, male})
        .firstInt(-1);
}

// Filtered to item types 1 and 2 like countLevelItems, so count and averages cover the same items;
// with one level in the condition the result has at most one row.
QueryResult<ScoreAveragesRow> ReportQueries::userLevelAverages(int userId, int level) {
    const QString sql =
        "SELECT THEMES.THM_LEVEL, COUNT(UTP.UTP_OVERALL), " +
        m_db.roundedAvgSql("AVG(UTP.UTP_OVERALL)") + "," + m_db.roundedAvgSql("AVG(UTP.UTP_PRON)") +
        "," + m_db.roundedAvgSql("AVG(UTP.UTP_PITCH)") + "," +
        m_db.roundedAvgSql("AVG(UTP.UTP_TIMING)") + "," + m_db.roundedAvgSql("AVG(UTP.UTP_LOUDNESS)") +
        " FROM USER_THEME_PROGRESS UTP INNER JOIN THEMES ON UTP.UTP_THM_ID = THEMES.THM_ID "
        "WHERE UTP.UTP_USER_ID = ? AND THEMES.THM_LEVEL = ? AND (UTP.UTP_THI_TIT_TYPE = 1 OR "
        "UTP.UTP_THI_TIT_TYPE = 2) GROUP BY THEMES.THM_LEVEL";
    return mapRows<ScoreAveragesRow>(m_db.query(sql, {userId, level}), scoreAverages);
}

// The inner join drops assessments without items, so they get no row; ordering by name, then id
// keeps equal names in a fixed order.
QueryResult<NamedCountRow> ReportQueries::countAssessmentsByAccent(int accentId, int male) {
    const SqlRows r = m_db.query(
        "SELECT ASSESSMENTS.ASS_ID, ASSESSMENTS.ASS_NAME, COUNT(ASSESSMENT_ITEMS.ASI_ASS_ID) FROM "
        "ASSESSMENTS INNER JOIN ASSESSMENT_ITEMS ON ASSESSMENTS.ASS_ID = "
        "ASSESSMENT_ITEMS.ASI_ASS_ID WHERE ASSESSMENTS.ASS_ACC_ID = ? AND ASSESSMENTS.ASS_MALE = ? "
        "GROUP BY ASSESSMENTS.ASS_ID, ASSESSMENTS.ASS_NAME ORDER BY ASSESSMENTS.ASS_NAME, "
        "ASSESSMENTS.ASS_ID",
        {accentId, male});
    return mapRows<NamedCountRow>(r, [](const SqlRows& q, int i) {
        return NamedCountRow{q.integer(i, 0), q.text(i, 1), q.integer(i, 2, 0)};
    });
}

// Grouped by assessment only: column 1 is the count and 2 the average, with -1 put in the type
// slot.
QueryResult<AverageRow> ReportQueries::userAssessmentAverages(int userId) {
    const SqlRows r =
        m_db.query("SELECT UAP_ASS_ID, COUNT(UAP_OVERALL), " + m_db.roundedAvgSql("AVG(UAP_OVERALL)") +
                     " FROM USER_ASSESSMENT_PROGRESS WHERE UAP_USR_ID = ? GROUP BY "
                     "UAP_ASS_ID ORDER BY UAP_ASS_ID",
                 {userId});
    return mapRows<AverageRow>(r, [](const SqlRows& q, int i) {
        return AverageRow{q.integer(i, 0), -1, q.integer(i, 1, 0), q.integer(i, 2, 0)};
    });
}

// Arguments come male first, then level, the reverse of countLevelItems, to match the ? order.
// Without GROUP BY the count always yields one row, so no matching item gives 0 here, not -1.
int ReportQueries::countLevelAssessmentItems(int male, int level) {
    return m_db
        .query(
            "SELECT COUNT(ASSESSMENT_ITEMS.ASI_ID) FROM ASSESSMENTS INNER JOIN "
            "ASSESSMENT_ITEMS ON ASSESSMENTS.ASS_ID = ASSESSMENT_ITEMS.ASI_ASS_ID WHERE "
            "(ASSESSMENTS.ASS_MALE = ?) AND (ASSESSMENTS.ASS_LEVEL = ?)",
            {male, level})
        .firstInt(-1);
}

// Unlike userLevelAverages, no item-type filter applies here.
QueryResult<ScoreAveragesRow> ReportQueries::userAssessmentLevelAverages(int userId, int level) {
    const QString sql =
        "SELECT ASSESSMENTS.ASS_LEVEL, COUNT(UAP.UAP_OVERALL), " +
        m_db.roundedAvgSql("AVG(UAP.UAP_OVERALL)") + "," + m_db.roundedAvgSql("AVG(UAP.UAP_PRON)") +
        "," + m_db.roundedAvgSql("AVG(UAP.UAP_PITCH)") + "," +
        m_db.roundedAvgSql("AVG(UAP.UAP_TIMING)") + "," + m_db.roundedAvgSql("AVG(UAP.UAP_LOUDNESS)") +
        " FROM USER_ASSESSMENT_PROGRESS UAP INNER JOIN ASSESSMENTS ON UAP.UAP_ASS_ID = "
        "ASSESSMENTS.ASS_ID WHERE UAP.UAP_USR_ID = ? AND ASSESSMENTS.ASS_LEVEL = ? GROUP BY "
        "ASSESSMENTS.ASS_LEVEL ORDER BY ASSESSMENTS.ASS_LEVEL";
    return mapRows<ScoreAveragesRow>(m_db.query(sql, {userId, level}), scoreAverages);
}

// One row per phoneme value, read back as an integer key with -1 in the type slot.
QueryResult<AverageRow> ReportQueries::userPhonemeAverages(int userId) {
    const SqlRows r =
        m_db.query("SELECT UPS_PHONEME, COUNT(UPS_PRON), " + m_db.roundedAvgSql("AVG(UPS_PRON)") +
                     " FROM USER_PHONEME_SCORE WHERE UPS_USR_ID = ? GROUP BY "
                     "UPS_PHONEME ORDER BY UPS_PHONEME",
                 {userId});
    return mapRows<AverageRow>(r, [](const SqlRows& q, int i) {
        return AverageRow{q.integer(i, 0), -1, q.integer(i, 1, 0), q.integer(i, 2, 0)};
    });
}

// vowelCondition is pasted between the accent and user conditions and must be empty or a complete
// "AND (...) " with a trailing space, since the next text starts with AND and no space. It holds
// no ? mark, so the two bound values stay accent, then user. Only phonemes weighted over 20 count,
// and rows come weakest first: ordered by the raw average, ties by phoneme id.
QueryResult<WeakPhonemeRow> ReportQueries::weakest(int accentId, int userId,
                                                    const QString& vowelCondition) {
    const QString sql =
        "SELECT PHONEMES.PHN_ID, PHONEMES.PHN_VALUE, " +
        m_db.roundedAvgSql("AVG(USER_PHONEME_SCORE.UPS_PRON)") +
        " FROM PHONEMES INNER JOIN USER_PHONEME_SCORE ON PHONEMES.PHN_VALUE = "
        "USER_PHONEME_SCORE.UPS_PHONEME WHERE (PHONEMES.PHN_ACC_ID = ?) " +
        vowelCondition +
        "AND (USER_PHONEME_SCORE.UPS_USR_ID = ?) AND (PHONEMES.PHN_WEIGHT > 20) GROUP BY "
        "PHONEMES.PHN_ID, PHONEMES.PHN_VALUE ORDER BY AVG(USER_PHONEME_SCORE.UPS_PRON), "
        "PHONEMES.PHN_ID";
    return mapRows<WeakPhonemeRow>(
        m_db.query(sql, {accentId, userId}), [](const SqlRows& q, int i) {
            return WeakPhonemeRow{q.integer(i, 0), q.integer(i, 1, 0), q.integer(i, 2, 0)};
        });
}

QueryResult<WeakPhonemeRow> ReportQueries::weakestPhonemes(int accentId, int userId) {
    return weakest(accentId, userId, QString());
}

QueryResult<WeakPhonemeRow> ReportQueries::weakestVowels(int accentId, int userId) {
    return weakest(accentId, userId, "AND (PHONEMES.PHN_VOWEL = 1) ");
}

QueryResult<WeakPhonemeRow> ReportQueries::weakestConsonants(int accentId, int userId) {
    return weakest(accentId, userId, "AND (PHONEMES.PHN_VOWEL = 0) ");
}

QueryResult<CountRow> ReportQueries::countLessonsByPhoneme(int accentId, int male) {
    // A minimal pair counts under each phoneme it contrasts; a word lesson under each phoneme
    // of its word. A lesson counts once per phoneme, however often the phoneme occurs.
    const QString sql =
        "SELECT L.PHN, L.SLT, COUNT(DISTINCT L.SOL) FROM ("
        "SELECT SOL_PHNM_1 AS PHN, SOL_SLT_ID AS SLT, SOL_ID AS SOL FROM SOUND_LESSONS WHERE "
        "SOL_SLT_ID = 1 AND SOL_ACC_ID = ? AND SOL_MALE = ? "
        "UNION ALL SELECT SOL_PHNM_2, SOL_SLT_ID, SOL_ID FROM SOUND_LESSONS WHERE SOL_SLT_ID = 1 "
        "AND SOL_ACC_ID = ? AND SOL_MALE = ? "
        "UNION ALL SELECT SYLLABLE_PHONEMES.SYP_PHN_VALUE, SOUND_LESSONS.SOL_SLT_ID, "
        "SOUND_LESSONS.SOL_ID FROM SOUND_LESSONS INNER JOIN WORDS ON WORDS.WRD_THI_ID = "
        "SOUND_LESSONS.SOL_THI_ID1 INNER JOIN SYLLABLES ON WORDS.WRD_ID = SYLLABLES.SYL_WRD_ID "
        "INNER JOIN SYLLABLE_PHONEMES ON SYLLABLES.SYL_ID = SYLLABLE_PHONEMES.SYP_SYL_ID WHERE "
        "SOUND_LESSONS.SOL_SLT_ID <> 1 AND SOUND_LESSONS.SOL_ACC_ID = ? AND "
        "SOUND_LESSONS.SOL_MALE = ?) L WHERE L.PHN IS NOT NULL GROUP BY L.PHN, L.SLT ORDER BY "
        "L.PHN, L.SLT";
    // The statement has three pairs of ? marks, one per union branch, so accentId and male are
    // bound three times in that order.
    return mapRows<CountRow>(m_db.query(sql, {accentId, male, accentId, male, accentId, male}),
                              countRow);
}

// Uses the same keys, phoneme value and lesson type, and the same order as countLessonsByPhoneme.
QueryResult<AverageRow> ReportQueries::userLessonAverages(int userId) {
    return mapRows<AverageRow>(
        m_db.query("SELECT USP.USP_PHNM_VAL, USP.USP_SOL_SLT_ID, COUNT(USP.USP_OVERALL), " +
                     m_db.roundedAvgSql("AVG(USP.USP_OVERALL)") +
                     " FROM USER_SL_PROGRESS USP WHERE USP.USP_USR_ID = ? GROUP BY "
                     "USP.USP_PHNM_VAL, USP.USP_SOL_SLT_ID ORDER BY USP.USP_PHNM_VAL, "
                     "USP.USP_SOL_SLT_ID",
                 {userId}),
        averageRow);
}

QString ReportQueries::levelName(int level) {
    return m_db.query("SELECT LVL_NAME FROM LEVELS WHERE LVL_ID = ?", {level}).text(0, 0);
}

}  // namespace varnolt
