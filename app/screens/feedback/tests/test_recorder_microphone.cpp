// The recorder on the real capture path of the test sound server (CTest fixture varnolt_pulse):
// it records from the microphone the sound check chose, and from the system's default input,
// with a line in the error log, when that microphone is gone.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMediaDevices>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <iostream>
#include <vector>

#include "AudioTestSupport.h"
#include "FeedbackFixture.h"
#include "audio/InputDeviceChoice.h"
#include "audio/LevelMeter.h"
#include "audio/SampleFiles.h"
#include "config/AppConfig.h"
#include "data/Logs.h"
#include "screens/feedback/VoiceRecorderWidget.h"

namespace varnolt {

namespace {

// Loads a module into the test sound server; its index, or -1.
int loadModule(const QStringList& args) {
    QProcess pactl;
    pactl.start(QStringLiteral("pactl"), QStringList{QStringLiteral("load-module")} + args);
    if (!pactl.waitForFinished(5000) || pactl.exitCode() != 0) return -1;
    bool ok = false;
    const int index = QString::fromUtf8(pactl.readAllStandardOutput()).trimmed().toInt(&ok);
    return ok ? index : -1;
}

void unloadModule(int index) {
    if (index >= 0) QProcess::execute(QStringLiteral("pactl"), {"unload-module", QString::number(index)});
}

// A second microphone beside the server's own: what is played into "vsink2" is what "vmic2"
// records, and nothing reaches the default "vmic".
class RecorderMicrophone : public ::testing::Test {
  protected:
    void SetUp() override {
        const QString missing = testSoundServerMissing();
        if (!missing.isEmpty()) {
            if (qEnvironmentVariable("CI") == QLatin1String("true")) FAIL() << missing.toStdString();
            GTEST_SKIP() << missing.toStdString();
        }
        ASSERT_TRUE(m_program.ok);
        m_sink = loadModule({"module-null-sink", "sink_name=vsink2", "rate=44100", "channels=1",
                             "channel_map=mono"});
        ASSERT_GE(m_sink, 0);
        m_source = loadModule({"module-remap-source", "master=vsink2.monitor",
                               "source_name=vmic2", "channels=1", "channel_map=mono"});
        ASSERT_GE(m_source, 0);
        // An idle null sink delivers late and in bursts; silence played into it keeps it running.
        m_keepBusy.start(QStringLiteral("pacat"),
                         {"--playback", "-d", "vsink2", "--latency-msec=20", "--format=s16le",
                          "--rate=44100", "--channels=1", "/dev/zero"});
        ASSERT_TRUE(m_keepBusy.waitForStarted(5000));
        ASSERT_TRUE(pumpUntil([] { return inputDevicePresent("vmic2"); }))
            << "the sound system does not list vmic2";
        QDir().mkpath(programLook().config.userDataFolder);
        QFile::remove(errorLogFileName());
    }
    void TearDown() override {
        m_voice.kill();
        m_voice.waitForFinished(5000);
        m_keepBusy.kill();
        m_keepBusy.waitForFinished(5000);
        unloadModule(m_source);
        unloadModule(m_sink);
        chooseInputDevice(programLook().config, QByteArray());
    }

    QString errorLog() const {
        QFile file(errorLogFileName());
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    feedbacktest::Program m_program;
    QTemporaryDir m_files;
    QProcess m_keepBusy;
    QProcess m_voice;
    int m_sink = -1;
    int m_source = -1;
};

TEST_F(RecorderMicrophone, RecordsFromTheChosenMicrophoneOrTheDefaultWhenItIsGone) {
    struct Case {
        const char* name;
        const char* chosen;  // INPUT_DEVICE in the configuration
        const char* sink;    // where the voice is played
        bool logged;         // the error log names the missing microphone
    } cases[] = {
        {"chosen microphone", "vmic2", "vsink2", false},
        {"chosen microphone gone", "usb-headset-unplugged", "vsink", true},
    };
    const std::vector<qint16> voice = makeTone(220, 12000, 44100);
    const QString voiceFile = m_files.filePath(QStringLiteral("voice.wav"));
    ASSERT_TRUE(writeLearnerWave(voiceFile, int(voice.size()), voice.data()));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(errorLogFileName());
        chooseInputDevice(programLook().config, c.chosen);
        VoiceRecorderWidget recorder(m_program.services());
        recorder.resize(800, 200);
        recorder.show();
        ThemeItem item;
        item.id = 5;
        item.name = QStringLiteral("Please sit sofa");
        item.fileName = m_files.filePath(QStringLiteral("missing1.wav"));
        recorder.showItem(item);  // listening practice: the recording is only written
        ASSERT_TRUE(recorder.logic().recordEnabled()) << recorder.recordReason().toStdString();
        recorder.imgHoverRecordClick();
        // The room first: 300 ms of it as the microphone delivers it.
        ASSERT_TRUE(pumpUntil([&] { return recorder.logic().levelCount() >= 40; }));
        const int heardBefore = recorder.logic().levelCount();
        m_voice.start(QStringLiteral("paplay"), {"-d", QString::fromLatin1(c.sink), voiceFile});
        ASSERT_TRUE(m_voice.waitForStarted(5000));
        std::cout << "[ recording ] " << heardBefore * 10 << " ms heard before the voice\n";
        ASSERT_TRUE(pumpUntil([&] { return !recorder.logic().recording(); }, 20000));
        m_voice.waitForFinished(5000);

        // The tone is in the recording: the input that was recorded is the one it was played to.
        std::vector<qint16> recorded;
        readLearnerWave(recorder.learnerFile(), true, recorded);
        ASSERT_FALSE(recorded.empty());
        double loudest = LevelMeter::kSilenceDbfs;
        for (const LevelReading& frame : LevelMeter::measure(recorded.data(), qint64(recorded.size())))
            loudest = std::max(loudest, frame.dbfs);
        EXPECT_GT(loudest, -15.0);
        EXPECT_EQ(recorder.logic().refusal(), RecordingProblem::None);
        EXPECT_EQ(errorLog().contains(QStringLiteral("The microphone chosen in the sound check "
                                                     "(usb-headset-unplugged) is not connected")),
                  c.logged)
            << errorLog().toStdString();
    }
}

}  // namespace

}  // namespace varnolt
