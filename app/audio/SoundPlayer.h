// SoundPlayer: the program's one sound player service, reachable from every screen. It plays the
// teacher's recording and the learner's own, whole or a section given in milliseconds (a stop of
// -1 means the end of the file), waiting for the end or not, and reports length and position in
// milliseconds for the voice recorder's play marker. Compressed teacher recordings are decoded
// in this process.
//
// The teacher player is kept while the same file is played again, so replaying it only moves
// its positions. Teacher playback failures are counted: every fourth in a row is shown to the
// user as "[" + file + "] " + the reason; the others only go to LastError and the log. Learner
// playback failures are never shown.
#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

#include "audio/AudioFilePlayer.h"
#include "config/MessagePresenter.h"

namespace varnolt {

class SoundPlayer : public QObject {
    Q_OBJECT
  public:
    // Teacher playback failures that must be shown go to the presenter.
    explicit SoundPlayer(MessagePresenter& presenter, QObject* parent = nullptr);
    ~SoundPlayer() override;

    void playTeacher(const QString& file, int startMs, bool wait, int stopMs);
    void playLearner(const QString& file, int startMs, bool wait, int stopMs);
    void stopTeacher();
    int teacherLength() const;
    int teacherPosition() const;
    int learnerLength() const;
    int learnerPosition() const;
    void closeLearner();
    // Closes both players (the program is closing).
    void formClose();

    // The output the players use: an index into the system's outputs, or the default.
    int rendererIndex = 0;
    // "[" + file + "] " + the reason of the last failed play; empty after a successful one.
    QString lastError() const { return m_lastError; }
    int teacherFailures() const { return m_teacherFailures; }
    AudioFilePlayer* teacherPlayer() const { return m_teacher.get(); }
    AudioFilePlayer* learnerPlayer() const { return m_learner.get(); }
    // Makes the players; tests replace it to play generated sound or count the players made.
    std::function<std::unique_ptr<AudioFilePlayer>(const QString& file, int deviceIndex,
                                                AudioPlayError* error)>
        playerFactory;

  private:
    static void waitFor(AudioFilePlayer* player);
    void startSection(AudioFilePlayer* player, int startMs, int stopMs);
    void teacherFailed(const QString& file, const AudioPlayError& error);

    MessagePresenter& m_presenter;
    std::unique_ptr<AudioFilePlayer> m_teacher;
    std::unique_ptr<AudioFilePlayer> m_learner;
    QString m_lastTeacherFile;
    QString m_lastFailedFile;
    QString m_lastError;
    int m_teacherFailures = 0;
};

// Whether the system has an audio output (the start-up check's playback probe).
bool audioOutputExists();

}  // namespace varnolt
