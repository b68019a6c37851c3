/*
 * Adapts the reporter's calls to the progress server client: each method packs its arguments into
 * the client's request structure, in the field order that structure takes, and forwards it.
 */
#include "shell/ProgressServerReporter.h"

#include "progress/ProgressServerClient.h"

namespace varnolt {

void ProgressServerReporter::uploadThemeScore(const QString& themeName, const QString& itemName,
                                              const Scores& scores, int level, int itemType) {
    // The argument order differs from the structure's, where item type comes before level.
    m_client.uploadThemeScore({themeName, itemName, itemType, level, scores});
}

void ProgressServerReporter::reportRecordingFailure(const QString& themeName,
                                                    const QString& itemName, int minLevel,
                                                    int maxLevel, int recordedMs,
                                                    const QString& message) {
    m_client.reportRecordingFailure({themeName, itemName, minLevel, maxLevel, recordedMs, message});
}

void ProgressServerReporter::uploadSoundLessonScore(const QString& lessonName, int lessonType,
                                                    int phoneme, const Scores& scores) {
    // In the structure the phoneme goes last, after the scores.
    m_client.uploadSoundLessonScore({lessonName, lessonType, scores, phoneme});
}

void ProgressServerReporter::uploadPhonemeScores(int userId,
                                                 const QList<PhonemeProgressEntry>& entries) {
    // One server score per entry, in the same order.
    QList<ServerPhonemeScore> scores;
    scores.reserve(entries.size());
    // The server knows vowels and the rest; a phoneme of unknown class counts as the rest.
    for (const PhonemeProgressEntry& e : entries)
        scores.append({e.phoneme, e.vowel == 1 ? 1 : 0, e.pron});
    m_client.uploadPhonemeScores(userId, scores);
}

void ProgressServerReporter::uploadAssessmentScore(const QString& assessmentName, int position,
                                                   const Scores& scores) {
    m_client.uploadAssessmentScore({assessmentName, position, scores});
}

// Log-on and log-off pass straight through with the user id.
void ProgressServerReporter::serverLogon(int userId) { m_client.serverLogon(userId); }

void ProgressServerReporter::serverLogoff(int userId) { m_client.serverLogoff(userId); }

}  // namespace varnolt
