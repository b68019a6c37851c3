/*
 * Wraps AudioFilePlayer objects made by a replaceable factory: one teacher player, kept across
 * replays of the same file, and one learner player, rebuilt on every play. Each play converts the
 * millisecond section to 100-ns positions and starts the player at full volume and centre balance.
 * It can then block in a local event loop until the player reports Stopped or a guard timer runs
 * out. Failures go to the last error text and the log, and teacher failures are also counted
 * towards the presenter.
 */
#include "audio/SoundPlayer.h"

#include <QAudioDevice>
#include <QEventLoop>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QMediaDevices>
#include <QTimer>


namespace varnolt {

Q_DECLARE_LOGGING_CATEGORY(lcPlayback)

namespace {

QString bracketed(const QString& file, const QString& message) {
    return QStringLiteral("[") + file + QStringLiteral("] ") + message;
}

}  // namespace

bool audioOutputExists() {
    return !QMediaDevices::audioOutputs().isEmpty();
}

SoundPlayer::SoundPlayer(MessagePresenter& presenter, QObject* parent)
    : QObject(parent), m_presenter(presenter) {
    playerFactory = [](const QString& file, int deviceIndex, AudioPlayError* error) {
        return AudioFilePlayer::create(file, deviceIndex, error);
    };
}

SoundPlayer::~SoundPlayer() = default;

void SoundPlayer::startSection(AudioFilePlayer* player, int startMs, int stopMs) {
    // Milliseconds times 10000 give 100-ns units, so 1500 ms becomes 15,000,000; negative times
    // start at 0.
    player->setStartPosition(qint64(std::max(startMs, 0)) * 10000);
    player->setStopPosition(stopMs == -1 ? player->duration : qint64(std::max(stopMs, 0)) * 10000);
    player->setBalance(0);
    player->setVolume(0);
    player->play();
}

// Plays on until the section has ended, with a guard in case the output stops answering.
void SoundPlayer::waitFor(AudioFilePlayer* player) {
    if (player->state == AudioFilePlayer::Stopped) return;
    // The loop runs until a 10 ms poll sees Stopped or the guard fires, whichever comes first.
    QEventLoop loop;
    QTimer poll;
    connect(&poll, &QTimer::timeout, &loop, [&] {
        if (player->state == AudioFilePlayer::Stopped) loop.quit();
    });
    poll.start(10);
    QTimer guard;
    guard.setSingleShot(true);
    connect(&guard, &QTimer::timeout, &loop, &QEventLoop::quit);
    // The guard allows what is left of the file plus 3 s, at most 30 minutes: a duration of
    // 50,000,000 at position 20,000,000 leaves 3000 ms, so the guard is 6000 ms.
    const qint64 remainingMs = std::max<qint64>(0, player->duration - player->position()) / 10000;
    guard.start(int(std::min<qint64>(remainingMs + 3000, 30 * 60 * 1000)));
    loop.exec();
    // Reached when the guard fired with the player still going.
    if (player->state != AudioFilePlayer::Stopped) player->stop();
}

void SoundPlayer::teacherFailed(const QString& file, const AudioPlayError& error) {
    m_lastError = bracketed(file, error.message);
    qCWarning(lcPlayback) << m_lastError << error.detail;
    ++m_teacherFailures;
    m_lastFailedFile = file;
    // The counter is reset whenever it passes 3, so the fourth, eighth and every further fourth
    // failure reaches the presenter.
    if (m_teacherFailures > 3) {
        m_teacherFailures = 0;
        m_presenter.showError(m_lastError);
    }
}

void SoundPlayer::playTeacher(const QString& file, int startMs, bool wait, int stopMs) {
    // The file is recorded as last even when it turns out to be missing, so the next play of a
    // different, present file builds a new player.
    const bool changed = file != m_lastTeacherFile;
    if (changed) m_lastTeacherFile = file;
    if (!QFileInfo(file).isFile()) {
        m_lastError = bracketed(file, QStringLiteral("File not found."));
        qCWarning(lcPlayback) << m_lastError;
        return;
    }
    if (changed || !m_teacher) {
        m_teacher.reset();
        AudioPlayError error;
        m_teacher = playerFactory(file, rendererIndex, &error);
        if (!m_teacher) {
            teacherFailed(file, error);
            return;
        }
    }
    // A player that cannot seek returns without playing and leaves the last error as it was.
    if (!m_teacher->canSeekAbsolutely) return;
    startSection(m_teacher.get(), startMs, stopMs);
    if (m_teacher->lastError.errorCode != 0) {
        teacherFailed(file, m_teacher->lastError);
        m_teacher.reset();  // rebuilt by the next play
        return;
    }
    m_lastError.clear();
    if (wait) waitFor(m_teacher.get());
}

void SoundPlayer::playLearner(const QString& file, int startMs, bool wait, int stopMs) {
    if (!QFileInfo(file).isFile()) {
        m_lastError = bracketed(file, QStringLiteral("File not found."));
        return;
    }
    // The learner's file is rewritten by every recording, so it is opened afresh every time.
    m_learner.reset();
    AudioPlayError error;
    m_learner = playerFactory(file, rendererIndex, &error);
    if (!m_learner) {
        m_lastError = bracketed(file, error.message);
        qCWarning(lcPlayback) << m_lastError << error.detail;
        return;
    }
    startSection(m_learner.get(), startMs, stopMs);
    if (m_learner->lastError.errorCode != 0) {
        m_lastError = bracketed(file, m_learner->lastError.message);
        m_learner.reset();
        return;
    }
    m_lastError.clear();
    if (wait) waitFor(m_learner.get());
}

void SoundPlayer::stopTeacher() {
    if (m_teacher) m_teacher->stop();
    m_teacher.reset();
    m_lastTeacherFile.clear();
}

int SoundPlayer::teacherLength() const {
    return m_teacher ? int(m_teacher->duration / 10000) : 0;
}
int SoundPlayer::teacherPosition() const {
    return m_teacher ? int(m_teacher->position() / 10000) : 0;
}
int SoundPlayer::learnerLength() const {
    return m_learner ? int(m_learner->duration / 10000) : 0;
}
int SoundPlayer::learnerPosition() const {
    return m_learner ? int(m_learner->position() / 10000) : 0;
}

void SoundPlayer::closeLearner() {
    m_learner.reset();
}

void SoundPlayer::formClose() {
    closeLearner();
    if (m_teacher) m_teacher->stop();
}

}  // namespace varnolt
