/*
 * Plays a decoded sound's PCM through a QAudioSink by handing it a QBuffer over the bytes between
 * the start and stop times. Create decodes the file or takes decoded sound, picks the output
 * device and routes the sink's state changes to outputStateChanged; each Play rebuilds the section
 * from the current positions. The end is detected when the sink goes idle with the section read
 * out, and finish then runs after a delay sized from the sink's buffer, sets Stopped, restarts
 * when Loop is set and calls OnComplete. Bytes are computed as 2 per sample per channel.
 */
#include "audio/cbAudioPlay.h"

#include <QAudioDevice>
#include <QAudioSink>
#include <QLoggingCategory>
#include <QMediaDevices>
#include <QTimer>

#include <algorithm>
#include <cmath>

Q_LOGGING_CATEGORY(lcPlayback, "varnolt.audio.playback")

namespace {

// NoError leaves the switch and gets the same text as an unrecognised code.
QString OutputErrorText(QAudio::Error error) {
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

TcbAudioPlay::TcbAudioPlay(QString fileName, TDecodedSound decoded)
    : FileName(std::move(fileName)), sound(std::move(decoded)) {
    // Frames × 10^7 / rate gives 100-ns units, e.g. 44100 frames at 44100 Hz give 10,000,000 (one
    // second); a zero rate gives 0 instead of dividing by zero. The stop position starts at the
    // end, so a fresh player plays everything.
    Duration = sound.SampleRate > 0 ? sound.Frames() * 10'000'000 / sound.SampleRate : 0;
    stopTime = Duration;
}

TcbAudioPlay::~TcbAudioPlay() {
    // Disconnecting first keeps the stop from calling outputStateChanged, and through it
    // OnComplete, while the player is being destroyed.
    if (sink) {
        disconnect(sink, nullptr, this, nullptr);
        sink->stop();
    }
}

std::unique_ptr<TcbAudioPlay> TcbAudioPlay::Create(const QString& fileName, int deviceIndex,
                                                   TAudioPlayError* error) {
    TDecodedSound sound;
    QString detail;
    // Every decode result other than Ok is reported as a missing audio stream, with the decoder's
    // own text kept as the detail.
    if (DecodeSoundFile(fileName, &sound, &detail) != TDecodeResult::Ok) {
        *error = {kNoAudioStream, QStringLiteral("Specified file doesn't have any audio stream."),
                  detail};
        return nullptr;
    }
    return Create(fileName, std::move(sound), deviceIndex, error);
}

std::unique_ptr<TcbAudioPlay> TcbAudioPlay::Create(const QString& fileName, TDecodedSound sound,
                                                   int deviceIndex, TAudioPlayError* error) {
    if (sound.Frames() <= 0) {
        *error = {kNoAudioStream, QStringLiteral("Specified file doesn't have any audio stream."),
                  QStringLiteral("no sound")};
        return nullptr;
    }
    const QList<QAudioDevice> outputs = QMediaDevices::audioOutputs();
    // A negative or too large index falls back to the default output; when there is no output at
    // all the device is null and Create fails.
    const QAudioDevice device = deviceIndex >= 0 && deviceIndex < outputs.size()
                                    ? outputs[deviceIndex]
                                    : QMediaDevices::defaultAudioOutput();
    if (device.isNull()) {
        *error = {kNotConnected, QStringLiteral("Selected audio device not connected"),
                  QStringLiteral("no audio output exists")};
        return nullptr;
    }
    std::unique_ptr<TcbAudioPlay> player(new TcbAudioPlay(fileName, std::move(sound)));
    // The sink is a child of the player, so it goes with it; player->sound is used because the
    // parameter has already been moved from.
    player->sink = new QAudioSink(device, player->sound.Format(), player.get());
    connect(player->sink, &QAudioSink::stateChanged, player.get(),
            &TcbAudioPlay::outputStateChanged);
    return player;
}

qint64 TcbAudioPlay::byteAt(qint64 time) const {
    // Clamping, then capping the frame at Frames, keeps the offset inside Pcm; the result is
    // always frame-aligned. E.g. 5,000,000 (0.5 s) at 44100 Hz stereo: frame 22050, byte 88200.
    time = std::clamp<qint64>(time, 0, Duration);
    const qint64 frame = time * sound.SampleRate / 10'000'000;
    return std::min(frame, sound.Frames()) * sound.Channels * 2;
}

void TcbAudioPlay::SetStartPosition(qint64 time) {
    startTime = std::clamp<qint64>(time, 0, Duration);
}

void TcbAudioPlay::SetStopPosition(qint64 time) {
    stopTime = std::clamp<qint64>(time, 0, Duration);
}

void TcbAudioPlay::SetVolume(int value) {
    // Hundredths of a decibel to a linear gain: 10^(value/2000), so -600 gives about 0.5; positive
    // values are cut to 0, so the gain never exceeds 1.
    const double gain = std::pow(10.0, std::min(value, 0) / 2000.0);
    sink->setVolume(gain);
}

void TcbAudioPlay::Play() {
    if (sink->state() != QAudio::StoppedState) sink->stop();
    section.close();
    finishing = false;
    LastError = {};
    // Taking the larger of the two keeps the length non-negative when the stop position lies
    // before the start.
    const qint64 from = byteAt(startTime), to = std::max(from, byteAt(stopTime));
    // fromRawData does not copy, so the section reads straight from sound.Pcm, which lives as long
    // as the player.
    section.setData(QByteArray::fromRawData(sound.Pcm.constData() + from, to - from));
    section.open(QIODevice::ReadOnly);
    playedFrom = startTime;
    State = Running;
    // The finish is queued rather than called, so OnComplete reaches the caller after Play has
    // returned; finishing must be set or finish would ignore it.
    if (to == from) {  // an empty section has played at once
        QMetaObject::invokeMethod(this, &TcbAudioPlay::finish, Qt::QueuedConnection);
        finishing = true;
        return;
    }
    sink->start(&section);
    // An underrun is not a failure. On any other error State goes back to Stopped with LastError
    // set, and OnComplete is not called here.
    if (sink->error() != QAudio::NoError && sink->error() != QAudio::UnderrunError) {
        LastError = {kOutputFailed,
                     QStringLiteral("Audio output failed: ") + OutputErrorText(sink->error()),
                     FileName};
        State = Stopped;
    }
}

void TcbAudioPlay::Pause() {
    // The sink is suspended only while it is actively playing, but State becomes Paused from
    // Running either way; from Paused or Stopped nothing changes.
    if (State == Running && sink->state() == QAudio::ActiveState) sink->suspend();
    if (State == Running) State = Paused;
}

void TcbAudioPlay::Stop() {
    if (State == Stopped) return;
    // Position is read while State is still Running, because once Stopped it returns playedFrom
    // instead of asking the sink.
    const qint64 at = Position();
    // Without the disconnect, the state change raised by stop() would reach outputStateChanged
    // while State is not yet Stopped; reconnecting afterwards keeps notifications for the next
    // Play.
    disconnect(sink, nullptr, this, nullptr);
    sink->stop();
    connect(sink, &QAudioSink::stateChanged, this, &TcbAudioPlay::outputStateChanged);
    section.close();
    playedFrom = at;
    State = Stopped;
}

qint64 TcbAudioPlay::Position() const {
    if (State == Stopped) return playedFrom;
    // Microseconds processed × 10 give 100-ns units; once finishing, the stop time is reported.
    // The cap stops overshoot: section 1 s to 3 s with 2.5 s processed gives 3.5 s, reported as 3
    // s.
    const qint64 played = finishing ? stopTime : playedFrom + sink->processedUSecs() * 10;
    return std::min(played, std::max(stopTime, playedFrom));
}

void TcbAudioPlay::outputStateChanged(QAudio::State state) {
    if (State == Stopped) return;
    if (state == QAudio::IdleState && section.atEnd() && !finishing) {
        // Everything has been handed to the output, which still holds its buffer. The section
        // counts as played once that buffer has gone out; the output is left idle rather than
        // stopped, because stopping throws away what the sound server still holds.
        finishing = true;
        // The wait is the sink's buffer expressed as playing time, e.g. a 16384-byte buffer at
        // 44100 Hz stereo (176,400 bytes/s) gives 92 ms, clamped to 20 to 2000 ms.
        const qint64 bytesPerSecond = qint64(sound.SampleRate) * sound.Channels * 2;
        const int drainMs =
            bytesPerSecond > 0 ? int(sink->bufferSize() * 1000 / bytesPerSecond) : 0;
        QTimer::singleShot(std::clamp(drainMs, 20, 2000), this, &TcbAudioPlay::finish);
        return;
    }
    // Only a stop caused by an error other than underrun ends playback here; playedFrom is read
    // before State changes so Position still asks the sink.
    if (state == QAudio::StoppedState && sink->error() != QAudio::NoError &&
        sink->error() != QAudio::UnderrunError) {
        LastError = {kOutputFailed,
                     QStringLiteral("Audio output failed: ") + OutputErrorText(sink->error()),
                     FileName};
        qCWarning(lcPlayback) << FileName << LastError.Message;
        playedFrom = Position();
        State = Stopped;
        section.close();
        if (OnComplete) OnComplete(this);
    }
}

void TcbAudioPlay::finish() {
    // A timer or queued call arriving after Stop, or a second one, finds State Stopped or
    // finishing cleared and does nothing.
    if (State == Stopped || !finishing) return;
    finishing = false;
    playedFrom = stopTime;
    State = Stopped;
    // Looping restarts from the beginning of the sound, not the earlier start position, and keeps
    // the stop position; Play sets State to Running before OnComplete runs, so a listener sees the
    // loop already playing.
    if (Loop) {
        startTime = 0;
        Play();
    }
    if (OnComplete) OnComplete(this);
}
