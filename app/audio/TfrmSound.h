// TfrmSound: the program's one sound player service, reachable from every screen. It plays the
// teacher's recording and the learner's own, whole or a section given in milliseconds (a stop of
// -1 means the end of the file), waiting for the end or not, and reports length and position in
// milliseconds for the voice recorder's play marker. Compressed teacher recordings are decoded
// in this process.
//
// The teacher player is kept while the same file is played again, so replaying it only moves
// its positions. Teacher playback failures are counted: every fourth in a row is shown to the
// user as "[" + file + "] " + the reason; the others only go to LastError and the log. Student
// playback failures are never shown.
#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

#include "audio/cbAudioPlay.h"

class TfrmSound : public QObject {
    Q_OBJECT
  public:
    explicit TfrmSound(QObject* parent = nullptr);
    ~TfrmSound() override;

    void playTeacher(const QString& file, int startMs, bool wait, int stopMs);
    void playStudent(const QString& file, int startMs, bool wait, int stopMs);
    void stopTeacher();
    int teacherLength() const;
    int teacherPosition() const;
    int studentLength() const;
    int studentPosition() const;
    void closeStudent();
    // Closes both players (the program is closing).
    void formClose();

    // The output the players use: an index into the system's outputs, or the default.
    int rendererIndex = 0;
    // "[" + file + "] " + the reason of the last failed play; empty after a successful one.
    QString lastError() const { return m_lastError; }
    int teacherFailures() const { return m_teacherFailures; }
    TcbAudioPlay* teacherPlayer() const { return m_teacher.get(); }
    TcbAudioPlay* studentPlayer() const { return m_student.get(); }
    // Makes the players; tests replace it to play generated sound or count the players made.
    std::function<std::unique_ptr<TcbAudioPlay>(const QString& file, int deviceIndex,
                                                TAudioPlayError* error)>
        playerFactory;

  private:
    static void waitFor(TcbAudioPlay* player);
    void startSection(TcbAudioPlay* player, int startMs, int stopMs);
    void teacherFailed(const QString& file, const TAudioPlayError& error);

    std::unique_ptr<TcbAudioPlay> m_teacher;
    std::unique_ptr<TcbAudioPlay> m_student;
    QString m_lastTeacherFile;
    QString m_lastFailedFile;
    QString m_lastError;
    int m_teacherFailures = 0;
};

// Whether the system has an audio output (the start-up check's playback probe).
bool audioOutputExists();
