/*
 * Reads scored lists by joining theme items or sound lessons to the learner's progress rows, and
 * writes a scored attempt as upserts on each score table's natural key, plus phoneme rows and a
 * history entry. Each list query builds its SQL text with the dialect helpers of Database (score
 * band, LIKE, LIMIT). It binds values in the order of the '?' marks and maps each row through
 * scoredItem or scoredLesson. saveAttempt runs every write inside one transaction and stops at the
 * first failure; the single-target save methods can also be called on their own. On PostgreSQL,
 * assessment scores are filed under the id AssessmentRepository gives as canonical.
 */
#include "data/ProgressRepository.h"

#include "data/AssessmentRepository.h"
#include "data/AttemptHistory.h"
#include "data/RowMapping.h"

namespace varnolt {

using namespace rowmapping;

namespace {

using Q = QVariantList;

// id, band, name, overall, definition
ScoredItemRow scoredItem(const SqlRows& r, int i) {
    // Column 1 is the band computed by scoreBandSql and column 3 the raw overall score, read with
    // -1 as the fallback used for an item the LEFT JOIN found no progress row for.
    ScoredItemRow row;
    row.itemId = r.integer(i, 0);
    row.band = r.integer(i, 1, 0);
    row.name = r.text(i, 2);
    row.overall = r.integer(i, 3, -1);
    row.definition = r.text(i, 4);
    return row;
}

// Same first five columns as scoredItem, then the lesson type and the lesson id. Column 0 differs
// by list: the lesson id for minimal pairs, the word's theme-item id for word lessons.
ScoredLessonRow scoredLesson(const SqlRows& r, int i) {
    ScoredLessonRow row;
    row.id = r.integer(i, 0);
    row.band = r.integer(i, 1, 0);
    row.name = r.text(i, 2);
    row.overall = r.integer(i, 3, -1);
    row.definition = r.text(i, 4);
    row.lessonType = r.integer(i, 5, 0);
    row.lessonId = r.integer(i, 6, -1);
    return row;
}

// The history row of an attempt: under the first target it was saved for.
HistoryEntry historyEntryOf(const Attempt& attempt) {
    // Targets are tested in the order theme item, sound lesson, assessment item, so an attempt
    // with several targets is recorded under the first one present; with none, none of these
    // target fields is set here.
    HistoryEntry e;
    e.userId = attempt.userId;
    e.time = attempt.time;
    e.scores = attempt.scores;
    if (attempt.themeItem) {
        e.kind = AttemptKind::ThemeItem;
        e.themeId = attempt.themeItem->themeId;
        e.itemId = attempt.themeItem->itemId;
    } else if (attempt.soundLesson) {
        // Type 1 is the type listMinimalPairLessons filters on (SOL_SLT_ID = 1); every other type
        // is recorded as a sound lesson.
        e.kind = attempt.soundLesson->lessonType == 1 ? AttemptKind::MinimalPair
                                                      : AttemptKind::SoundLesson;
        e.lessonId = attempt.soundLesson->lessonId;
        e.lessonPhoneme = attempt.soundLesson->phoneme;
    } else if (attempt.assessmentItem) {
        e.kind = AttemptKind::AssessmentItem;
        e.assessmentId = attempt.assessmentItem->assessmentId;
        e.position = attempt.assessmentItem->position;
    }
    return e;
}

// The order must match the five trailing column names of each upsert: overall, pron, pitch,
// timing, loudness.
QVariantList scoreValues(const Scores& s) {
    return {s.overall, s.pron, s.pitch, s.timing, s.loudness};
}

}  // namespace

ProgressRepository::ProgressRepository(Database& database, AssessmentRepository& assessments)
    : m_db(database), m_assessments(assessments) {}

// order is pasted into ORDER BY as SQL text rather than bound; the three public callers pass fixed
// column lists.
QueryResult<ScoredItemRow> ProgressRepository::themeItemsWithScores(int themeId, int itemType, int male,
                                                                int userId, const QString& order) {
    // The user's score joins in the ON clause, so an item another user scored still shows.
    const QString sql =
        "SELECT THEME_ITEMS.THI_ID, " + m_db.scoreBandSql("UTP.UTP_OVERALL") +
        ", THEME_ITEMS.THI_NAME, UTP.UTP_OVERALL, THEME_ITEMS.THI_DEFINITION FROM THEME_ITEMS "
        "LEFT OUTER JOIN USER_THEME_PROGRESS UTP ON THEME_ITEMS.THI_ID = UTP.UTP_THI_ID AND "
        "UTP.UTP_USER_ID = ? WHERE THEME_ITEMS.THI_THM_ID = ? AND THEME_ITEMS.THI_TIT_TYPE = ? "
        "AND THEME_ITEMS.THI_MALE = ? ORDER BY " +
        order;
    // The bound list follows the '?' marks: userId from the ON clause first, then theme, item type
    // and voice from the WHERE clause.
    return mapRows<ScoredItemRow>(m_db.query(sql, {userId, themeId, itemType, male}), scoredItem);
}

// Ordered by name, with the id breaking ties between equal names.
QueryResult<ScoredItemRow> ProgressRepository::listThemeItemsWithScores(int themeId, int itemType,
                                                                    int male, int userId) {
    return themeItemsWithScores(themeId, itemType, male, userId,
                                "THEME_ITEMS.THI_NAME, THEME_ITEMS.THI_ID");
}

// Same query ordered by id only.
QueryResult<ScoredItemRow> ProgressRepository::listThemeItemsWithScoresById(int themeId, int itemType,
                                                                        int male, int userId) {
    return themeItemsWithScores(themeId, itemType, male, userId, "THEME_ITEMS.THI_ID");
}

// Same query and ordering as listThemeItemsWithScores.
QueryResult<ScoredItemRow> ProgressRepository::listVocabularyItems(int themeId, int itemType, int male,
                                                               int userId) {
    return themeItemsWithScores(themeId, itemType, male, userId,
                                "THEME_ITEMS.THI_NAME, THEME_ITEMS.THI_ID");
}

// The LIKE condition comes from likeSql and its pattern from likePattern. The pattern is bound
// second, after the userId of the ON clause, to match the placeholder order. THM_ACC_ID limits the
// search to themes of the given accent.
QueryResult<ScoredItemRow> ProgressRepository::searchDictionary(const QString& text,
                                                            Database::LikeMode mode, int male,
                                                            int accentId, int userId) {
    const QString sql =
        "SELECT THEME_ITEMS.THI_ID, " + m_db.scoreBandSql("UTP.UTP_OVERALL") +
        ", THEME_ITEMS.THI_NAME, UTP.UTP_OVERALL, THEME_ITEMS.THI_DEFINITION FROM THEMES INNER "
        "JOIN THEME_ITEMS ON THEMES.THM_ID = THEME_ITEMS.THI_THM_ID LEFT JOIN "
        "USER_THEME_PROGRESS UTP ON THEME_ITEMS.THI_ID = UTP.UTP_THI_ID AND UTP.UTP_USER_ID = ? "
        "WHERE " +
        m_db.likeSql("THEME_ITEMS.THI_NAME") +
        " AND THEME_ITEMS.THI_MALE = ? AND THEME_ITEMS.THI_TIT_TYPE = 2 AND THEMES.THM_ACC_ID = ? "
        "ORDER BY THEME_ITEMS.THI_NAME, THEME_ITEMS.THI_ID";
    return mapRows<ScoredItemRow>(
        m_db.query(sql, {userId, Database::likePattern(text, mode), male, accentId}), scoredItem);
}

// The INNER JOIN keeps only words the user has scored. Ordering by overall and then id keeps ties
// stable, so equal scores give the same five words each time.
QueryResult<ScoredItemRow> ProgressRepository::listWeakestWords(int userId) {
    const QString sql =
        "SELECT THEME_ITEMS.THI_ID, " + m_db.scoreBandSql("UTP.UTP_OVERALL") +
        ", THEME_ITEMS.THI_NAME, UTP.UTP_OVERALL, THEME_ITEMS.THI_DEFINITION FROM THEME_ITEMS "
        "INNER JOIN USER_THEME_PROGRESS UTP ON THEME_ITEMS.THI_ID = UTP.UTP_THI_ID WHERE "
        "UTP.UTP_USER_ID = ? AND THEME_ITEMS.THI_TIT_TYPE = 2 ORDER BY UTP.UTP_OVERALL, "
        "THEME_ITEMS.THI_ID" +
        m_db.limitSql(5);
    return mapRows<ScoredItemRow>(m_db.query(sql, {userId}), scoredItem);
}

// Same query as listWeakestWords without the row limit.
QueryResult<ScoredItemRow> ProgressRepository::listScoredWords(int userId) {
    const QString sql =
        "SELECT THEME_ITEMS.THI_ID, " + m_db.scoreBandSql("UTP.UTP_OVERALL") +
        ", THEME_ITEMS.THI_NAME, UTP.UTP_OVERALL, THEME_ITEMS.THI_DEFINITION FROM THEME_ITEMS "
        "INNER JOIN USER_THEME_PROGRESS UTP ON THEME_ITEMS.THI_ID = UTP.UTP_THI_ID WHERE "
        "UTP.UTP_USER_ID = ? AND THEME_ITEMS.THI_TIT_TYPE = 2 ORDER BY UTP.UTP_OVERALL, "
        "THEME_ITEMS.THI_ID";
    return mapRows<ScoredItemRow>(m_db.query(sql, {userId}), scoredItem);
}

// The empty text fills the definition column so the row shape matches scoredLesson. The phoneme is
// bound three times: once for the score join and once for each of the lesson's two phoneme slots,
// so a pair contrasting it in either slot is listed.
QueryResult<ScoredLessonRow> ProgressRepository::listMinimalPairLessons(int accentId, int male,
                                                                    int userId, int phoneme) {
    // The user's score (saved under the phoneme the list was opened for) joins in the ON
    // clause, so a lesson another user has scored still shows.
    const QString sql =
        "SELECT DISTINCT SOUND_LESSONS.SOL_ID, " + m_db.scoreBandSql("USP.USP_OVERALL") +
        ", SOUND_LESSONS.SOL_NAME, USP.USP_OVERALL, '', SOUND_LESSONS.SOL_SLT_ID, "
        "SOUND_LESSONS.SOL_ID FROM SOUND_LESSONS LEFT JOIN USER_SL_PROGRESS USP ON "
        "SOUND_LESSONS.SOL_ID = USP.USP_SOL_ID AND USP.USP_USR_ID = ? AND USP.USP_PHNM_VAL = ? "
        "WHERE SOUND_LESSONS.SOL_SLT_ID = 1 AND SOUND_LESSONS.SOL_ACC_ID = ? AND "
        "SOUND_LESSONS.SOL_MALE = ? AND (SOUND_LESSONS.SOL_PHNM_1 = ? OR "
        "SOUND_LESSONS.SOL_PHNM_2 = ?) ORDER BY SOUND_LESSONS.SOL_NAME, SOUND_LESSONS.SOL_ID";
    return mapRows<ScoredLessonRow>(
        m_db.query(sql, {userId, phoneme, accentId, male, phoneme, phoneme}), scoredLesson);
}

// Column 0 is the word's theme-item id (SOL_THI_ID1) and column 6 the lesson id. The EXISTS test
// follows word, syllables and syllable phonemes for the lesson's item. The phoneme is bound twice,
// for the score join and for that test.
QueryResult<ScoredLessonRow> ProgressRepository::listWordLessons(int accentId, int male, int userId,
                                                             int phoneme) {
    // One row per lesson, however often the phoneme occurs in its word.
    const QString sql =
        "SELECT SOUND_LESSONS.SOL_THI_ID1, " + m_db.scoreBandSql("USP.USP_OVERALL") +
        ", SOUND_LESSONS.SOL_NAME, USP.USP_OVERALL, THEME_ITEMS.THI_DEFINITION, "
        "SOUND_LESSONS.SOL_SLT_ID, SOUND_LESSONS.SOL_ID FROM SOUND_LESSONS INNER JOIN "
        "THEME_ITEMS ON SOUND_LESSONS.SOL_THI_ID1 = THEME_ITEMS.THI_ID LEFT JOIN "
        "USER_SL_PROGRESS USP ON SOUND_LESSONS.SOL_ID = USP.USP_SOL_ID AND USP.USP_USR_ID = ? "
        "AND USP.USP_PHNM_VAL = ? "
        "WHERE SOUND_LESSONS.SOL_SLT_ID = 2 AND SOUND_LESSONS.SOL_ACC_ID = ? AND "
        "SOUND_LESSONS.SOL_MALE = ? AND EXISTS (SELECT 1 FROM WORDS INNER JOIN SYLLABLES ON "
        "WORDS.WRD_ID = SYLLABLES.SYL_WRD_ID INNER JOIN SYLLABLE_PHONEMES ON SYLLABLES.SYL_ID = "
        "SYLLABLE_PHONEMES.SYP_SYL_ID WHERE WORDS.WRD_THI_ID = THEME_ITEMS.THI_ID AND "
        "SYLLABLE_PHONEMES.SYP_PHN_VALUE = ?) ORDER BY SOUND_LESSONS.SOL_NAME, "
        "SOUND_LESSONS.SOL_ID";
    return mapRows<ScoredLessonRow>(m_db.query(sql, {userId, phoneme, accentId, male, phoneme}),
                                     scoredLesson);
}

// Every target present is written, not only the first, while the history row goes under the first
// one only (see historyEntryOf). Each phoneme score adds a new row, because savePhonemeScore
// inserts rather than upserts. A false from any step ends the lambda early.
bool ProgressRepository::saveAttempt(const Attempt& attempt) {
    return m_db.runInTransaction([&] {
        if (attempt.themeItem) {
            const Attempt::ThemeItemTarget& t = *attempt.themeItem;
            if (!saveThemeItemScore(attempt.userId, t.themeId, t.itemId, t.itemType, t.themeName,
                                    t.itemName, attempt.scores))
                return false;
        }
        if (attempt.soundLesson) {
            const Attempt::SoundLessonTarget& l = *attempt.soundLesson;
            if (!saveSoundLessonScore(attempt.userId, l.lessonId, l.lessonType, l.lessonName,
                                      attempt.scores, l.phoneme))
                return false;
        }
        if (attempt.assessmentItem) {
            const Attempt::AssessmentItemTarget& a = *attempt.assessmentItem;
            if (!saveAssessmentItemScore(attempt.userId, a.assessmentId, a.position,
                                         a.assessmentName, attempt.scores))
                return false;
        }
        for (const PhonemeScore& p : attempt.phonemes)
            if (!savePhonemeScore(attempt.userId, p.phoneme, p.isVowel, p.pron)) return false;
        // Uses the same Database object inside the same transaction, so a failure here also fails
        // the whole save.
        return AttemptHistory(m_db).record(historyEntryOf(attempt), attempt.phonemes);
    });
}

// The key is user and item only. The theme id, names and type are rewritten along with the scores,
// so a later save of the same item overwrites them.
bool ProgressRepository::saveThemeItemScore(int userId, int themeId, int itemId, int itemType,
                                             const QString& themeName, const QString& itemName,
                                             const Scores& scores) {
    return m_db.upsert("USER_THEME_PROGRESS", {"UTP_USER_ID", "UTP_THI_ID"}, {userId, itemId},
                     {"UTP_THM_ID", "UTP_THI_THM_NAME", "UTP_THI_NAME", "UTP_THI_TIT_TYPE",
                      "UTP_OVERALL", "UTP_PRON", "UTP_PITCH", "UTP_TIMING", "UTP_LOUDNESS"},
                     Q{themeId, txt(themeName), txt(itemName), itemType} + scoreValues(scores));
}

// With four key parts the same lesson keeps one row per phoneme it was opened for. This
// USP_PHNM_VAL is the value both lesson lists join on.
bool ProgressRepository::saveSoundLessonScore(int userId, int lessonId, int lessonType,
                                               const QString& lessonName, const Scores& scores,
                                               int phoneme) {
    // The phoneme is a number in the row and in the key.
    return m_db.upsert(
        "USER_SL_PROGRESS", {"USP_USR_ID", "USP_SOL_ID", "USP_SOL_SLT_ID", "USP_PHNM_VAL"},
        {userId, lessonId, lessonType, phoneme},
        {"USP_SOL_NAME", "USP_OVERALL", "USP_PRON", "USP_PITCH", "USP_TIMING", "USP_LOUDNESS"},
        Q{txt(lessonName)} + scoreValues(scores));
}

bool ProgressRepository::saveAssessmentItemScore(int userId, int assessmentId, int itemIndex,
                                                  const QString& assessmentName,
                                                  const Scores& scores) {
    // A shared server may hold one assessment under several ids; all scores go to the first.
    int id = assessmentId;
    if (m_db.dialect() == SqlDialect::Postgres) {
        // A negative result means no canonical id was found, and the given id is kept; on SQLite
        // the given id is always used.
        const int canonical = m_assessments.canonicalAssessmentId(assessmentId);
        if (canonical >= 0) id = canonical;
    }
    return m_db.upsert(
        "USER_ASSESSMENT_PROGRESS", {"UAP_USR_ID", "UAP_ASS_ID", "UAP_ASI_INDEX"},
        {userId, id, itemIndex},
        {"UAP_ASS_NAME", "UAP_OVERALL", "UAP_PRON", "UAP_PITCH", "UAP_TIMING", "UAP_LOUDNESS"},
        Q{txt(assessmentName)} + scoreValues(scores));
}

// A plain insert: every call adds a row, so scores of the same phoneme build up instead of
// replacing one another.
bool ProgressRepository::savePhonemeScore(int userId, int phoneme, int isVowel, int pron) {
    return m_db.command(
        "INSERT INTO USER_PHONEME_SCORE (UPS_USR_ID, UPS_PHONEME, UPS_VOWEL, UPS_PRON) VALUES (?, "
        "?, ?, ?)",
        {userId, phoneme, isVowel, pron});
}

// Deletes the rows of every user, not one learner's, from the four score tables and both
// attempt-history tables. The && chain stops at the first DELETE that fails, and the false result
// then covers the whole transaction.
bool ProgressRepository::deleteAllProgress() {
    return m_db.runInTransaction([&] {
        return m_db.command("DELETE FROM USER_ASSESSMENT_PROGRESS") &&
               m_db.command("DELETE FROM USER_PHONEME_SCORE") &&
               m_db.command("DELETE FROM USER_SL_PROGRESS") &&
               m_db.command("DELETE FROM USER_THEME_PROGRESS") &&
               m_db.command("DELETE FROM ATTEMPT_PHONEMES") &&
               m_db.command("DELETE FROM ATTEMPT_HISTORY");
    });
}

}  // namespace varnolt
