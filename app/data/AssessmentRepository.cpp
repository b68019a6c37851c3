/*
 * Reads and writes assessments and their ordered item lists through the Database held in m_db.
 * Lookups return -1 when no row is found, and loadAssessment returns a default Assessment when any
 * of its queries fails. canonicalAssessmentId builds on loadAssessment and findAssessment, so
 * duplicate rows with the same name, accent and voice resolve to their lowest id. Each item is
 * appended inside a transaction, so the read of the last index and the insert stay together.
 */
#include "data/AssessmentRepository.h"

#include "data/RowMapping.h"

namespace varnolt {

using namespace rowmapping;

AssessmentRepository::AssessmentRepository(Database& database) : m_db(database) {}

Assessment AssessmentRepository::loadAssessment(int assessmentId) {
    const SqlRows r = m_db.query(
        "SELECT ASS_ID, ASS_NAME, ASS_LEVEL, ASS_ACC_ID, ASS_MALE FROM ASSESSMENTS WHERE ASS_ID = "
        "?",
        {assessmentId});
    Assessment a;
    // A failed query or a missing row returns the default record. Fields are filled only after the
    // items query has also succeeded, so a record is never half filled.
    if (!r.ok || r.isEmpty()) return a;
    const SqlRows items =
        m_db.query("SELECT ASI_THI_ID FROM ASSESSMENT_ITEMS WHERE ASI_ASS_ID = ? ORDER BY ASI_INDEX",
                 {assessmentId});
    if (!items.ok) return a;
    a.id = r.integer(0, 0);
    a.name = r.text(0, 1);
    a.level = r.integer(0, 2, 0);
    a.accentId = r.integer(0, 3);
    a.male = r.integer(0, 4, 0);
    for (int i = 0; i < items.count(); ++i) {
        const int id = items.integer(i, 0);
        // Items keep their ASI_INDEX order, and ids below 0 are skipped.
        if (id >= 0) a.items.append(id);
    }
    return a;
}

// ORDER BY ASS_ID makes the lowest matching id the answer. firstInt gives -1 when nothing matches.
int AssessmentRepository::findAssessment(const QString& name, int accentId, int male) {
    return m_db
        .query(
            "SELECT ASS_ID FROM ASSESSMENTS WHERE ASS_NAME = ? AND ASS_ACC_ID = ? AND "
            "ASS_MALE = ? ORDER BY ASS_ID",
            {txt(name), accentId, male})
        .firstInt(-1);
}

// Example: ids 3 and 7 share a name, accent and voice, so 7 maps to 3. An id that cannot be
// loaded, or that has no match, is returned unchanged.
int AssessmentRepository::canonicalAssessmentId(int assessmentId) {
    const Assessment a = loadAssessment(assessmentId);
    if (a.id < 0) return assessmentId;
    const int first = findAssessment(a.name, a.accentId, a.male);
    return first >= 0 ? first : assessmentId;
}

int AssessmentRepository::addAssessment(const QString& name, int level, int accentId, int male) {
    // An assessment of an accent that does not exist could never be shown; refuse it.
    const SqlRows accent = m_db.query("SELECT COUNT(*) FROM ACCENTS WHERE ACC_ID = ?", {accentId});
    // A failed count query is treated like a missing accent: -1, with no insert.
    if (!accent.ok || accent.firstInt(0) <= 0) return -1;
    return int(m_db.insertReturningId(
        "INSERT INTO ASSESSMENTS (ASS_NAME, ASS_LEVEL, ASS_ACC_ID, ASS_MALE) VALUES (?, ?, ?, ?)",
        {txt(name), level, accentId, male}, "ASS_ID"));
}

bool AssessmentRepository::addAssessmentItem(int assessmentId, int itemId) {
    return m_db.runInTransaction([&] {
        const SqlRows last = m_db.query(
            "SELECT MAX(ASI_INDEX) FROM ASSESSMENT_ITEMS WHERE (ASI_ASS_ID = ?)", {assessmentId});
        if (!last.ok) return false;
        // The new item goes one past the largest index of the assessment. With indexes 0 to 4
        // stored, it gets 5.
        const int position = last.firstInt(0) + 1;
        return m_db.command(
            "INSERT INTO ASSESSMENT_ITEMS (ASI_ASS_ID, ASI_INDEX, ASI_THI_ID) VALUES (?, ?, ?)",
            {assessmentId, position, itemId});
    });
}

// The lowest ASI_ID of the pair, or -1 when the item is not in the assessment.
int AssessmentRepository::findAssessmentItem(int assessmentId, int itemId) {
    return m_db
        .query(
            "SELECT ASI_ID FROM ASSESSMENT_ITEMS WHERE (ASI_ASS_ID = ?) AND (ASI_THI_ID = ?) "
            "ORDER BY ASI_ID",
            {assessmentId, itemId})
        .firstInt(-1);
}

QueryResult<AssessmentListRow> AssessmentRepository::listAssessmentsForLevel(int level, int accentId,
                                                                       int male) {
    const SqlRows r = m_db.query(
        "SELECT ASS_LEVEL, ASS_ID, ASS_NAME FROM ASSESSMENTS WHERE ASS_LEVEL = ? AND ASS_ACC_ID = "
        "? AND ASS_MALE = ? ORDER BY ASS_NAME, ASS_ID",
        {level, accentId, male});
    // Rows come sorted by name and then id. A null level maps to 0.
    return mapRows<AssessmentListRow>(r, [](const SqlRows& q, int i) {
        return AssessmentListRow{q.integer(i, 0, 0), q.integer(i, 1), q.text(i, 2)};
    });
}

}  // namespace varnolt
