// Where the practice screens hand each saved score for the progress server. The default sends
// nothing; the server client installs its own uploader (it copies the values and sends them on a
// worker thread, so these calls return at once).
#pragma once

#include <QString>

#include "data/QueryRows.h"
#include "data/Records.h"

namespace varnolt {

class PracticeScoreUploader {
  public:
    virtual ~PracticeScoreUploader() = default;
    virtual void uploadThemeScore(const QString& themeName, const QString& itemName,
                                  const Scores& scores, int level, int itemType) {
        (void)themeName, (void)itemName, (void)scores, (void)level, (void)itemType;
    }
    virtual void uploadSoundLessonScore(const QString& lessonName, int lessonType, int phoneme,
                                        const Scores& scores) {
        (void)lessonName, (void)lessonType, (void)phoneme, (void)scores;
    }
    // A recording that could not be analysed, with the levels and length it had, so that a
    // school can see learners whose microphone keeps failing them.
    virtual void reportRecordingFailure(const QString& themeName, const QString& itemName,
                                        int minLevel, int maxLevel, int recordedMs,
                                        const QString& message) {
        (void)themeName, (void)itemName, (void)minLevel, (void)maxLevel, (void)recordedMs,
            (void)message;
    }
};

}  // namespace varnolt
