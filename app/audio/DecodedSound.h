// DecodedSound: a sound file (WAV, FLAC, Ogg Vorbis or Opus, MP3 and the other formats the
// sound file library reads) decoded into signed 16-bit interleaved samples, in this process.
#pragma once

#include <QAudioFormat>
#include <QByteArray>
#include <QString>

namespace varnolt {

struct DecodedSound {
    int sampleRate = 0;
    int channels = 0;
    QByteArray pcm;  // signed 16-bit, interleaved, native byte order

    qint64 frames() const { return channels > 0 ? pcm.size() / (2 * channels) : 0; }
    qint64 durationMs() const { return sampleRate > 0 ? frames() * 1000 / sampleRate : 0; }
    QAudioFormat format() const;
};

enum class DecodeResult { Ok, Missing, NotSound };

// Fills sound from the file. Missing: the file does not exist. NotSound: it cannot be read as
// sound or holds none; detail then says why.
DecodeResult decodeSoundFile(const QString& fileName, DecodedSound* sound, QString* detail);

// Writes the file's sound as 16-bit PCM WAVE at its own rate and channel count, replacing target
// only once it is complete (for screens that need a decoded copy of a compressed recording).
bool decodeToWave(const QString& fileName, const QString& target, QString* error);

}  // namespace varnolt
