/*
 * Pulls the logged-on learner's four kinds of progress rows from the server client and writes them
 * into the local progress tables, mapping each row's names to local content ids through the
 * content and assessment repositories. run reads all four lists and reports each result through
 * stepDone; only then does it replace the local rows inside Database::runInTransaction. The object
 * holds references to its five collaborators, so each must outlive it.
 */
#include "progress/ProgressDownload.h"

#include "config/Session.h"
#include "data/AssessmentRepository.h"
#include "data/ContentRepository.h"
#include "data/Database.h"
#include "data/ProgressRepository.h"
#include "progress/ProgressServerClient.h"

namespace varnolt {

ProgressDownload::ProgressDownload(ProgressServerClient& client, Database& database,
                                   ContentRepository& content, ProgressRepository& progress,
                                   AssessmentRepository& assessments)
    : m_client(client),
      m_db(database),
      m_content(content),
      m_progress(progress),
      m_assessments(assessments) {}

bool ProgressDownload::run(const Session& session) {
    // The session's learner, accent and sex are read once here and used for every lookup; the sex
    // flag becomes 1 or 0 because the repository lookups take it as an int.
    const int userId = session.currentUserId;
    const int accentId = session.currentAccentId;
    const int male = session.currentMale ? 1 : 0;

    // Each read is attempted even when an earlier one failed, so the window gets a result for all
    // four read steps before anything is decided.
    const ServerRead<ServerThemeScore> themes = m_client.readThemeScores(userId);
    report(Step::ThemeData, themes.ok);
    const ServerRead<ServerAssessmentScore> assessments = m_client.readAssessmentScores(userId);
    report(Step::AssessmentData, assessments.ok);
    const ServerRead<ServerSoundLessonScore> lessons = m_client.readSoundLessonScores(userId);
    report(Step::SoundLessonData, lessons.ok);
    const ServerRead<ServerPhonemeScore> phonemes = m_client.readPhonemeScores(userId);
    report(Step::PhonemeData, phonemes.ok);
    if (!themes.ok || !assessments.ok || !lessons.ok || !phonemes.ok) {
        // A failed read is also reported as a failed DeleteExisting step, so the window receives
        // that last step on both paths, here without any local row being touched.
        report(Step::DeleteExisting, false);
        return false;
    }

    const bool replaced = m_db.runInTransaction([&] {
        // The first failed delete or save returns false from the lambda and skips the remaining
        // rows.
        if (!m_progress.deleteAllProgress()) return false;
        for (const ServerThemeScore& row : themes.rows) {
            const int themeId = m_content.findTheme(accentId, row.themeName, row.level);
            const int itemId = m_content.findThemeItem(themeId, row.itemName, row.itemType, male);
            if (!m_progress.saveThemeItemScore(userId, themeId, itemId, row.itemType,
                                               row.themeName, row.itemName, row.scores))
                return false;
        }
        for (const ServerAssessmentScore& row : assessments.rows) {
            const int id = m_assessments.findAssessment(row.assessmentName, accentId, male);
            if (!m_progress.saveAssessmentItemScore(userId, id, row.index, row.assessmentName,
                                                    row.scores))
                return false;
        }
        for (const ServerSoundLessonScore& row : lessons.rows) {
            const SoundLesson lesson =
                m_content.loadSoundLessonByName(row.lessonName, row.lessonType, accentId, male);
            // A lesson the local content lacks keeps the type the server gave.
            const int type = lesson.id >= 0 ? lesson.lessonType : row.lessonType;
            if (!m_progress.saveSoundLessonScore(userId, lesson.id, type, row.lessonName,
                                                 row.scores, row.phoneme))
                return false;
        }
        for (const ServerPhonemeScore& row : phonemes.rows)
            if (!m_progress.savePhonemeScore(userId, row.phoneme, row.vowel, row.pron))
                return false;
        return true;
    });
    report(Step::DeleteExisting, replaced);
    return replaced;
}

}  // namespace varnolt
