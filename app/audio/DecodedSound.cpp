/*
 * Decodes a sound file through the sound file library into one in-memory block of 16-bit
 * interleaved samples. It reads in fixed chunks and refuses files whose channel count, rate or
 * length fall outside set bounds. decodeToWave runs that decoder, then writes the result as 16-bit
 * PCM WAVE through a save file, so the target is replaced only after every frame is written.
 * Failures are reported as a text detail.
 */
#include "audio/DecodedSound.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <sndfile.h>

#include <memory>

namespace varnolt {

namespace {

// Longer files are not teacher or learner recordings; refusing them keeps a damaged header from
// asking for gigabytes.
constexpr qint64 kMaxFrames = qint64(48000) * 60 * 30;

// Lets the unique pointers close the library handle on every return path, including the early
// failure returns.
struct SndfileCloser {
    void operator()(SNDFILE* file) const { sf_close(file); }
};

}  // namespace

QAudioFormat DecodedSound::format() const {
    QAudioFormat format;
    format.setSampleRate(sampleRate);
    format.setChannelCount(channels);
    format.setSampleFormat(QAudioFormat::Int16);
    return format;
}

DecodeResult decodeSoundFile(const QString& fileName, DecodedSound* sound, QString* detail) {
    *sound = DecodedSound{};
    if (!QFileInfo(fileName).isFile()) {
        *detail = QStringLiteral("the file does not exist");
        return DecodeResult::Missing;
    }
    SF_INFO info{};
    std::unique_ptr<SNDFILE, SndfileCloser> file(
        sf_open(QFile::encodeName(fileName).constData(), SFM_READ, &info));
    if (!file) {
        *detail = QStringLiteral("not a sound file that can be decoded (") +
                  QString::fromUtf8(sf_strerror(nullptr)) + ')';
        return DecodeResult::NotSound;
    }
    if (info.channels < 1 || info.channels > 8 || info.samplerate < 1000 ||
        info.samplerate > 384000) {
        *detail = QStringLiteral("unsupported sound format");
        return DecodeResult::NotSound;
    }
    // Floating-point files are scaled to the 16-bit range rather than clipped.
    sf_command(file.get(), SFC_SET_SCALE_FLOAT_INT_READ, nullptr, SF_TRUE);
    constexpr sf_count_t kChunkFrames = 4096;
    QByteArray pcm;
    qint64 frames = 0;
    for (;;) {
        // Checked before each read, so decoding stops within one chunk of the limit of 86,400,000
        // frames (30 minutes at 48 kHz).
        if (frames > kMaxFrames) {
            *detail = QStringLiteral("the recording is too long");
            return DecodeResult::NotSound;
        }
        const qint64 at = pcm.size();
        // Grows the buffer by a whole chunk of 2 bytes per sample per channel (stereo: 4096 × 2 ×
        // 2 = 16384 bytes), so the library writes straight into it.
        pcm.resize(at + kChunkFrames * info.channels * 2);
        const sf_count_t got =
            sf_readf_short(file.get(), reinterpret_cast<short*>(pcm.data() + at), kChunkFrames);
        // Shrinks back to what was actually read; a negative count is treated as zero so no
        // unfilled bytes are kept.
        pcm.resize(at + qint64(got > 0 ? got : 0) * info.channels * 2);
        if (got <= 0) break;
        frames += got;
    }
    // A short read ends the loop both at end of file and on error, so the library's error state
    // tells the two apart.
    if (sf_error(file.get()) != SF_ERR_NO_ERROR) {
        *detail = QString::fromUtf8(sf_strerror(file.get()));
        return DecodeResult::NotSound;
    }
    if (frames == 0) {
        *detail = QStringLiteral("the file holds no sound");
        return DecodeResult::NotSound;
    }
    sound->sampleRate = info.samplerate;
    sound->channels = info.channels;
    sound->pcm = std::move(pcm);
    return DecodeResult::Ok;
}

bool decodeToWave(const QString& fileName, const QString& target, QString* error) {
    DecodedSound sound;
    QString detail;
    if (decodeSoundFile(fileName, &sound, &detail) != DecodeResult::Ok) {
        *error = fileName + QStringLiteral(": ") + detail;
        return false;
    }
    // The library writes into the save file's temporary file, which then replaces the target.
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly)) {
        *error = target + QStringLiteral(": ") + out.errorString();
        return false;
    }
    SF_INFO info{};
    info.samplerate = sound.sampleRate;
    info.channels = sound.channels;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    bool ok = false;
    {
        // The library gets the save file's descriptor without taking ownership of it, and the
        // inner scope closes the library handle before the commit so everything it writes has
        // reached the descriptor.
        std::unique_ptr<SNDFILE, SndfileCloser> file(
            sf_open_fd(int(out.handle()), SFM_WRITE, &info, SF_FALSE));
        if (file) {
            const sf_count_t frames = sound.frames();
            ok = sf_writef_short(file.get(), reinterpret_cast<const short*>(sound.pcm.constData()),
                                 frames) == frames;
            if (!ok) detail = QString::fromUtf8(sf_strerror(file.get()));
        } else {
            detail = QString::fromUtf8(sf_strerror(nullptr));
        }
    }
    if (ok && out.commit()) return true;
    out.cancelWriting();
    *error = target + QStringLiteral(": ") + (detail.isEmpty() ? out.errorString() : detail);
    return false;
}

}  // namespace varnolt
