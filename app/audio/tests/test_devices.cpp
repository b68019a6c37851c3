// The real capture and playback through a private PulseAudio server: a null sink "vsink" whose
// monitor is the default input "vmic". What is played into vsink is what the capture records.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>

#include "AudioTestSupport.h"
#include "audio/SampleFiles.h"
#include "audio/AudioCapture.h"
#include "audio/SoundPlayer.h"

namespace varnolt {

namespace {

// Records from the default input until stopped; keeps every delivery and its levels.
struct Recording {
    AudioCapture capture;
    std::vector<qint16> samples;
    std::vector<int> pieces;
    std::vector<int> levels;
    bool stopped = false;

    Recording() {
        capture.onBufferFilled = [this](const qint16* s, int& count) {
            pieces.push_back(count);
            samples.insert(samples.end(), s, s + count / 2);
            const std::vector<int> l = levelValues(s, count);
            levels.insert(levels.end(), l.begin(), l.end());
            return true;
        };
        capture.onStop = [this](AudioCaptureBase*) { stopped = true; };
    }
    // Starts and waits until sound flows, so that nothing played afterwards is missed.
    bool start() {
        return capture.start() && pumpUntil([this] { return !pieces.empty(); });
    }
    bool stop() {
        capture.stopAtOnce();
        return pumpUntil([this] { return stopped; });
    }
    void recordFor(int ms) {
        const size_t until = samples.size() + size_t(ms) * 441 / 10;
        pumpUntil([&] { return samples.size() >= until; }, ms + 5000);
    }
    // How long the sound was loud. The measure gives ten values per buffer of 4096 samples, so
    // a value stands for 409.6 samples here, not the 441 it measures.
    // From the first to the last loud sample (the tones are 8000 high, the idle sink silent).
    int loudMs() const {
        auto loud = [](qint16 x) { return std::abs(x) > 4000; };
        const auto first = std::find_if(samples.begin(), samples.end(), loud);
        const auto last = std::find_if(samples.rbegin(), samples.rend(), loud);
        if (first == samples.end()) return 0;
        return int(double(std::distance(first, last.base())) / 44.1);
    }
    // Whether the loud stretch holds a hole (a lost buffer): 20 quiet samples in a row, which a
    // tone of a few hundred hertz never has.
    bool hasHole() const {
        auto loud = [](qint16 x) { return std::abs(x) > 4000; };
        const auto first = std::find_if(samples.begin(), samples.end(), loud);
        const auto last = std::find_if(samples.rbegin(), samples.rend(), loud).base();
        int quiet = 0;
        for (auto it = first; it < last; ++it) {
            quiet = std::abs(*it) < 100 ? quiet + 1 : 0;
            if (quiet >= 20) return true;
        }
        return false;
    }
};

class DeviceTest : public ::testing::Test {
  protected:
    void SetUp() override {
        const QString missing = testSoundServerMissing();
        if (missing.isEmpty()) return;
        if (qEnvironmentVariable("CI") == "true")
            FAIL() << "no test sound server: " << missing.toStdString();
        GTEST_SKIP() << "no test sound server: " << missing.toStdString();
    }
    QString writeTone(const char* name, double hz, int ms, int silenceMs = 0) {
        std::vector<qint16> s(size_t(silenceMs) * 441 / 10, 0);
        const std::vector<qint16> tone = makeTone(hz, 8000, ms * 441 / 10);
        s.insert(s.end(), tone.begin(), tone.end());
        s.resize(s.size() + size_t(silenceMs) * 441 / 10, 0);
        const QString path = m_dir.filePath(name);
        EXPECT_TRUE(writeLearnerWave(path, int(s.size()), s.data()));
        return path;
    }
    QTemporaryDir m_dir;
};

// Zero crossings per second over the loud stretch of a recording.
double loudFrequency(const std::vector<qint16>& s) {
    size_t first = 0, last = 0;
    for (size_t i = 0; i < s.size(); ++i)
        if (std::abs(s[i]) > 4000) {
            if (!first) first = i;
            last = i;
        }
    int crossings = 0;
    for (size_t i = first + 1; i <= last; ++i)
        if ((s[i - 1] < 0) != (s[i] < 0)) ++crossings;
    return last > first ? crossings / 2.0 / (double(last - first) / 44100) : 0.0;
}

TEST_F(DeviceTest, CapturesAToneFromTheInputCutAtTheStopAndWritesItExactly) {
    const QString tone = writeTone("tone.wav", 1000, 1000, 200);
    Recording rec;
    ASSERT_TRUE(rec.start()) << rec.capture.errorMessage.toStdString();
    QProcess player;
    player.start("paplay", {"-d", "vsink", tone});
    ASSERT_TRUE(player.waitForFinished(10000)) << player.errorString().toStdString();
    ASSERT_EQ(player.exitCode(), 0) << player.readAllStandardError().toStdString();
    rec.recordFor(300);
    ASSERT_TRUE(rec.stop());

    // The buffer cycle: whole buffers, then the cut one, adding up to the stop position.
    ASSERT_FALSE(rec.pieces.empty());
    for (size_t i = 0; i + 1 < rec.pieces.size(); ++i) EXPECT_EQ(rec.pieces[i], 8192);
    EXPECT_LE(rec.pieces.back(), 8192);
    EXPECT_EQ(qint64(rec.samples.size()), qint64(rec.capture.stopPosition));
    EXPECT_TRUE(rec.capture.errorMessage.isEmpty()) << rec.capture.errorMessage.toStdString();

    // The tone arrived whole: a second of it, at its level (20 log10 of 2 × 8000² × sin²(π/44.1)
    // = 116) and its pitch.
    EXPECT_NEAR(rec.loudMs(), 1000, 20);
    EXPECT_FALSE(rec.hasHole());
    const int loudest = *std::max_element(rec.levels.begin(), rec.levels.end());
    EXPECT_GE(loudest, 113);
    EXPECT_LE(loudest, 119);
    EXPECT_NEAR(loudFrequency(rec.samples), 1000.0, 15.0);

    const QString file = m_dir.filePath("test.wav");
    ASSERT_TRUE(writeLearnerWave(file, int(rec.samples.size()), rec.samples.data()));
    EXPECT_EQ(QFileInfo(file).size(), 44 + 2 * qint64(rec.samples.size()));
    std::vector<qint16> back;
    readLearnerWave(file, true, back);
    EXPECT_EQ(back, rec.samples);
}

TEST_F(DeviceTest, AStartWhileRecordingFailsAndTheRecordingGoesOn) {
    Recording rec;
    ASSERT_TRUE(rec.start()) << rec.capture.errorMessage.toStdString();
    EXPECT_FALSE(rec.capture.start());
    EXPECT_EQ(rec.capture.errorMessage, "Wave Input device is already active");
    const size_t before = rec.pieces.size();
    rec.recordFor(200);
    EXPECT_GT(rec.pieces.size(), before);
    ASSERT_TRUE(rec.stop());
}

// A suspended input never becomes ready, and the sound system waits for it without end. The
// capture gives up after its open timeout, or, if the input did open, after its no-sound
// timeout: either way the recorder learns why instead of waiting.
TEST_F(DeviceTest, AnInputThatDoesNotAnswerEndsTheCaptureWithAReason) {
    auto device = std::make_unique<SystemWaveInputDevice>();
    device->openTimeoutMs = 500;
    device->noDataTimeoutMs = 500;
    auto pactl = [](const char* suspend) {
        return QProcess::execute("pactl", {"suspend-source", "vmic", suspend});
    };
    ASSERT_EQ(pactl("1"), 0);
    AudioCapture capture(std::move(device));
    bool stopped = false;
    capture.onStop = [&](AudioCaptureBase*) { stopped = true; };
    const bool started = capture.start();
    const bool ended = !started || pumpUntil([&] { return stopped; });
    pactl("0");
    // The thread that was left opening the input ends once the input answers again; the test
    // must not leave it to the end of the process.
    EXPECT_TRUE(SystemWaveInputDevice::waitForCaptureThreads(10000));
    ASSERT_TRUE(ended);
    EXPECT_EQ(capture.errorMessage.toStdString(),
              started ? "Wave input failed: the device delivered no sound"
                      : "Error starting wave record: Could not open the wave input device: it does "
                        "not answer");
    EXPECT_FALSE(capture.active);
    EXPECT_FALSE(capture.deviceOpen);
}

class PlaybackTest : public DeviceTest {
  protected:
    void SetUp() override {
        DeviceTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        m_sound.playerFactory = [this](const QString& file, int device, AudioPlayError* error) {
            ++m_playersMade;
            return AudioFilePlayer::create(file, device, error);
        };
    }
    StandardErrorPresenter m_presenter;
    SoundPlayer m_sound{m_presenter};
    int m_playersMade = 0;
};

TEST_F(PlaybackTest, TheTeacherRecordingIsHeardWholeWhileItsPositionMovesToTheEnd) {
    const QString file = writeTone("teacher.wav", 700, 1000);
    Recording rec;
    ASSERT_TRUE(rec.start()) << rec.capture.errorMessage.toStdString();
    m_sound.playTeacher(file, 0, false, -1);
    ASSERT_TRUE(m_sound.lastError().isEmpty()) << m_sound.lastError().toStdString();
    EXPECT_EQ(m_sound.teacherLength(), 1000);
    std::vector<int> positions;
    ASSERT_TRUE(pumpUntil([&] {
        positions.push_back(m_sound.teacherPosition());
        return m_sound.teacherPlayer()->state == AudioFilePlayer::Stopped;
    }));
    EXPECT_EQ(m_sound.teacherPosition(), 1000);
    EXPECT_TRUE(std::is_sorted(positions.begin(), positions.end()));
    EXPECT_TRUE(std::any_of(positions.begin(), positions.end(), [](int p) {
        return p > 0 && p < 1000;
    })) << "the position never moved between start and end";
    rec.recordFor(300);
    ASSERT_TRUE(rec.stop());
    EXPECT_NEAR(rec.loudMs(), 1000, 20);
    EXPECT_FALSE(rec.hasHole());
    EXPECT_NEAR(loudFrequency(rec.samples), 700.0, 15.0);
}

TEST_F(PlaybackTest, ASectionPlaysOnlyItsPartAndReplayingTheFileKeepsItsPlayer) {
    const QString file = writeTone("teacher.wav", 700, 1000);
    m_sound.playTeacher(file, 0, true, -1);
    ASSERT_EQ(m_playersMade, 1);
    Recording rec;
    ASSERT_TRUE(rec.start()) << rec.capture.errorMessage.toStdString();
    m_sound.playTeacher(file, 200, true, 500);  // waits until the section has played
    EXPECT_EQ(m_playersMade, 1);
    EXPECT_EQ(m_sound.teacherPosition(), 500);
    rec.recordFor(300);
    ASSERT_TRUE(rec.stop());
    EXPECT_NEAR(rec.loudMs(), 300, 20);

    m_sound.stopTeacher();
    m_sound.playTeacher(file, 900, true, -1);
    EXPECT_EQ(m_playersMade, 2);
    EXPECT_EQ(m_sound.teacherPosition(), 1000);
}

TEST_F(PlaybackTest, TheLearnerRecordingPlaysToItsEndWhenWaitedFor) {
    const QString file = writeTone("test.wav", 500, 400);
    m_sound.playLearner(file, 0, true, -1);
    ASSERT_TRUE(m_sound.lastError().isEmpty()) << m_sound.lastError().toStdString();
    EXPECT_EQ(m_sound.learnerLength(), 400);
    EXPECT_EQ(m_sound.learnerPosition(), 400);
    EXPECT_EQ(m_sound.learnerPlayer()->state, AudioFilePlayer::Stopped);
}

}  // namespace

}  // namespace varnolt
