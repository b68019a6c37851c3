// The settings dialog's sound page through the test sound server's virtual microphone: the meter
// shows the room's level and stops by itself after ten seconds, leaving the bar at 0.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>

#include "audio/tests/AudioTestSupport.h"
#include "config/AppConfig.h"
#include "config/LanguageTexts.h"
#include "screens/settings/SoundLevelTab.h"
#include "screens/soundcheck/tests/VirtualMicrophone.h"

namespace varnolt {
namespace {

TEST(SoundMeter, ShowsTheRoomAndStopsAfterTenSeconds) {
    const QString missing = testSoundServerMissing();
    if (!missing.isEmpty()) {
        if (qEnvironmentVariable("CI") == QLatin1String("true")) FAIL() << missing.toStdString();
        GTEST_SKIP() << missing.toStdString();
    }
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    qputenv("VARNOLT_HOME", home.path().toUtf8());
    // A loud room, so that the bar has something to show: about 57 on the page's scale.
    const std::vector<qint16> room = roomNoise(44100 * 15, -36.0);
    VirtualMicrophone microphone;
    ASSERT_TRUE(microphone.startRoom(home.filePath(QStringLiteral("room.wav")), room));

    AppConfig config;
    config.readConfiguration();
    LanguageTexts texts;
    SoundLevelTab tab(config, texts);
    tab.show();
    auto* bar = tab.findChild<QProgressBar*>(QStringLiteral("pbar"));
    auto* record = tab.findChild<QPushButton*>(QStringLiteral("imgRecord"));
    ASSERT_TRUE(bar && record);
    QElapsedTimer clock;
    record->click();
    clock.start();
    ASSERT_TRUE(tab.isMetering());
    EXPECT_FALSE(record->isEnabled());
    ASSERT_TRUE(pumpUntil([&] { return bar->value() > 0; }, 5000));
    EXPECT_TRUE(pumpUntil([&] { return !tab.isMetering(); }, 15000));
    const qint64 ran = clock.elapsed();
    EXPECT_GE(ran, SoundLevelTab::kMeterMs - 50);
    EXPECT_EQ(bar->value(), 0);
    EXPECT_TRUE(record->isEnabled());
    EXPECT_NEAR(tab.highestLevel(), largestLevel(room) / 2, 3);
    microphone.stop();
    qunsetenv("VARNOLT_HOME");
}

}  // namespace
}  // namespace varnolt
