// Help offscreen: the character carrying out a topic (commands in order, without blocking, and
// stop-all), the agent's topics, and the quick-help viewer on every screen's page.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextBrowser>

#include "ShellUiTestSupport.h"
#include "config/AppConfig.h"
#include "config/LanguageTexts.h"
#include "config/Skin.h"
#include "screens/help/AboutDialog.h"
#include "screens/help/HelpAgent.h"
#include "screens/help/HelpCharacter.h"
#include "screens/help/HelpScreens.h"
#include "screens/help/QuickHelpViewer.h"
#include "shell/AppContext.h"
#include "shell/MainWindow.h"
#include "shell/TopBar.h"
#include "widgets/SkinButton.h"

namespace varnolt {
namespace {

class HelpTest : public ShellUiTest {
  protected:
    QString writeScript(const QString& text) {
        const QString file = homePath() + QStringLiteral("/help.wiz");
        QFile out(file);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(text.toUtf8());
        return file;
    }
};

void saveShot(QWidget* widget, const QString& name) {
    const QString dir = qEnvironmentVariable("VARNOLT_SCREENSHOT_DIR");
    if (dir.isEmpty() || !widget) return;
    QDir().mkpath(dir);
    QApplication::processEvents();
    widget->grab().save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
}

// A topic runs command after command in its order while the event loop goes on; stop-all ends it
// at once, and nothing of it starts afterwards.
TEST_F(HelpTest, TheCharacterRunsATopicInOrderAndStopsAll) {
    QWidget window;
    window.setGeometry(0, 0, 900, 700);
    window.show();
    HelpAgent agent(&window);
    agent.speechEnabled = false;
    agent.setScriptFile(writeScript(QStringLiteral(
        "[MAIN]\nMOVETO=50,50\nSHOW=TRUE\nACTION=WAVE\nSPEAK=Hello there\nMOVEFROMBOTTOM=10,30\n"
        "SPEAK=Second\n---\n[OTHER]\nSPEAK=Other\n")));
    agent.goToTopic(QStringLiteral("MAIN"));
    EXPECT_FALSE(agent.playTopic());  // not active: nothing runs
    agent.setActive(true);
    HelpCharacter* character = agent.character();
    ASSERT_NE(character, nullptr);
    character->msPerCharacter = 1;
    character->minimumSpeakMs = 100;
    character->gestureMs = 100;
    character->pixelsPerSecond = 20000;
    QStringList started;
    QObject::connect(character, &HelpCharacter::commandStarted,
                     [&](const HelpCommand& c) { started << c.toLine(); });

    ASSERT_TRUE(agent.playTopic());
    // Handed over, not carried out inside the call: the window's event loop is never held.
    EXPECT_EQ(started, QStringList{QStringLiteral("MOVETO=50,50")});
    EXPECT_EQ(character->queuedCount(), 5);
    ASSERT_TRUE(waitFor([&] { return !character->busy(); }, 10000));
    EXPECT_EQ(started, (QStringList{"MOVETO=50,50", "SHOW=TRUE", "ACTION=WAVE", "SPEAK=Hello there",
                                    "MOVEFROMBOTTOM=10,30", "SPEAK=Second"}));
    EXPECT_TRUE(character->isVisible());
    EXPECT_EQ(character->balloonText(), QStringLiteral("Second"));
    // The last move put the parrot 10 % from the left and 30 % up from the bottom.
    const QRect frame = window.frameGeometry();
    EXPECT_EQ(character->characterPosition(),
              QPoint(frame.left() + frame.width() / 10, frame.bottom() - frame.height() * 30 / 100));

    // Stop-all in the middle of a topic.
    started.clear();
    character->minimumSpeakMs = 5000;
    ASSERT_TRUE(agent.playTopic());
    ASSERT_TRUE(waitFor([&] { return started.size() == 4; }));  // speaking "Hello there"
    EXPECT_EQ(character->balloonText(), QStringLiteral("Hello there"));
    character->stopAll();
    EXPECT_FALSE(character->busy());
    EXPECT_EQ(character->queuedCount(), 0);
    EXPECT_TRUE(character->balloonText().isEmpty());
    waitFor([] { return false; }, 300);
    EXPECT_EQ(started.size(), 4);

    // Another screen: the character hides at once and plays that screen's topic.
    agent.goToTopic(QStringLiteral("OTHER"));
    EXPECT_FALSE(character->isVisible());
    ASSERT_TRUE(agent.playTopic());
    EXPECT_EQ(started.last(), QStringLiteral("SPEAK=Other"));
    agent.setActive(false);
    EXPECT_FALSE(character->isVisible());
    EXPECT_FALSE(agent.playTopic());
}

// The character as the program shows it, for a look: the home topic's first words in its balloon.
TEST_F(HelpTest, TheCharacterWithItsBalloon) {
    QWidget window;
    window.setGeometry(0, 0, 1000, 650);
    window.show();
    HelpAgent agent(&window);
    agent.speechEnabled = false;
    agent.setScriptFile(QStringLiteral(VARNOLT_SHARE_DIR "/varnolt.wiz"));
    ASSERT_TRUE(agent.scriptExists());
    agent.setActive(true);
    agent.goToTopic(QStringLiteral("MAIN"));
    ASSERT_TRUE(agent.playTopic());
    HelpCharacter* character = agent.character();
    ASSERT_TRUE(waitFor([&] { return !character->balloonText().isEmpty(); }, 10000));
    EXPECT_TRUE(character->testAttribute(Qt::WA_TranslucentBackground));
    EXPECT_TRUE(character->windowFlags() & Qt::FramelessWindowHint);
    waitFor([] { return false; }, 400);
    saveShot(character, QStringLiteral("help-character"));
    // The same over a plain background, as it looks over the window.
    QImage shot(character->size(), QImage::Format_ARGB32_Premultiplied);
    shot.fill(QColor(236, 241, 247));
    character->render(&shot, QPoint(), QRegion(), QWidget::DrawChildren);
    const QString dir = qEnvironmentVariable("VARNOLT_SCREENSHOT_DIR");
    if (!dir.isEmpty()) shot.save(dir + QStringLiteral("/help-character-over-window.png"));
    character->stopAll();
}

// Every screen's quick-help page exists, opens in the viewer with a title, and links only to
// pages that exist; the viewer's box writes AUTO_HELP at once.
TEST_F(HelpTest, TheViewerOnEveryScreensPage) {
    AppConfig config;
    config.readConfiguration();
    QDir().mkpath(config.configFolder);
    LanguageTexts texts;
    texts.load(config);
    Skin skin;
    skin.load(config.skinFile(), config.placeholders(), texts);
    QStringList keys = {QStringLiteral("HLP_USER_MANAGEMENT"), QStringLiteral("HLP_AUDIO_SETUP"),
                        QStringLiteral("HLP_SOUND_WIZARD"), QStringLiteral("HLP_SETTINGS")};
    for (int d = int(Destination::Logon); d <= int(Destination::DictionaryWord); ++d)
        keys << MainWindow::destinationInfo(Destination(d)).helpKey;
    keys.removeDuplicates();
    QuickHelpViewer viewer(config, texts);
    viewer.show();
    const QRegularExpression link(QStringLiteral("href=\"([^\"#:]+)\""));
    for (const QString& key : keys) {
        SCOPED_TRACE(key.toStdString());
        const QString page = skin.skinString(key, QString());
        ASSERT_FALSE(page.isEmpty());
        ASSERT_TRUE(viewer.setPage(page)) << page.toStdString();
        EXPECT_FALSE(viewer.pageTitle().isEmpty());
        EXPECT_GT(viewer.browser()->toPlainText().size(), 80);
        QFile file(page);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QString html = QString::fromUtf8(file.readAll());
        for (auto it = link.globalMatch(html); it.hasNext();) {
            const QString target = it.next().captured(1);
            EXPECT_TRUE(QFileInfo::exists(QFileInfo(page).dir().filePath(target)))
                << target.toStdString();
        }
        if (key == QLatin1String("HLP_SOUND_WIZARD")) saveShot(&viewer, QStringLiteral("quick-help"));
    }
    EXPECT_FALSE(viewer.setPage(config.programFolder + QStringLiteral("no-such-page.html")));

    auto* box = viewer.findChild<QCheckBox*>(QStringLiteral("cboxShow"));
    ASSERT_NE(box, nullptr);
    EXPECT_FALSE(box->isChecked());
    box->click();
    AppConfig reread;
    reread.readConfiguration();
    EXPECT_TRUE(reread.autoHelp);
}

// In the program: F1 opens the screen's page in the viewer while the character is off, plays the
// screen's topic while it is on; the help button switches it and writes WIZ_SHOW.
TEST_F(HelpTest, QuickHelpInTheProgram) {
    AppContext program({});
    program.presenter = &m_presenter;
    program.createAnalyser = false;
    ASSERT_TRUE(program.start());
    MainWindow* main = program.mainWindow();
    main->splashMs = 0;
    main->runUserManagement = [] {};
    registerHelpScreens(*main, program);
    auto* agent = main->findChild<HelpAgent*>();
    ASSERT_NE(agent, nullptr);
    agent->speechEnabled = false;
    EXPECT_FALSE(agent->isActive());  // WIZ_SHOW is not TRUE in a new configuration
    program.showMainWindow();
    EXPECT_EQ(agent->topic(), QStringLiteral("LOGIN"));

    QString shownTitle;
    whenModal<QuickHelpViewer>([&](QuickHelpViewer* viewer) {
        shownTitle = viewer->pageTitle();
        viewer->accept();
    });
    main->quickHelp();
    EXPECT_EQ(shownTitle, QStringLiteral("Logging on"));

    main->topBar->imgHelp->onClick();
    EXPECT_TRUE(agent->isActive());
    ASSERT_NE(agent->character(), nullptr);
    EXPECT_TRUE(agent->character()->busy());  // greeting at the log-on topic
    AppConfig reread;
    reread.readConfiguration();
    EXPECT_EQ(reread.wizShow.toUpper(), QStringLiteral("TRUE"));
    // The window with the character greeting over it, for a look.
    main->resize(1100, 720);
    HelpCharacter* character = agent->character();
    if (waitFor([&] { return !character->balloonText().isEmpty(); }, 10000)) {
        waitFor([] { return false; }, 300);
        QImage shot = main->grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
        QPainter painter(&shot);
        character->render(&painter, character->pos() - main->geometry().topLeft(), QRegion(),
                          QWidget::DrawChildren);
        painter.end();
        const QString dir = qEnvironmentVariable("VARNOLT_SCREENSHOT_DIR");
        if (!dir.isEmpty()) shot.save(dir + QStringLiteral("/help-character-on-the-log-on-screen.png"));
    }
    main->topBar->imgHelp->onClick();
    EXPECT_FALSE(agent->isActive());
    EXPECT_FALSE(agent->character()->isVisible());
    // Off again: quick help is the viewer once more, and with automatic help on it opens by
    // itself after a screen change.
    shownTitle.clear();
    whenModal<QuickHelpViewer>([&](QuickHelpViewer* viewer) {
        shownTitle = viewer->pageTitle();
        viewer->accept();
    });
    program.config().autoHelp = true;
    main->showLogon();
    EXPECT_TRUE(waitFor([&] { return !shownTitle.isEmpty(); }, 5000));
    EXPECT_EQ(shownTitle, QStringLiteral("Logging on"));
    program.config().autoHelp = false;

    QString aboutTitle;
    whenModal<AboutDialog>([&](AboutDialog* about) {
        aboutTitle = about->windowTitle();
        about->accept();
    });
    main->about();
    EXPECT_EQ(aboutTitle, QStringLiteral("About Varnolt"));
}

}  // namespace
}  // namespace varnolt
