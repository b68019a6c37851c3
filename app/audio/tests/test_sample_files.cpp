// The level measure, the learner's wave file and the raw sample file, and in-process decoding.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sndfile.h>

#include "AudioTestSupport.h"
#include "audio/SampleFiles.h"
#include "audio/DecodedSound.h"

namespace varnolt {

namespace {

// levelValues counts bytes, hence twice the number of samples; the factor is 20 unless a case asks
// for 10.
std::vector<int> levelsOf(const std::vector<qint16>& s, double factor = 20.0) {
    return levelValues(s.data(), int(s.size() * 2), factor);
}

// Values fall after samples 1, 442, 883, ...: 4096 samples give 10 values, 883 give 3, 441 give
// only 1, and a mean of zero yields 0.
TEST(LevelValues, OneValuePer441SamplesFromTheStartOfEachBuffer) {
    const struct {
        const char* name;
        std::vector<qint16> samples;
        double factor;
        std::vector<int> expected;
    } cases[] = {
        {"silence", std::vector<qint16>(4096, 0), 20, std::vector<int>(10, 0)},
        // The first value comes after one sample: 441² / 441 = 441, 20 log10 441 = 52.9.
        {"a single sample", {441}, 20, {52}},
        // A step, then nothing: only the first value sees a difference.
        {"a constant", std::vector<qint16>(883, 1000), 20, {67, 0, 0}},
        // Quiet enough that the mean is below 1: the level is negative and truncated toward 0.
        {"below one", {1}, 20, {-52}},
        {"one sample short of a second value", std::vector<qint16>(441, 0), 20, {0}},
        {"sound settings meter", {441}, 10, {26}},
    };
    // SCOPED_TRACE names the failing case in the test output.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(levelsOf(c.samples, c.factor), c.expected);
    }
}

TEST(LevelValues, MeasuresTheMeanSquaredDifferenceOverEachStep) {
    // +100, -100, ...: every difference inside a step is 200, so the mean is 40000 and the level
    // 20 log10 40000 = 92.04 for every value after the first.
    std::vector<qint16> alternating(4096);
    for (size_t i = 0; i < alternating.size(); ++i) alternating[i] = i % 2 ? -100 : 100;
    const std::vector<int> levels = levelsOf(alternating);
    ASSERT_EQ(levels.size(), 10u);
    EXPECT_EQ(levels[0], 27);  // 100² / 441 after the first sample
    for (size_t i = 1; i < levels.size(); ++i) EXPECT_EQ(levels[i], 92) << i;
    // 883 bytes are 441 whole samples: the half sample does not make a 442nd.
    EXPECT_EQ(levelValues(alternating.data(), 883, 20).size(), 1u);
    // 884 bytes are 442 samples, which reaches the second value.
    EXPECT_EQ(levelValues(alternating.data(), 884, 20).size(), 2u);
}

// Fixture with a temporary folder per test; contents returns an empty array for a file it cannot
// open, so a comparison fails instead of the read.
class SampleFileTest : public ::testing::Test {
  protected:
    QString filePath(const char* name) const { return m_dir.filePath(QString::fromUtf8(name)); }
    static QByteArray contents(const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    static void put(const QString& path, const QByteArray& bytes) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
    QTemporaryDir m_dir;
};

TEST_F(SampleFileTest, LearnerWaveHasTheFixedHeaderAndReadsBackExactly) {
    const std::vector<qint16> samples{0, 1, -1, 32767, -32768};
    const QString file = filePath("test.wav");
    put(file, QByteArray(1000, 'x'));  // an older, longer file is replaced
    ASSERT_TRUE(writeLearnerWave(file, int(samples.size()), samples.data()));
    const QByteArray expected = QByteArray::fromHex(
        "52494646"
        "2e000000"
        "57415645"
        "666d7420"
        "10000000"
        "0100"
        "0100"
        "44ac0000"
        "88580100"
        "0200"
        "1000"
        "64617461"
        "0a000000"
        "0000"
        "0100"
        "ffff"
        "ff7f"
        "0080");
    // Comparing the hex forms makes a mismatch print as readable digits.
    EXPECT_EQ(contents(file).toHex(), expected.toHex());

    // The stale contents show that reading with clearing set discards what was there.
    std::vector<qint16> back{7, 7};
    readLearnerWave(file, true, back);
    EXPECT_EQ(back, samples);
    readLearnerWave(file, false, back);  // without clearing, appended
    // The five samples are appended to the five already read, giving 10.
    EXPECT_EQ(back.size(), 2 * samples.size());
}

TEST_F(SampleFileTest, ALongRecordingRoundTripsAndAnEmptyOneIsJustTheHeader) {
    // 44103 samples are 88206 bytes, 43 whole 2048-byte blocks and a part of one, so a short last
    // block is covered too.
    const std::vector<qint16> samples = makeTone(440, 12000, 44100 + 3);  // many 2048-byte blocks
    ASSERT_TRUE(writeLearnerWave(filePath("long.wav"), int(samples.size()), samples.data()));
    std::vector<qint16> back;
    readLearnerWave(filePath("long.wav"), true, back);
    EXPECT_EQ(back, samples);

    // No samples and a null pointer are accepted and give only the 44-byte header.
    ASSERT_TRUE(writeLearnerWave(filePath("empty.wav"), 0, nullptr));
    EXPECT_EQ(contents(filePath("empty.wav")).size(), 44);
    // back still holds the long tone here; reading the empty file with clearing set leaves it
    // empty.
    readLearnerWave(filePath("empty.wav"), true, back);
    EXPECT_TRUE(back.empty());
}

TEST_F(SampleFileTest, AFailedWriteSaysWhyAndLeavesNoFile) {
    QString error;
    const std::vector<qint16> samples{1, 2};
    const QString target = filePath("missing-folder/test.wav");
    // The folder does not exist, so opening fails; the error names the target path.
    EXPECT_FALSE(writeLearnerWave(target, 2, samples.data(), &error));
    EXPECT_TRUE(error.contains(target)) << error.toStdString();
    EXPECT_FALSE(QFile::exists(target));
}

TEST_F(SampleFileTest, ReadingStepsOverALongerFormatChunkAndStopsQuietlyOnShortFiles) {
    // A format chunk of 18 bytes (with its extension size), as other programs write.
    QByteArray wave = QByteArray("RIFF") + QByteArray(4, '\0') + "WAVEfmt " +
                      QByteArray::fromHex("12000000") + QByteArray(18, '\1') + "data" +
                      QByteArray(4, '\0') + QByteArray::fromHex("0100feff05");
    put(filePath("ext.wav"), wave);
    std::vector<qint16> back;
    readLearnerWave(filePath("ext.wav"), true, back);
    EXPECT_EQ(back, (std::vector<qint16>{1, -2}));  // the odd last byte is no sample

    // Only twelve bytes, no format or data chunk: reading ends without samples and without an
    // error.
    put(filePath("short.wav"), "RIFF1234WAVE");
    back = {9};
    readLearnerWave(filePath("short.wav"), true, back);
    EXPECT_TRUE(back.empty());

    // A format chunk whose size points far beyond the end of the file must not make the reader
    // step past it.
    put(filePath("huge-format.wav"), QByteArray("RIFF....WAVEfmt ") + QByteArray::fromHex("ffffff7f"));
    readLearnerWave(filePath("huge-format.wav"), true, back);
    EXPECT_TRUE(back.empty());

    back = {9};
    // A missing file with clearing off leaves the vector untouched; with clearing on it is emptied
    // even though nothing was read.
    readLearnerWave(filePath("nothing-here.wav"), false, back);
    EXPECT_EQ(back, std::vector<qint16>{9});
    readLearnerWave(filePath("nothing-here.wav"), true, back);
    EXPECT_TRUE(back.empty());
}

TEST_F(SampleFileTest, RawSamplesAreTheWholeFileWithoutHeader) {
    // Six bytes are three little-endian samples, with no header skipped.
    put(filePath("teacher.spt"), QByteArray::fromHex("0100ffff0080"));
    std::vector<qint16> back{5, 5, 5, 5};
    readRawSamples(filePath("teacher.spt"), back);
    EXPECT_EQ(back, (std::vector<qint16>{1, -1, -32768}));
    // A missing file leaves the vector empty rather than keeping the old four values.
    readRawSamples(filePath("none.spt"), back);
    EXPECT_TRUE(back.empty());
}

// ---- decoding ----

bool writeWithSndfile(const QString& path, int format, const std::vector<qint16>& samples, int rate,
                      int channels) {
    // Zeroed first; for writing, libsndfile needs rate, channels and format filled in.
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = format;
    SNDFILE* f = sf_open(QFile::encodeName(path).constData(), SFM_WRITE, &info);
    if (!f) return false;
    // The samples are interleaved, so the frame count is the sample count divided by the channels.
    const sf_count_t frames = sf_count_t(samples.size()) / channels;
    // Succeeds only when every frame was written; the file is closed either way.
    const bool ok = sf_writef_short(f, samples.data(), frames) == frames;
    sf_close(f);
    return ok;
}

// Zero crossings per second of the first channel, a good enough frequency for a clean tone.
double toneFrequency(const DecodedSound& sound) {
    // pcm holds interleaved 16-bit samples.
    const auto* s = reinterpret_cast<const qint16*>(sound.pcm.constData());
    int crossings = 0;
    // Starts at the second frame so i - channels is valid, and steps a whole frame so only the
    // first channel is compared.
    for (qint64 i = sound.channels; i < sound.frames() * sound.channels; i += sound.channels)
        if ((s[i - sound.channels] < 0) != (s[i] < 0)) ++crossings;
    // A cycle crosses zero twice: a second of a 500 Hz tone has about 1000 crossings, giving 500.
    return crossings / 2.0 / (double(sound.frames()) / sound.sampleRate);
}

// Only the 16-bit PCM cases must decode to the same bytes; float, Vorbis and MP3 are checked by
// duration and pitch alone.
TEST_F(SampleFileTest, DecodesTheRecordingFormatsInProcess) {
    const struct {
        const char* name;
        int format;
        int rate;
        int channels;
        bool lossless;
    } cases[] = {
        {"wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 1, true},
        {"flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 22050, 1, true},
        {"wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 44100, 2, false},
        {"ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 44100, 1, false},
        {"mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 44100, 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<qint16> mono = makeTone(500, 10000, c.rate, c.rate);  // one second
        std::vector<qint16> samples;
        // Each mono sample is repeated once per channel, giving the interleaved order libsndfile
        // writes.
        for (qint16 x : mono)
            for (int ch = 0; ch < c.channels; ++ch) samples.push_back(x);
        const QString path = filePath("tone.") + c.name;
        // Both wav cases use the path tone.wav, so the earlier file is removed before the next is
        // written.
        QFile::remove(path);
        ASSERT_TRUE(writeWithSndfile(path, c.format, samples, c.rate, c.channels));
        DecodedSound sound;
        QString detail;
        ASSERT_EQ(decodeSoundFile(path, &sound, &detail), DecodeResult::Ok)
            << detail.toStdString();
        EXPECT_EQ(sound.sampleRate, c.rate);
        EXPECT_EQ(sound.channels, c.channels);
        EXPECT_NEAR(double(sound.durationMs()), 1000.0, 60.0);  // coders add a little padding
        EXPECT_NEAR(toneFrequency(sound), 500.0, 10.0);
        if (c.lossless) {
            // Lossless formats must decode to exactly the written samples, byte for byte.
            EXPECT_EQ(sound.pcm, bytes(samples));
        }
    }
}

TEST_F(SampleFileTest, MissingAndDamagedFilesAreToldApart) {
    DecodedSound sound;
    QString detail;
    // A file that does not exist is Missing, not NotSound, so callers can word the two
    // differently.
    EXPECT_EQ(decodeSoundFile(filePath("absent.mp3"), &sound, &detail), DecodeResult::Missing);
    put(filePath("garbage.wav"), QByteArray(5000, '\x5a'));
    EXPECT_EQ(decodeSoundFile(filePath("garbage.wav"), &sound, &detail), DecodeResult::NotSound);
    EXPECT_FALSE(detail.isEmpty());
    put(filePath("empty.wav"), QByteArray());
    // An empty file is NotSound too.
    EXPECT_EQ(decodeSoundFile(filePath("empty.wav"), &sound, &detail), DecodeResult::NotSound);
    // A header with no samples behind it holds no sound either.
    ASSERT_TRUE(writeLearnerWave(filePath("silent.wav"), 0, nullptr));
    EXPECT_EQ(decodeSoundFile(filePath("silent.wav"), &sound, &detail), DecodeResult::NotSound);
}

TEST_F(SampleFileTest, DecodeToWaveWritesPlainPcmAndKeepsTheTargetOnFailure) {
    const std::vector<qint16> mono = makeTone(300, 8000, 4410);
    ASSERT_TRUE(
        writeWithSndfile(filePath("in.flac"), SF_FORMAT_FLAC | SF_FORMAT_PCM_16, mono, 44100, 1));
    QString error;
    // Decodes the FLAC input and writes it as a plain PCM wave that readLearnerWave reads back
    // sample for sample.
    ASSERT_TRUE(decodeToWave(filePath("in.flac"), filePath("Teacher.wav"), &error)) << error.toStdString();
    std::vector<qint16> back;
    readLearnerWave(filePath("Teacher.wav"), true, back);
    EXPECT_EQ(back, mono);

    // 300 zero bytes under an mp3 name cannot be decoded.
    put(filePath("bad.mp3"), QByteArray(300, '\0'));
    // The earlier good output is kept to prove a failed decode does not touch the target.
    const QByteArray before = contents(filePath("Teacher.wav"));
    EXPECT_FALSE(decodeToWave(filePath("bad.mp3"), filePath("Teacher.wav"), &error));
    EXPECT_TRUE(error.contains("bad.mp3"));
    EXPECT_EQ(contents(filePath("Teacher.wav")), before);
}

}  // namespace

}  // namespace varnolt
