// How the sound form reports playback it cannot do. These run without any audio output.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "AudioTestSupport.h"
#include "audio/SampleFiles.h"
#include "audio/SoundPlayer.h"
#include "config/tests/RecordingPresenter.h"

namespace varnolt {

namespace {

// Fixture whose presenter records the kind and text of every message shown, so tests count exactly
// what the SoundPlayer put in front of the user; each test gets its own temporary folder.
class PlaybackFailureTest : public ::testing::Test {
  protected:
    // Writes 4000 identical bytes under an mp3 name: the file exists, so the failure is the "no
    // audio stream" kind and not "File not found".
    QString damaged() {
        const QString path = m_home.filePath("teacher.mp3");
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(4000, '\x33'));
        return path;
    }

    QTemporaryDir m_home;
    std::vector<std::pair<MessageKind, QString>> m_shown;
    // The title argument is ignored; only the kind and the text are kept.
    RecordingPresenter m_presenter{[this](MessageKind kind, const QString&, const QString& text) {
        m_shown.push_back({kind, text});
    }};
    // Declared after m_presenter because members are built in declaration order and the
    // SoundPlayer is given the presenter on construction.
    SoundPlayer m_sound{m_presenter};
};

TEST_F(PlaybackFailureTest, EveryFourthTeacherFailureInARowIsShown) {
    const QString file = damaged();
    const QString message = "[" + file + "] Specified file doesn't have any audio stream.";
    for (int attempt = 1; attempt <= 8; ++attempt) {
        SCOPED_TRACE(attempt);
        m_sound.playTeacher(file, 0, false, -1);
        EXPECT_EQ(m_sound.lastError(), message);
        // attempt / 4 gives 0, 0, 0, 1, 1, 1, 1, 2, so the error text is set on every attempt but
        // shown only on the fourth and eighth.
        EXPECT_EQ(m_shown.size(), size_t(attempt / 4));
    }
    ASSERT_EQ(m_shown.size(), 2u);
    EXPECT_EQ(m_shown[0].first, MessageKind::Error);
    EXPECT_EQ(m_shown[0].second, message);
    // A failed play leaves no length or position behind.
    EXPECT_EQ(m_sound.teacherLength(), 0);
    EXPECT_EQ(m_sound.teacherPosition(), 0);
}

TEST_F(PlaybackFailureTest, MissingFilesAndLearnerFailuresAreNeverShown) {
    for (int i = 0; i < 5; ++i) m_sound.playTeacher(m_home.filePath("absent.wav"), 0, false, -1);
    EXPECT_EQ(m_sound.lastError(), "[" + m_home.filePath("absent.wav") + "] File not found.");
    // A missing file does not count toward the run of failures that leads to a message.
    EXPECT_EQ(m_sound.teacherFailures(), 0);
    const QString file = damaged();
    // Five learner failures in a row, one more than the teacher threshold, still show nothing.
    for (int i = 0; i < 5; ++i) m_sound.playLearner(file, 0, true, -1);
    EXPECT_EQ(m_sound.lastError(), "[" + file + "] Specified file doesn't have any audio stream.");
    EXPECT_TRUE(m_shown.empty());
    EXPECT_EQ(m_sound.learnerLength(), 0);
}

TEST_F(PlaybackFailureTest, AGoodFileWithoutAnyOutputSaysSo) {
    const std::vector<qint16> tone = makeTone(440, 5000, 4410);
    const QString file = m_home.filePath("test.wav");
    ASSERT_TRUE(writeLearnerWave(file, int(tone.size()), tone.data()));
    // Precondition: the test process has no sound server, so a good file fails only at the output.
    EXPECT_FALSE(audioOutputExists());
    m_sound.playLearner(file, 0, true, -1);  // returns: nothing to wait for
    EXPECT_EQ(m_sound.lastError(), "[" + file + "] Selected audio device not connected");
}

}  // namespace

}  // namespace varnolt
