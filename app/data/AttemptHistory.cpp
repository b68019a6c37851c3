/*
 * Writes each attempt, with its phoneme scores, in one transaction and reads the history back in
 * three ways. The first is best and latest scores per item or lesson, merging history aggregates
 * with the one-row-per-key score tables through bestAndLatestByKey. The second is weekly averages
 * of the five scores, and the third is weekly pronunciation averages per phoneme. Weeks are
 * grouped by weekStartOf, and averages use roundedAverage so they match the database's rounding.
 * The only shared state is the Database reference.
 */
#include "data/AttemptHistory.h"

#include <QMap>

#include <algorithm>
#include <cmath>

#include "data/ProgressRepository.h"

namespace varnolt {

namespace {

// Rounded halves up, as the database's averages are.
int roundedAverage(qint64 sum, int count) {
    // floor(x + 0.5) rounds halves up: a sum of 7 over 2 gives 3.5 + 0.5 = 4. A count of 0 gives 0
    // instead of dividing by zero.
    return count > 0 ? int(std::floor(double(sum) / count + 0.5)) : 0;
}

// A negative id becomes a null int value, so the column is stored as NULL.
QVariant optionalId(int id) { return id >= 0 ? QVariant(id) : QVariant(QMetaType(QMetaType::Int)); }

// Best and latest per key: history rows are (key, best, attempts), latest rows (key, score). A
// latest score may have no history rows (it was saved before the history was kept), so it also
// counts towards the best and as one attempt.
QHash<int, ItemScoreHistory> bestAndLatestByKey(const SqlRows& history, const SqlRows& latest) {
    QHash<int, ItemScoreHistory> out;
    for (int i = 0; i < history.count(); ++i) {
        // operator[] creates a default entry, best -1, latest -1 and 0 attempts, for each key seen
        // first.
        ItemScoreHistory& h = out[history.integer(i, 0)];
        h.best = history.integer(i, 1, -1);
        h.attempts = history.integer(i, 2, 0);
    }
    for (int i = 0; i < latest.count(); ++i) {
        ItemScoreHistory& h = out[latest.integer(i, 0)];
        h.latest = latest.integer(i, 1, -1);
        h.best = std::max(h.best, h.latest);
        if (h.attempts == 0 && h.latest >= 0) h.attempts = 1;
    }
    return out;
}

}  // namespace

AttemptHistory::AttemptHistory(Database& database) : m_db(database) {}

QDate AttemptHistory::weekStartOf(const QDate& date) {
    // dayOfWeek runs from 1 for Monday to 7 for Sunday, so a Sunday moves back 6 days and a Monday
    // stays where it is.
    return date.addDays(1 - date.dayOfWeek());
}

bool AttemptHistory::record(const HistoryEntry& e, const QList<PhonemeScore>& phonemes) {
    return m_db.runInTransaction([&] {
        const QDateTime when = e.time.isValid() ? e.time : QDateTime::currentDateTime();
        const qint64 id = m_db.insertReturningId(
            "INSERT INTO ATTEMPT_HISTORY (ATH_USR_ID, ATH_TIME, ATH_KIND, ATH_THM_ID, ATH_THI_ID, "
            "ATH_SOL_ID, ATH_PHNM_VAL, ATH_ASS_ID, ATH_POSITION, ATH_OVERALL, ATH_PRON, ATH_PITCH, "
            "ATH_TIMING, ATH_LOUDNESS) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
            {e.userId, Database::dateTimeValue(when), int(e.kind), optionalId(e.themeId),
             optionalId(e.itemId), optionalId(e.lessonId),
             e.lessonPhoneme ? QVariant(*e.lessonPhoneme) : QVariant(QMetaType(QMetaType::Int)),
             optionalId(e.assessmentId), optionalId(e.position), e.scores.overall, e.scores.pron,
             e.scores.pitch, e.scores.timing, e.scores.loudness},
            "ATH_ID");
        // A negative id means the attempt row was not inserted. Returning false here, or on the
        // first failed phoneme insert, reports the failure to runInTransaction.
        if (id < 0) return false;
        for (const PhonemeScore& p : phonemes)
            if (!m_db.command("INSERT INTO ATTEMPT_PHONEMES (ATP_ATH_ID, ATP_PHONEME, ATP_PRON) "
                              "VALUES (?, ?, ?)",
                              {id, p.phoneme, p.pron}))
                return false;
        return true;
    });
}

QHash<int, ItemScoreHistory> AttemptHistory::themeItemScores(int userId, int themeId) {
    // ATH_KIND 1 is AttemptKind::ThemeItem, so only theme-item attempts count towards the history.
    const SqlRows history = m_db.query(
        "SELECT ATH_THI_ID, MAX(ATH_OVERALL), COUNT(*) FROM ATTEMPT_HISTORY WHERE ATH_USR_ID = ? "
        "AND ATH_THM_ID = ? AND ATH_KIND = 1 GROUP BY ATH_THI_ID",
        {userId, themeId});
    const SqlRows latest = m_db.query(
        "SELECT UTP_THI_ID, UTP_OVERALL FROM USER_THEME_PROGRESS WHERE UTP_USER_ID = ? AND "
        "UTP_THM_ID = ?",
        {userId, themeId});
    return bestAndLatestByKey(history, latest);
}

ItemScoreHistory AttemptHistory::itemScores(int userId, int itemId) {
    ItemScoreHistory h;
    const SqlRows history = m_db.query(
        "SELECT MAX(ATH_OVERALL), COUNT(*) FROM ATTEMPT_HISTORY WHERE ATH_USR_ID = ? AND "
        "ATH_THI_ID = ? AND ATH_KIND = 1",
        {userId, itemId});
    // Without matching rows the defaults apply: best -1 and 0 attempts.
    h.best = history.integer(0, 0, -1);
    h.attempts = history.integer(0, 1, 0);
    h.latest = m_db
                   .query("SELECT UTP_OVERALL FROM USER_THEME_PROGRESS WHERE UTP_USER_ID = ? AND "
                          "UTP_THI_ID = ?",
                          {userId, itemId})
                   .firstInt(-1);
    // The same merge as bestAndLatestByKey, for one item: a latest score of 75 over a history best
    // of 60 makes 75 the best.
    h.best = std::max(h.best, h.latest);
    if (h.attempts == 0 && h.latest >= 0) h.attempts = 1;
    return h;
}

QHash<int, ItemScoreHistory> AttemptHistory::soundLessonScores(int userId, int phoneme) {
    // Kinds 2 and 4 are SoundLesson and MinimalPair. Rows whose ATH_PHNM_VAL is NULL never equal
    // the phoneme, so attempts of unknown sound count for none.
    const SqlRows history = m_db.query(
        "SELECT ATH_SOL_ID, MAX(ATH_OVERALL), COUNT(*) FROM ATTEMPT_HISTORY WHERE ATH_USR_ID = ? "
        "AND ATH_KIND IN (2, 4) AND ATH_PHNM_VAL = ? GROUP BY ATH_SOL_ID",
        {userId, phoneme});
    const SqlRows latest = m_db.query(
        "SELECT USP_SOL_ID, USP_OVERALL FROM USER_SL_PROGRESS WHERE USP_USR_ID = ? AND "
        "USP_PHNM_VAL = ?",
        {userId, phoneme});
    return bestAndLatestByKey(history, latest);
}

QueryResult<WeekScores> AttemptHistory::weeklyScores(int userId) {
    QueryResult<WeekScores> out;
    // Kinds 1 to 3 are the spoken attempts, leaving out PhonemesOnly and MinimalPair.
    const SqlRows rows = m_db.query(
        "SELECT ATH_TIME, ATH_OVERALL, ATH_PRON, ATH_PITCH, ATH_TIMING, ATH_LOUDNESS FROM "
        "ATTEMPT_HISTORY WHERE ATH_USR_ID = ? AND ATH_KIND IN (1, 2, 3) ORDER BY ATH_TIME, ATH_ID",
        {userId});
    if (!rows.ok) return out;
    struct Sums {
        int count = 0;
        qint64 s[5] = {0, 0, 0, 0, 0};
    };
    // A QMap keyed by the week's Monday yields the weeks oldest first.
    QMap<QDate, Sums> weeks;
    for (int i = 0; i < rows.count(); ++i) {
        const QDateTime when = rows.dateTime(i, 0);
        if (!when.isValid()) continue;
        Sums& w = weeks[weekStartOf(when.date())];
        ++w.count;
        // Columns 1 to 5 are overall, pronunciation, pitch, timing and loudness. A null score adds
        // 0 but the attempt still counts.
        for (int k = 0; k < 5; ++k) w.s[k] += rows.integer(i, 1 + k, 0);
    }
    for (auto it = weeks.constBegin(); it != weeks.constEnd(); ++it) {
        WeekScores week;
        week.weekStart = it.key();
        week.attempts = it->count;
        week.average = Scores{roundedAverage(it->s[0], it->count), roundedAverage(it->s[1], it->count),
                              roundedAverage(it->s[2], it->count), roundedAverage(it->s[3], it->count),
                              roundedAverage(it->s[4], it->count)};
        out.rows.append(week);
    }
    // ok is set only once the query has succeeded. An empty history gives ok with no rows.
    out.ok = true;
    return out;
}

QueryResult<PhonemeWeek> AttemptHistory::phonemeWeeks(int userId, const QList<int>& phonemes) {
    QueryResult<PhonemeWeek> out;
    const SqlRows rows = m_db.query(
        "SELECT ATTEMPT_HISTORY.ATH_TIME, ATTEMPT_PHONEMES.ATP_PHONEME, ATTEMPT_PHONEMES.ATP_PRON "
        "FROM ATTEMPT_PHONEMES INNER JOIN ATTEMPT_HISTORY ON ATTEMPT_PHONEMES.ATP_ATH_ID = "
        "ATTEMPT_HISTORY.ATH_ID WHERE ATTEMPT_HISTORY.ATH_USR_ID = ? ORDER BY "
        "ATTEMPT_HISTORY.ATH_TIME",
        {userId});
    if (!rows.ok) return out;
    // Keying by the phoneme's position in the caller's list sorts the results in that list's
    // order, then by week.
    QMap<QPair<int, QDate>, QPair<int, qint64>> sums;  // (order, week) -> (count, sum)
    for (int i = 0; i < rows.count(); ++i) {
        // indexOf gives -1 for phonemes that were not asked for, and those rows are skipped. A
        // phoneme listed twice collects under its first position.
        const int order = phonemes.indexOf(rows.integer(i, 1));
        const QDateTime when = rows.dateTime(i, 0);
        if (order < 0 || !when.isValid()) continue;
        QPair<int, qint64>& s = sums[{order, weekStartOf(when.date())}];
        ++s.first;
        s.second += rows.integer(i, 2, 0);
    }
    // The position is mapped back to the phoneme value for each result row.
    for (auto it = sums.constBegin(); it != sums.constEnd(); ++it)
        out.rows.append(PhonemeWeek{phonemes[it.key().first], it.key().second, it->first,
                                    roundedAverage(it->second, it->first)});
    out.ok = true;
    return out;
}

}  // namespace varnolt
