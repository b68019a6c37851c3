/*
 * Plays a decoded sound through a Qt audio sink between a start and a stop time, measured in units
 * of 100 ns (10,000,000 per second). create decodes the file or takes a decoded sound, picks the
 * output device and builds the sink. play hands the bytes between the two positions to the sink
 * through the in-memory section. When the sink goes idle with the section read out, finish runs
 * after a drain delay, restarts from 0 if loop is set, and calls onComplete; an output error also
 * ends playback and calls onComplete.
 */
#include "audio/AudioFilePlayer.h"

#include <QAudioDevice>
#include <QAudioSink>
#include <QLoggingCategory>
#include <QMediaDevices>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace varnolt {

Q_LOGGING_CATEGORY(lcPlayback, "varnolt.audio.playback")

namespace {

QString outputErrorText(QAudio::Error error) {
    switch (error) {
        case QAudio::OpenError:
            return QStringLiteral("the audio output could not be opened");
        case QAudio::IOError:
            return QStringLiteral("writing to the audio output failed");
        case QAudio::UnderrunError:
            return QStringLiteral("the audio output ran dry");
        case QAudio::FatalError:
            return QStringLiteral("the audio output is not usable");
        case QAudio::NoError:
            break;
    }
    return QStringLiteral("unknown error");
}

}  // namespace

AudioFilePlayer::AudioFilePlayer(QString fileName, DecodedSound decoded)
    : fileName(std::move(fileName)), m_sound(std::move(decoded)) {
    // Frames times 10,000,000 over the rate: 44100 frames at 44100 Hz give 10,000,000. A zero rate
    // gives 0 instead of dividing by zero.
    duration = m_sound.sampleRate > 0 ? m_sound.frames() * 10'000'000 / m_sound.sampleRate : 0;
    m_stopTime = duration;
}

AudioFilePlayer::~AudioFilePlayer() {
    if (m_sink) {
        // Disconnecting first keeps any state change that stop emits from reaching
        // outputStateChanged while the player is being destroyed.
        disconnect(m_sink, nullptr, this, nullptr);
        m_sink->stop();
    }
}

std::unique_ptr<AudioFilePlayer> AudioFilePlayer::create(const QString& fileName, int deviceIndex,
                                                   AudioPlayError* error) {
    DecodedSound sound;
    QString detail;
    if (decodeSoundFile(fileName, &sound, &detail) != DecodeResult::Ok) {
        *error = {kNoAudioStream, QStringLiteral("Specified file doesn't have any audio stream."),
                  detail};
        return nullptr;
    }
    return create(fileName, std::move(sound), deviceIndex, error);
}

std::unique_ptr<AudioFilePlayer> AudioFilePlayer::create(const QString& fileName, DecodedSound sound,
                                                   int deviceIndex, AudioPlayError* error) {
    if (sound.frames() <= 0) {
        *error = {kNoAudioStream, QStringLiteral("Specified file doesn't have any audio stream."),
                  QStringLiteral("no sound")};
        return nullptr;
    }
    const QList<QAudioDevice> outputs = QMediaDevices::audioOutputs();
    // Any index out of range, negative ones included, falls back to the system's default output.
    const QAudioDevice device = deviceIndex >= 0 && deviceIndex < outputs.size()
                                    ? outputs[deviceIndex]
                                    : QMediaDevices::defaultAudioOutput();
    if (device.isNull()) {
        *error = {kNotConnected, QStringLiteral("Selected audio device not connected"),
                  QStringLiteral("no audio output exists")};
        return nullptr;
    }
    std::unique_ptr<AudioFilePlayer> player(new AudioFilePlayer(fileName, std::move(sound)));
    // The sink is a child of the player, so it is deleted with it, and it uses the decoded sound's
    // own format.
    player->m_sink = new QAudioSink(device, player->m_sound.format(), player.get());
    connect(player->m_sink, &QAudioSink::stateChanged, player.get(),
            &AudioFilePlayer::outputStateChanged);
    return player;
}

// Clamps the time, converts it to a whole frame and takes 2 bytes per sample per channel, so the
// result is always frame-aligned: 5,000,000 at 44100 Hz stereo gives frame 22050, byte 88200.
qint64 AudioFilePlayer::byteAt(qint64 time) const {
    time = std::clamp<qint64>(time, 0, duration);
    const qint64 frame = time * m_sound.sampleRate / 10'000'000;
    return std::min(frame, m_sound.frames()) * m_sound.channels * 2;
}

void AudioFilePlayer::setStartPosition(qint64 time) {
    m_startTime = std::clamp<qint64>(time, 0, duration);
}

void AudioFilePlayer::setStopPosition(qint64 time) {
    m_stopTime = std::clamp<qint64>(time, 0, duration);
}

