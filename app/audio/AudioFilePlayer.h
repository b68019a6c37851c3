// AudioFilePlayer: one sound file, decoded in this process, played through the system's audio
// output. Start and stop positions select a section; Position tells how far playback has got.
// Times are in 100-ns units.
#pragma once

#include <QAudio>
#include <QBuffer>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

#include "audio/DecodedSound.h"

class QAudioSink;

namespace varnolt {

// Why a player could not be made or could not go on: the code and the message the sound form
// reports, and the underlying reason for the logs.
struct AudioPlayError {
    int errorCode = 0;
    QString message;
    QString detail;
};

class AudioFilePlayer : public QObject {
    Q_OBJECT
  public:
    static constexpr int kNoAudioStream = 1000;
    static constexpr int kNotConnected = 1001;
    static constexpr int kOutputFailed = 1002;

    enum { Stopped = 0, Paused = 1, Running = 2 };

    // Decodes the file and prepares the output (deviceIndex into the list of outputs; an invalid
    // index means the default output). Null with error filled when the file has no sound
    // ("Specified file doesn't have any audio stream.") or there is no output ("Selected audio
    // device not connected").
    static std::unique_ptr<AudioFilePlayer> create(const QString& fileName, int deviceIndex,
                                                AudioPlayError* error);
    // The same for sound that is already decoded (tests, generated sounds).
    static std::unique_ptr<AudioFilePlayer> create(const QString& fileName, DecodedSound sound,
                                                int deviceIndex, AudioPlayError* error);
    ~AudioFilePlayer() override;

    void play();
    void pause();
    void stop();
    qint64 position() const;
    void setStartPosition(qint64 time);
    void setStopPosition(qint64 time);
    // Volume in hundredths of a decibel, 0 being full; balance is kept but mono output ignores
    // it.
    void setVolume(int value);
    void setBalance(int value) { m_balance = value; }

    QString fileName;
    qint64 duration = 0;  // 100-ns units
    int state = Stopped;
    bool loop = false;
    bool canSeekAbsolutely = true;
    // Fires when the section has played to its end or the output failed (then LastError is set).
    std::function<void(AudioFilePlayer*)> onComplete;
    AudioPlayError lastError;

  private:
    AudioFilePlayer(QString fileName, DecodedSound sound);
    qint64 byteAt(qint64 time) const;
    void outputStateChanged(QAudio::State state);
    void finish();

    DecodedSound m_sound;
    QAudioSink* m_sink = nullptr;
    QBuffer m_section;
    qint64 m_startTime = 0;
    qint64 m_stopTime = 0;
    qint64 m_playedFrom = 0;  // where the section now playing began (100 ns)
    int m_balance = 0;
    bool m_finishing = false;
};

}  // namespace varnolt
