// The help character's words are heard: with a speech engine installed, a SPEAK command plays
// through the system's output (the test sound server's null sink), recorded back from its
// virtual microphone, while the window's event loop runs on.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTextToSpeech>

#include "audio/AudioCapture.h"
#include "audio/InputDeviceChoice.h"
#include "audio/LevelMeter.h"
#include "audio/tests/AudioTestSupport.h"
#include "screens/help/HelpCharacter.h"

namespace varnolt {
namespace {

TEST(HelpSpeech, TheCharacterSpeaksThroughTheSoundOutput) {
    QString missing = testSoundServerMissing();
    if (missing.isEmpty() && QTextToSpeech::availableEngines().isEmpty())
        missing = QStringLiteral("no speech engine (Debian package qt6-speech-flite-plugin)");
    if (!missing.isEmpty()) {
        if (qEnvironmentVariable("CI") == QLatin1String("true")) FAIL() << missing.toStdString();
        GTEST_SKIP() << missing.toStdString();
    }
    double loudest = LevelMeter::kSilenceDbfs;
    LevelMeter meter;
    std::unique_ptr<AudioCapture> capture = captureFromInput(QByteArray("vmic"));
    capture->onBufferFilled = [&](const qint16* samples, int& byteCount) {
        for (const LevelReading& frame : meter.add(samples, byteCount / 2))
            loudest = std::max(loudest, frame.dbfs);
        return true;
    };
    ASSERT_TRUE(capture->start()) << capture->errorMessage.toStdString();
    // Before anything is said, the microphone hears the sink's silence.
    pumpUntil([] { return false; }, 600);
    EXPECT_LT(loudest, -60.0);

    QWidget window;
    window.setGeometry(0, 0, 900, 700);
    window.show();
    HelpCharacter character(&window);
    HelpCommand show;
    show.kind = HelpCommand::Kind::Show;
    show.show = true;
    HelpCommand speak;
    speak.kind = HelpCommand::Kind::Speak;
    speak.text = QStringLiteral("Hello, let us practise the sound of the letter r.");
    character.enqueue({show, speak});
    EXPECT_TRUE(pumpUntil([&] { return loudest > -40.0; }, 10000)) << "loudest " << loudest;
    EXPECT_TRUE(pumpUntil([&] { return !character.busy(); }, 15000));
    capture->stopAtOnce();
    pumpUntil([] { return false; }, 200);
}

}  // namespace
}  // namespace varnolt
