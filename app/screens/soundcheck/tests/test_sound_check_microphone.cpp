// The sound check through the real capture path: the room's noise and a voice are played into
// the test sound server's null sink and recorded from its virtual microphone.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QThread>

#include "audio/tests/AudioTestSupport.h"
#include "audio/InputDeviceChoice.h"
#include "config/AppConfig.h"
#include "config/LanguageTexts.h"
#include "screens/soundcheck/SoundCheckWizard.h"
#include "screens/soundcheck/tests/VirtualMicrophone.h"

namespace varnolt {
namespace {

constexpr double kRoomDbfs = -54.0;

void screenshot(QWidget* widget, const QString& name) {
    const QString dir = qEnvironmentVariable("VARNOLT_SCREENSHOT_DIR");
    if (dir.isEmpty()) return;
    QDir().mkpath(dir);
    QApplication::processEvents();
    widget->grab().save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
}

// The system's volumes and mutes of the microphone and the speakers, as the sound server reports
// them.
QString systemVolumes() {
    QString all;
    for (const QStringList& args :
         {QStringList{"get-source-volume", "vmic"}, QStringList{"get-source-mute", "vmic"},
          QStringList{"get-sink-volume", "vsink"}, QStringList{"get-sink-mute", "vsink"}}) {
        QProcess pactl;
        pactl.start(QStringLiteral("pactl"), args);
        if (!pactl.waitForFinished(5000) || pactl.exitCode() != 0) return QString();
        all += QString::fromUtf8(pactl.readAllStandardOutput());
    }
    return all;
}

class SoundCheckMicrophoneTest : public ::testing::Test {
  protected:
    void SetUp() override {
        const QString missing = testSoundServerMissing();
        if (!missing.isEmpty()) {
            if (qEnvironmentVariable("CI") == QLatin1String("true")) FAIL() << missing.toStdString();
            GTEST_SKIP() << missing.toStdString();
        }
        ASSERT_TRUE(m_home.isValid());
        qputenv("VARNOLT_HOME", m_home.path().toUtf8());
        m_room = roomNoise(44100 * 20, kRoomDbfs);
        ASSERT_TRUE(m_microphone.startRoom(m_home.filePath(QStringLiteral("room.wav")), m_room));
    }
    void TearDown() override {
        m_microphone.stop();
        qunsetenv("VARNOLT_HOME");
    }

    QTemporaryDir m_home;
    std::vector<qint16> m_room;
    VirtualMicrophone m_microphone;
};

// A quiet room and a normal voice pass and save the speaking level; a voice barely above the room
// fails, keeps the old level and shows the advice with the instructions button.
TEST_F(SoundCheckMicrophoneTest, ARoomAndAVoiceThroughTheMicrophone) {
    using O = SoundCheck::Outcome;
    struct Case {
        const char* name;
        int voiceOverRoom;  // the voice's loudest frame alone, in level units over the room's
        O outcome;
    };
    const std::vector<Case> cases = {
        {"normal voice", 35, O::Passed},
        // Alone it measures just above the room; with the room under it about 7 over.
        {"voice barely above the room", 2, O::TooQuiet},
    };
    const double roomLevel = meanLevel(m_room);
    const QString volumesBefore = systemVolumes();
    ASSERT_FALSE(volumesBefore.isEmpty());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            AppConfig config;
            config.readConfiguration();
            QDir().mkpath(config.configFolder);
            config.speakPoint = 25;
            ASSERT_TRUE(config.writeConfiguration());
        }
        AppConfig config;
        config.readConfiguration();
        LanguageTexts texts;
        // Sending progress is on: the result line goes to the progress server once.
        config.recordData = true;
        QStringList reported;
        SoundCheckWizard wizard(config, texts);
        wizard.reportResult = [&reported](const QString& line) { reported << line; };
        wizard.resize(720, 420);
        wizard.show();
        wizard.restart();
        if (c.outcome == O::Passed) screenshot(&wizard, QStringLiteral("wizard-1-introduction"));
        // The microphone is chosen from the system's inputs, and the choice is kept.
        auto* device = wizard.findChild<QComboBox*>(QStringLiteral("cboxInputDevice"));
        ASSERT_NE(device, nullptr);
        const int vmic = device->findData(QByteArray("vmic"));
        ASSERT_GE(vmic, 1) << "inputs: " << device->count();
        device->setCurrentIndex(vmic);
        emit device->activated(vmic);
        // The same configuration object answers with the new choice at once, and the file has it.
        EXPECT_EQ(chosenInputDevice(config), QByteArray("vmic"));
        {
            AppConfig stored;
            stored.readConfiguration();
            EXPECT_EQ(stored.configString(QStringLiteral("INPUT_DEVICE"), QString()),
                      QStringLiteral("vmic"));
        }
        auto* next = wizard.findChild<QPushButton*>(QStringLiteral("imgNext"));
        auto* record = wizard.findChild<QPushButton*>(QStringLiteral("imgRecord"));
        auto* instructions = wizard.findChild<QPushButton*>(QStringLiteral("btnIns"));
        ASSERT_TRUE(next && record && instructions);