void AudioFilePlayer::setVolume(int value) {
    // Values are hundredths of a decibel: -2000 gives a gain of 0.1, and any positive value is
    // treated as 0, a gain of 1.
    const double gain = std::pow(10.0, std::min(value, 0) / 2000.0);
    m_sink->setVolume(gain);
}

void AudioFilePlayer::play() {
    if (m_sink->state() != QAudio::StoppedState) m_sink->stop();
    m_section.close();
    m_finishing = false;
    lastError = {};
    // Taking the larger value turns a stop position before the start into an empty section rather
    // than a negative length.
    const qint64 from = byteAt(m_startTime), to = std::max(from, byteAt(m_stopTime));
    // The section reads the sound's own PCM bytes, which stay alive as long as the player.
    m_section.setData(QByteArray::fromRawData(m_sound.pcm.constData() + from, to - from));
    m_section.open(QIODevice::ReadOnly);
    m_playedFrom = m_startTime;
    state = Running;
    if (to == from) {  // an empty section has played at once
        // Queued, so play returns before finish sets Stopped and calls onComplete.
        QMetaObject::invokeMethod(this, &AudioFilePlayer::finish, Qt::QueuedConnection);
        m_finishing = true;
        return;
    }
    m_sink->start(&m_section);
    // An underrun is not treated as a failure here.
    if (m_sink->error() != QAudio::NoError && m_sink->error() != QAudio::UnderrunError) {
        lastError = {kOutputFailed,
                     QStringLiteral("Audio output failed: ") + outputErrorText(m_sink->error()),
                     fileName};
        state = Stopped;
    }
}

void AudioFilePlayer::pause() {
    if (state == Running && m_sink->state() == QAudio::ActiveState) m_sink->suspend();
    if (state == Running) state = Paused;
}

void AudioFilePlayer::stop() {
    if (state == Stopped) return;
    // The position is read while the sink still holds its processed time, then kept in
    // m_playedFrom.
    const qint64 at = position();
    // While disconnected, the StoppedState this stop produces cannot be handled as an output
    // failure, since state is still Running.
    disconnect(m_sink, nullptr, this, nullptr);
    m_sink->stop();
    connect(m_sink, &QAudioSink::stateChanged, this, &AudioFilePlayer::outputStateChanged);
    m_section.close();
    m_playedFrom = at;
    state = Stopped;
}

qint64 AudioFilePlayer::position() const {
    if (state == Stopped) return m_playedFrom;
    // processedUSecs is in microseconds, so times 10 gives 100 ns units, added to where play began
    // and capped at the stop time.
    const qint64 played = m_finishing ? m_stopTime : m_playedFrom + m_sink->processedUSecs() * 10;
    return std::min(played, std::max(m_stopTime, m_playedFrom));
}

void AudioFilePlayer::outputStateChanged(QAudio::State outputState) {
    if (state == Stopped) return;
    if (outputState == QAudio::IdleState && m_section.atEnd() && !m_finishing) {
        // Everything has been handed to the output, which still holds its buffer. The section
        // counts as played once that buffer has gone out; the output is left idle rather than
        // stopped, because stopping throws away what the sound server still holds.
        m_finishing = true;
        const qint64 bytesPerSecond = qint64(m_sound.sampleRate) * m_sound.channels * 2;
        // The drain delay is the sink buffer's length in time: 16384 bytes at 44100 Hz stereo
        // (176400 bytes per second) give 92 ms, then clamped to 20 to 2000 ms.
        const int drainMs =
            bytesPerSecond > 0 ? int(m_sink->bufferSize() * 1000 / bytesPerSecond) : 0;
        QTimer::singleShot(std::clamp(drainMs, 20, 2000), this, &AudioFilePlayer::finish);
        return;
    }
    if (outputState == QAudio::StoppedState && m_sink->error() != QAudio::NoError &&
        m_sink->error() != QAudio::UnderrunError) {
        lastError = {kOutputFailed,
                     QStringLiteral("Audio output failed: ") + outputErrorText(m_sink->error()),
                     fileName};
        qCWarning(lcPlayback) << fileName << lastError.message;
        m_playedFrom = position();
        state = Stopped;
        m_section.close();
        if (onComplete) onComplete(this);
    }
}

void AudioFilePlayer::finish() {
    if (state == Stopped || !m_finishing) return;
    m_finishing = false;
    m_playedFrom = m_stopTime;
    state = Stopped;
    // A loop restarts from 0 but keeps the stop time, and onComplete then runs with the state
    // already Running again.
    if (loop) {
        m_startTime = 0;
        play();
    }
    if (onComplete) onComplete(this);
}

}  // namespace varnolt
