// ProgressServerReporter: hands what the screens report (scores of items, sound lessons,
// assessment items and phonemes; log-ons and log-offs) to the progress server's client, which
// stores each report in its outbox and sends it when it can. Every call returns at once.
#pragma once

#include "analysis/AnalysisResult.h"  // PhonemeProgressEntry
#include "analysis/PhonemeScoreUploader.h"
#include "screens/assessment/AssessmentScoreUploader.h"
#include "screens/practice/PracticeScoreUploader.h"
#include "shell/ProgressServerSession.h"

namespace varnolt {

class ProgressServerClient;

class ProgressServerReporter : public PracticeScoreUploader,
                               public PhonemeScoreUploader,
                               public AssessmentScoreUploader,
                               public ProgressServerSession {
  public:
    explicit ProgressServerReporter(ProgressServerClient& client) : m_client(client) {}

    void uploadThemeScore(const QString& themeName, const QString& itemName, const Scores& scores,
                          int level, int itemType) override;
    void uploadSoundLessonScore(const QString& lessonName, int lessonType, int phoneme,
                                const Scores& scores) override;
    void reportRecordingFailure(const QString& themeName, const QString& itemName, int minLevel,
                                int maxLevel, int recordedMs, const QString& message) override;
    void uploadPhonemeScores(int userId, const QList<PhonemeProgressEntry>& entries) override;
    void uploadAssessmentScore(const QString& assessmentName, int position,
                               const Scores& scores) override;
    void serverLogon(int userId) override;
    void serverLogoff(int userId) override;

  private:
    ProgressServerClient& m_client;
};

}  // namespace varnolt
