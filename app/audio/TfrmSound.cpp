/*
 * Plays teacher and student recordings through players made by PlayerFactory. Millisecond times
 * are multiplied by 10000 for the players, and the players' times are divided by 10000 on the way
 * back. The teacher player is reused while the same file is asked for and is dropped after a
 * failed play, so the next play rebuilds it; the student player is rebuilt on every play. Each
 * play sets lastError on failure and clears it on success, and waitFor can block in a local event
 * loop until the section ends.
 */
#include "audio/TfrmSound.h"

#include <QAudioDevice>
#include <QEventLoop>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QMediaDevices>
#include <QTimer>

#include "shell/DUtilitiesDatamodule.h"

Q_DECLARE_LOGGING_CATEGORY(lcPlayback)

namespace {

QString Bracketed(const QString& file, const QString& message) {
    return QStringLiteral("[") + file + QStringLiteral("] ") + message;
}

}  // namespace

// True when the system lists at least one audio output.
bool AudioOutputExists() {
    return !QMediaDevices::audioOutputs().isEmpty();
}

TfrmSound::TfrmSound(QObject* parent) : QObject(parent) {
    PlayerFactory = [](const QString& file, int deviceIndex, TAudioPlayError* error) {
        return TcbAudioPlay::Create(file, deviceIndex, error);
    };
}

TfrmSound::~TfrmSound() = default;

void TfrmSound::startSection(TcbAudioPlay* player, int startMs, int stopMs) {
    // Example: a startMs of 1500 becomes 15,000,000. A negative start or stop is clamped to 0, and
    // a stopMs of -1 means the player's Duration.
    player->SetStartPosition(qint64(std::max(startMs, 0)) * 10000);
    player->SetStopPosition(stopMs == -1 ? player->Duration : qint64(std::max(stopMs, 0)) * 10000);
    player->SetBalance(0);
    player->SetVolume(0);
    player->Play();
}

// Plays on until the section has ended, with a guard in case the output stops answering.
void TfrmSound::waitFor(TcbAudioPlay* player) {
    if (player->State == TcbAudioPlay::Stopped) return;
    QEventLoop loop;
    QTimer poll;
    connect(&poll, &QTimer::timeout, &loop, [&] {
        if (player->State == TcbAudioPlay::Stopped) loop.quit();
    });
    poll.start(10);
    QTimer guard;
    guard.setSingleShot(true);
    connect(&guard, &QTimer::timeout, &loop, &QEventLoop::quit);
    // The guard is the time left in the file plus 3000 ms, capped at 30 minutes. A Duration of
    // 80,000,000 and a Position of 30,000,000 give 5000 + 3000 = 8000 ms; the poll checks the
    // state every 10 ms.
    const qint64 remainingMs = std::max<qint64>(0, player->Duration - player->Position()) / 10000;
    guard.start(int(std::min<qint64>(remainingMs + 3000, 30 * 60 * 1000)));
    loop.exec();
    // When the guard ends the wait, the player is stopped, so a waiting call never returns while
    // the sound still plays.
    if (player->State != TcbAudioPlay::Stopped) player->Stop();
}

void TfrmSound::teacherFailed(const QString& file, const TAudioPlayError& error) {
    lastError = Bracketed(file, error.Message);
    qCWarning(lcPlayback) << lastError << error.Detail;
    ++teacherFailures;
    lastFailedFile = file;
    // The counter is reset only when a message is shown. The fourth failure since the last shown
    // one reaches the user; the others go only to the log and lastError.
    if (teacherFailures > 3) {
        teacherFailures = 0;
        if (dtmUtilities) dtmUtilities->ShowError(lastError);
    }
}

void TfrmSound::PlayTeacher(const QString& file, int startMs, bool wait, int stopMs) {
    const bool changed = file != lastTeacherFile;
    if (changed) lastTeacherFile = file;
    if (!QFileInfo(file).isFile()) {
        lastError = Bracketed(file, QStringLiteral("File not found."));
        qCWarning(lcPlayback) << lastError;
        return;
    }
    // A new player is made only for a different file or after the old one was dropped; replaying
    // the same file only moves its positions.
    if (changed || !teacher) {
        teacher.reset();
        TAudioPlayError error;
        teacher = PlayerFactory(file, RendererIndex, &error);
        if (!teacher) {
            teacherFailed(file, error);
            return;
        }
    }
    // A teacher player that cannot seek is not played, and lastError stays as it was.
    if (!teacher->CanSeekAbsolutely) return;
    startSection(teacher.get(), startMs, stopMs);
    if (teacher->LastError.ErrorCode != 0) {
        teacherFailed(file, teacher->LastError);
        teacher.reset();  // rebuilt by the next play
        return;
    }
    lastError.clear();
    if (wait) waitFor(teacher.get());
}

void TfrmSound::PlayStudent(const QString& file, int startMs, bool wait, int stopMs) {
    if (!QFileInfo(file).isFile()) {
        lastError = Bracketed(file, QStringLiteral("File not found."));
        return;
    }
    // The learner's file is rewritten by every recording, so it is opened afresh every time.
    student.reset();
    TAudioPlayError error;
    student = PlayerFactory(file, RendererIndex, &error);
    if (!student) {
        lastError = Bracketed(file, error.Message);
        qCWarning(lcPlayback) << lastError << error.Detail;
        return;
    }
    startSection(student.get(), startMs, stopMs);
    if (student->LastError.ErrorCode != 0) {
        lastError = Bracketed(file, student->LastError.Message);
        student.reset();
        return;
    }
    lastError.clear();
    if (wait) waitFor(student.get());
}

void TfrmSound::StopTeacher() {
    if (teacher) teacher->Stop();
    teacher.reset();
    // Forgetting the name makes the next PlayTeacher open the file again, even when it is the same
    // file.
    lastTeacherFile.clear();
}

int TfrmSound::TeacherLength() const {
    return teacher ? int(teacher->Duration / 10000) : 0;
}
int TfrmSound::TeacherPosition() const {
    return teacher ? int(teacher->Position() / 10000) : 0;
}
int TfrmSound::StudentLength() const {
    return student ? int(student->Duration / 10000) : 0;
}
int TfrmSound::StudentPosition() const {
    return student ? int(student->Position() / 10000) : 0;
}

void TfrmSound::CloseStudent() {
    student.reset();
}

void TfrmSound::FormClose() {
    CloseStudent();
    // The teacher player is stopped but kept.
    if (teacher) teacher->Stop();
}
