// Decodes a sound file (WAV, FLAC, Ogg Vorbis or Opus, MP3 and the other formats the sound file
// library reads) into signed 16-bit interleaved samples, in this process.
#pragma once

#include <QAudioFormat>
#include <QByteArray>
#include <QString>

struct TDecodedSound {
    int SampleRate = 0;
    int Channels = 0;
    QByteArray Pcm;  // signed 16-bit, interleaved, native byte order

    qint64 Frames() const { return Channels > 0 ? Pcm.size() / (2 * Channels) : 0; }
    qint64 DurationMs() const { return SampleRate > 0 ? Frames() * 1000 / SampleRate : 0; }
    QAudioFormat Format() const;
};

enum class TDecodeResult { Ok, Missing, NotSound };

// Fills sound from the file. Missing: the file does not exist. NotSound: it cannot be read as
// sound or holds none; detail then says why.
TDecodeResult DecodeSoundFile(const QString& fileName, TDecodedSound* sound, QString* detail);

// Writes the file's sound as 16-bit PCM WAVE at its own rate and channel count, replacing target
// only once it is complete (for screens that need a decoded copy of a compressed recording).
bool DecodeToWave(const QString& fileName, const QString& target, QString* error);
