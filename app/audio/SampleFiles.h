// The level measure that every capture client applies to its buffers, and the two files in which
// recordings are kept: the learner's recording as a 44-byte-header RIFF WAVE file (44100 Hz,
// 16-bit mono PCM) and the teacher's analysis samples as a header-less file of 16-bit samples
// (".spt").
#pragma once

#include <QString>

#include <vector>

namespace varnolt {

// One level per 441 samples (10 ms) of a buffer of byteCount bytes: factor × log10 of the mean
// squared difference between neighbouring samples, truncated; 0 for a silent stretch. The
// running sum starts afresh with every buffer and a level is produced at sample 0, 441, 882, ...
// of it, so a buffer of 4096 samples gives ten. The recorder and the sound wizard use factor 20,
// the sound settings meter 10.
std::vector<int> levelValues(const qint16* samples, int byteCount, double factor = 20.0);

// Writes the 44-byte header and the n samples, and nothing else. The file is replaced only once
// it has been written completely. False (error set when given) when it could not be written; an
// existing file then stays as it was.
bool writeLearnerWave(const QString& fileName, int n, const qint16* samples,
                      QString* error = nullptr);

// Appends the samples of a file written by WriteLearnerWave (or any wave file whose format chunk
// is followed directly by its data chunk); the format is taken to be 16-bit mono. With
// clearFirst the array is emptied first. A missing or short file adds what it has, without error.
void readLearnerWave(const QString& fileName, bool clearFirst, std::vector<qint16>& samples);

// Replaces the array's contents with the file's bytes read as consecutive 16-bit samples.
void readRawSamples(const QString& fileName, std::vector<qint16>& samples);

}  // namespace varnolt
