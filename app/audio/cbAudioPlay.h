// TcbAudioPlay: one sound file, decoded in this process, played through the system's audio
// output. Start and stop positions select a section; Position tells how far playback has got.
// Times are in 100-ns units.
#pragma once

#include <QAudio>
#include <QBuffer>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

#include "audio/SoundFileDecoder.h"

class QAudioSink;

// Why a player could not be made or could not go on: the code and the message the sound form
// reports, and the underlying reason for the logs.
struct TAudioPlayError {
    int ErrorCode = 0;
    QString Message;
    QString Detail;
};

class TcbAudioPlay : public QObject {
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
    static std::unique_ptr<TcbAudioPlay> Create(const QString& fileName, int deviceIndex,
                                                TAudioPlayError* error);
    // The same for sound that is already decoded (tests, generated sounds).
    static std::unique_ptr<TcbAudioPlay> Create(const QString& fileName, TDecodedSound sound,
                                                int deviceIndex, TAudioPlayError* error);
    ~TcbAudioPlay() override;

    void Play();
    void Pause();
    void Stop();
    qint64 Position() const;
    void SetStartPosition(qint64 time);
    void SetStopPosition(qint64 time);
    // Volume in hundredths of a decibel, 0 being full; balance is kept but mono output ignores
    // it.
    void SetVolume(int value);
    void SetBalance(int value) { balance = value; }

    QString FileName;
    qint64 Duration = 0;  // 100-ns units
    int State = Stopped;
    bool Loop = false;
    bool CanSeekAbsolutely = true;
    // Fires when the section has played to its end or the output failed (then LastError is set).
    std::function<void(TcbAudioPlay*)> OnComplete;
    TAudioPlayError LastError;

  private:
    TcbAudioPlay(QString fileName, TDecodedSound sound);
    qint64 byteAt(qint64 time) const;
    void outputStateChanged(QAudio::State state);
    void finish();

    TDecodedSound sound;
    QAudioSink* sink = nullptr;
    QBuffer section;
    qint64 startTime = 0;
    qint64 stopTime = 0;
    qint64 playedFrom = 0;  // where the section now playing began (100 ns)
    int balance = 0;
    bool finishing = false;
};
