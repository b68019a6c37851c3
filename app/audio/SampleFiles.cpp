/*
 * Computes per-10 ms levels over a single buffer and reads and writes the two recording files.
 * Writing builds the WAVE header in memory, then streams the samples through a save file in
 * 2048-byte blocks converted to little-endian. Reading steps over the header fields without
 * checking them and appends every remaining complete sample.
 */
#include "audio/SampleFiles.h"

#include <QFile>
#include <QSaveFile>
#include <QtEndian>

#include <cmath>
#include <cstring>

namespace varnolt {

namespace {

constexpr int kLevelStep = 441;
constexpr int kBlockBytes = 2048;

void putLe32(char* at, quint32 value) {
    qToLittleEndian(value, at);
}
void putLe16(char* at, quint16 value) {
    qToLittleEndian(value, at);
}

// Appends the complete little-endian samples of a block; an odd last byte is dropped with it.
void appendSamples(const char* block, qint64 bytes, std::vector<qint16>& samples) {
    for (qint64 i = 0; i + 1 < bytes; i += 2)
        samples.push_back(qFromLittleEndian<qint16>(block + i));
}

void readSamplesToEnd(QFile& file, std::vector<qint16>& samples) {
    char block[kBlockBytes];
    for (;;) {
        const qint64 got = file.read(block, kBlockBytes);
        if (got <= 0) return;  // end of file, or a read error: keep what was read
        appendSamples(block, got, samples);
    }
}

}  // namespace

std::vector<int> levelValues(const qint16* samples, int byteCount, double factor) {
    std::vector<int> levels;
    // An odd last byte of the buffer is ignored; previous starts at 0, so the first difference is
    // the first sample itself.
    const int n = byteCount / 2;
    levels.reserve(size_t(n / kLevelStep + 1));
    double sum = 0.0;
    int previous = 0;
    for (int k = 0; k < n; ++k) {
        const int x = samples[k];
        const double d = double(x - previous);
        sum += d * d;
        // At k = 0 the sum holds only one squared difference, still divided by 441; each later
        // level covers the 441 samples since the previous one.
        if (k % kLevelStep == 0) {
            const double mean = sum / kLevelStep;
            levels.push_back(mean > 0.0 ? int(std::trunc(factor * std::log10(mean))) : 0);
            sum = 0.0;
        }
        previous = x;
    }
    return levels;
}

bool writeLearnerWave(const QString& fileName, int n, const qint16* samples, QString* error) {
    // A negative count writes a header and no samples.
    if (n < 0) n = 0;
    const quint32 dataBytes = quint32(n) * 2u;
    char header[44];
    std::memcpy(header, "RIFF", 4);
    // The RIFF size counts everything after its own eight bytes, that is 36 header bytes plus the
    // data: 44100 samples give 88200 + 36 = 88236.
    putLe32(header + 4, dataBytes + 36u);
    std::memcpy(header + 8, "WAVEfmt ", 8);
    putLe32(header + 16, 16);
    putLe16(header + 20, 1);  // PCM
    putLe16(header + 22, 1);  // mono
    putLe32(header + 24, 44100);
    putLe32(header + 28, 88200);
    putLe16(header + 32, 2);
    putLe16(header + 34, 16);
    std::memcpy(header + 36, "data", 4);
    putLe32(header + 40, dataBytes);

    QSaveFile file(fileName);
    // Each step runs only while every earlier one succeeded, so any failure goes straight to
    // cancelling the save file.
    bool ok = file.open(QIODevice::WriteOnly) && file.write(header, 44) == 44;
    char block[kBlockBytes];
    for (int done = 0; ok && done < n;) {
        const int count = std::min(n - done, kBlockBytes / 2);
        for (int i = 0; i < count; ++i) qToLittleEndian(samples[done + i], block + 2 * i);
        ok = file.write(block, 2 * count) == 2 * count;
        done += count;
    }
    if (ok)
        ok = file.commit();
    else
        file.cancelWriting();
    if (!ok && error)
        *error = QStringLiteral("Could not write ") + fileName + QStringLiteral(": ") +
                 file.errorString();
    return ok;
}

void readLearnerWave(const QString& fileName, bool clearFirst, std::vector<qint16>& samples) {
    if (clearFirst) samples.clear();
    QFile file(fileName);
    if (!file.exists() || !file.open(QIODevice::ReadOnly)) return;
    // RIFF id and size, "WAVE", "fmt ", the format's length, the format, then the data chunk's
    // id and size: none of it is checked, only stepped over.
    char word[4];
    // After these five reads, word holds the format chunk's length, the last of the five fields.
    if (file.read(word, 4) != 4 || file.read(word, 4) != 4 || file.read(word, 4) != 4 ||
        file.read(word, 4) != 4 || file.read(word, 4) != 4)
        return;
    const quint32 formatLength = qFromLittleEndian<quint32>(word);
    // The format body is skipped only if the file is long enough to hold it, so a damaged length
    // returns before any sample is added.
    if (qint64(formatLength) > file.size() - file.pos() || !file.seek(file.pos() + formatLength))
        return;
    // The data chunk's size is not used: every byte after it is read as sample data.
    if (file.read(word, 4) != 4 || file.read(word, 4) != 4) return;
    readSamplesToEnd(file, samples);
}

void readRawSamples(const QString& fileName, std::vector<qint16>& samples) {
    samples.clear();
    QFile file(fileName);
    if (!file.exists() || !file.open(QIODevice::ReadOnly)) return;
    readSamplesToEnd(file, samples);
}

}  // namespace varnolt