        next->click();
        ASSERT_TRUE(pumpUntil([&] { return wizard.check().step() != SoundCheck::Step::Silence; }));
        ASSERT_EQ(wizard.check().step(), SoundCheck::Step::Speech)
            << wizard.instructionText().toStdString();
        // The room's level as the microphone heard it (the null sink passes it unchanged).
        EXPECT_NEAR(wizard.check().silenceLevel(), roomLevel, 4.0);
        EXPECT_TRUE(record->isVisible() && record->isEnabled());
        EXPECT_FALSE(next->isEnabled());

        const std::vector<qint16> voice =
            scaledToLevel(voiceShape(44100 * 4), int(roomLevel) + c.voiceOverRoom);
        ASSERT_TRUE(m_microphone.say(m_home.filePath(QStringLiteral("voice.wav")), voice));
        QThread::msleep(400);  // the player is running before the voice is measured
        record->click();
        if (c.outcome == O::Passed) {
            pumpUntil([] { return false; }, 700);
            screenshot(&wizard, QStringLiteral("wizard-2-speaking"));
        }
        ASSERT_TRUE(pumpUntil([&] { return wizard.check().step() == SoundCheck::Step::Finished; }));
        EXPECT_EQ(wizard.check().outcome(), c.outcome)
            << "room " << wizard.check().silenceLevel() << ", voice " << wizard.check().speechLevel();
        screenshot(&wizard, QStringLiteral("wizard-3-") +
                                (c.outcome == O::Passed ? QStringLiteral("passed")
                                                        : QStringLiteral("failed")));

        ASSERT_EQ(reported.size(), 1);
        EXPECT_TRUE(reported.front().startsWith(
            c.outcome == O::Passed ? QStringLiteral("Wizard result = True; silence = ")
                                   : QStringLiteral("Wizard result = False; silence = ")))
            << reported.front().toStdString();

        AppConfig reread;
        reread.readConfiguration();
        auto* result = wizard.findChild<QLabel*>(QStringLiteral("lblResult"));
        if (c.outcome == O::Passed) {
            EXPECT_EQ(reread.speakPoint, wizard.check().silenceLevel() + SoundCheck::kSpeechMargin);
            EXPECT_FALSE(instructions->isVisible());
            EXPECT_TRUE(wizard.instructionText().contains(QStringLiteral("speaking level has been saved")));
            EXPECT_TRUE(result->text().contains(QStringLiteral("Passed")));
        } else {
            EXPECT_EQ(reread.speakPoint, 25);
            EXPECT_TRUE(instructions->isVisible());
            EXPECT_TRUE(wizard.instructionText().contains(QStringLiteral("closer to your mouth")));
            EXPECT_TRUE(result->text().contains(QStringLiteral("Not passed")));
        }
        EXPECT_TRUE(next->isEnabled());
        // The next case's room must not hear this voice.
        EXPECT_TRUE(m_microphone.waitUntilSaid());
    }
    // Calibrating changed none of the system's volumes.
    EXPECT_EQ(systemVolumes(), volumesBefore);
}

}  // namespace
}  // namespace varnolt
