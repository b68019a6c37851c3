// How the sound form reports playback it cannot do. These run without any audio output.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "AudioTestSupport.h"
#include "audio/SampleFiles.h"
#include "audio/TfrmSound.h"
#include "shell/DUtilitiesDatamodule.h"

namespace {

class PlaybackFailureTest : public ::testing::Test {
  protected:
    void SetUp() override {
        qputenv("VARNOLT_HOME", home.path().toUtf8());
        utilities = std::make_unique<TdtmUtilities>(home.path());
        TdtmUtilities::SetMessagePresenter(
            [this](TMessageKind kind, const QString&, const QString& text) {
                shown.push_back({kind, text});
            });
    }
    void TearDown() override {
        TdtmUtilities::SetMessagePresenter(nullptr);
        utilities.reset();
    }
    QString Damaged() {
        const QString path = home.filePath("teacher.mp3");
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(4000, '\x33'));
        return path;
    }

    QTemporaryDir home;
    std::unique_ptr<TdtmUtilities> utilities;
    std::vector<std::pair<TMessageKind, QString>> shown;
    TfrmSound sound;
};

TEST_F(PlaybackFailureTest, EveryFourthTeacherFailureInARowIsShown) {
    const QString file = Damaged();
    const QString message = "[" + file + "] Specified file doesn't have any audio stream.";
    for (int attempt = 1; attempt <= 8; ++attempt) {
        SCOPED_TRACE(attempt);
        sound.PlayTeacher(file, 0, false, -1);
        EXPECT_EQ(sound.LastError(), message);
        EXPECT_EQ(shown.size(), size_t(attempt / 4));
    }
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].first, TMessageKind::Error);
    EXPECT_EQ(shown[0].second, message);
    EXPECT_EQ(sound.TeacherLength(), 0);
    EXPECT_EQ(sound.TeacherPosition(), 0);
}

TEST_F(PlaybackFailureTest, MissingFilesAndStudentFailuresAreNeverShown) {
    for (int i = 0; i < 5; ++i) sound.PlayTeacher(home.filePath("absent.wav"), 0, false, -1);
    EXPECT_EQ(sound.LastError(), "[" + home.filePath("absent.wav") + "] File not found.");
    EXPECT_EQ(sound.TeacherFailures(), 0);
    const QString file = Damaged();
    for (int i = 0; i < 5; ++i) sound.PlayStudent(file, 0, true, -1);
    EXPECT_EQ(sound.LastError(), "[" + file + "] Specified file doesn't have any audio stream.");
    EXPECT_TRUE(shown.empty());
    EXPECT_EQ(sound.StudentLength(), 0);
}

TEST_F(PlaybackFailureTest, AGoodFileWithoutAnyOutputSaysSo) {
    const std::vector<qint16> tone = Tone(440, 5000, 4410);
    const QString file = home.filePath("test.wav");
    ASSERT_TRUE(WriteStudentWave(file, int(tone.size()), tone.data()));
    EXPECT_FALSE(AudioOutputExists());
    sound.PlayStudent(file, 0, true, -1);  // returns: nothing to wait for
    EXPECT_EQ(sound.LastError(), "[" + file + "] Selected audio device not connected");
}

}  // namespace
