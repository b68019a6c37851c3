// The top bar's language button in the program: the display-language chooser in the standard
// edition (a choice is saved and the next start speaks it; Escape or a failed save changes
// nothing), the products box in the units edition.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QTest>

#include "ShellUiTestSupport.h"
#include "config/AppConfig.h"
#include "screens/help/HelpScreens.h"
#include "screens/help/ProductsDialog.h"
#include "shell/AppContext.h"
#include "shell/LanguageDialog.h"
#include "shell/MainWindow.h"
#include "shell/TopBar.h"
#include "widgets/SkinButton.h"

namespace varnolt {
namespace {

void writeUtf16(const QString& path, const QString& text) {
    QFile out(path);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    QByteArray bytes("\xFF\xFE", 2);
    for (const QChar c : text) {
        bytes.append(char(c.unicode() & 0xFF));
        bytes.append(char(c.unicode() >> 8));
    }
    out.write(bytes);
}

class LanguageButtonTest : public ShellUiTest {
  protected:
    // A program folder like the installed one with Spanish texts added. The database is a copy,
    // so the start-up treats it as the installed one and works on its own copy in the home.
    void SetUp() override {
        ShellUiTest::SetUp();
        const QString share = QStringLiteral(VARNOLT_SHARE_DIR "/");
        m_folder = homePath() + QStringLiteral("/program/");
        QDir().mkpath(m_folder + QStringLiteral("Data"));
        for (const QString& name : {"varnolt.cfg", "varnolt.ski", "varnolt.wiz", "ENGLISH"})
            ASSERT_TRUE(QFile::link(share + name, m_folder + name));
        for (const QFileInfo& entry : QDir(share + QStringLiteral("Data"))
                                          .entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot))
            ASSERT_TRUE(QFile::link(entry.filePath(), m_folder + "Data/" + entry.fileName()));
        ASSERT_TRUE(QFile::copy(share + "Data/varnolt.db", m_folder + "Data/varnolt.db"));
        QDir().mkpath(m_folder + QStringLiteral("SPANISH"));
        writeUtf16(m_folder + QStringLiteral("SPANISH/varnolt.lng"),
                   QStringLiteral("HOME=Inicio\r\nLNG_SPANISH=Español\r\n"));
    }

    std::unique_ptr<AppContext> startProgram() {
        auto program = std::make_unique<AppContext>(QStringList{});
        program->programFolder = m_folder;
        program->presenter = &m_presenter;
        program->createAnalyser = false;
        EXPECT_TRUE(program->start());
        if (!program->mainWindow()) return program;
        MainWindow* main = program->mainWindow();
        main->splashMs = 0;
        main->runUserManagement = [] {};
        main->restartProgram = [this] { ++m_restarts; };
        registerHelpScreens(*main, *program);
        program->showMainWindow();
        return program;
    }

    // Clicks the language button and hands the dialog that opens to act (which must close it).
    template <class T>
    bool clickWithDialog(MainWindow* main, std::function<void(T*)> act) {
        bool opened = false;
        whenModal<T>([&](T* dialog) {
            opened = true;
            act(dialog);
        });
        main->topBar->imgLanguage->click();
        return opened;
    }

    // The installed default configuration with lines put first, where they win over the
    // default's own (the first line of a key counts).
    void writeConfig(const QByteArray& lines) {
        const QString config = homePath() + QStringLiteral("/config/varnolt.cfg");
        QDir().mkpath(QFileInfo(config).path());
        QFile in(m_folder + QStringLiteral("varnolt.cfg"));
        ASSERT_TRUE(in.open(QIODevice::ReadOnly));
        QFile out(config);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(lines + in.readAll());
    }

    QString savedLanguage() const {
        AppConfig reread(m_folder);
        reread.readConfiguration();
        return reread.languageCh;
    }

    QString m_folder;
    int m_restarts = 0;
};

TEST_F(LanguageButtonTest, ChoosesTheDisplayLanguageTheNextStartUses) {
    {
        std::unique_ptr<AppContext> program = startProgram();
        ASSERT_NE(program->mainWindow(), nullptr);
        MainWindow* main = program->mainWindow();
        SkinButton* button = main->topBar->imgLanguage;
        EXPECT_TRUE(button->isVisible());
        EXPECT_EQ(button->accessibleName(), QStringLiteral("Display language"));
        // As the window fills the screen (a window manager would maximise it).
        main->resize(main->screen()->availableSize().expandedTo(main->minimumSize()));
        screenshot(main, QStringLiteral("main-window-language-button"));

        // Escape: nothing chosen, nothing saved, no new start. Only installed languages can be
        // chosen, and the one in use is marked.
        ASSERT_TRUE(clickWithDialog<LanguageDialog>(main, [](LanguageDialog* chooser) {
            EXPECT_TRUE(chooser->buttonOf("ENGLISH")->isChecked());
            EXPECT_TRUE(chooser->buttonOf("SPANISH")->isEnabled());
            EXPECT_FALSE(chooser->buttonOf("SPANISH")->isChecked());
            EXPECT_FALSE(chooser->buttonOf("GERMAN")->isEnabled());
            EXPECT_EQ(chooser->buttonOf("ARABIC")->accessibleDescription(),
                      QStringLiteral("Not installed"));
            screenshot(chooser, QStringLiteral("language-chooser"));
            QTest::keyClick(chooser, Qt::Key_Escape);
        }));
        EXPECT_EQ(m_restarts, 0);
        EXPECT_EQ(program->config().languageCh, QStringLiteral("ENGLISH"));

        // A choice that cannot be written: the learner is told, and the program stays as it is.
        program->config().failNextWriteForTesting();
        ASSERT_TRUE(clickWithDialog<LanguageDialog>(main, [](LanguageDialog* chooser) {
            chooser->buttonOf("SPANISH")->click();
        }));
        EXPECT_EQ(m_restarts, 0);
        EXPECT_EQ(program->config().languageCh, QStringLiteral("ENGLISH"));
        EXPECT_EQ(savedLanguage(), QStringLiteral("ENGLISH"));
        ASSERT_FALSE(m_messages.isEmpty());
        EXPECT_EQ(m_messages.last().kind, MessageKind::Warning);

        // From the keyboard: the focus starts on the language in use; Tab to Spanish, Space.
        ASSERT_TRUE(clickWithDialog<LanguageDialog>(main, [](LanguageDialog* chooser) {
            chooser->activateWindow();
            EXPECT_TRUE(QTest::qWaitForWindowActive(chooser));
            EXPECT_EQ(QApplication::focusWidget(), chooser->buttonOf("ENGLISH"));
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            EXPECT_EQ(QApplication::focusWidget(), chooser->buttonOf("SPANISH"));
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        }));
        EXPECT_EQ(m_restarts, 1);
        EXPECT_EQ(savedLanguage(), QStringLiteral("SPANISH"));
    }
    // The next start reads the Spanish texts.
    std::unique_ptr<AppContext> again = startProgram();
    ASSERT_NE(again->mainWindow(), nullptr);
    auto* homeTab = again->mainWindow()->findChild<QWidget*>(QStringLiteral("imgTab1"));
    ASSERT_NE(homeTab, nullptr);
    EXPECT_EQ(homeTab->accessibleName(), QStringLiteral("Inicio"));
    ASSERT_TRUE(clickWithDialog<LanguageDialog>(again->mainWindow(), [](LanguageDialog* chooser) {
        EXPECT_TRUE(chooser->buttonOf("SPANISH")->isChecked());
        EXPECT_EQ(chooser->buttonOf("SPANISH")->text(), QStringLiteral("Español"));
        chooser->buttonOf("SPANISH")->click();  // the language in use: nothing to do
    }));
    EXPECT_EQ(m_restarts, 1);
}

// A configuration that names no display language: the chooser asks at start, and its answer is
// used and saved; closed without an answer, the program starts in English.
TEST_F(LanguageButtonTest, AFirstStartWithoutALanguageAsksForOne) {
    for (const char* answer : {"SPANISH", ""}) {
        SCOPED_TRACE(answer);
        QFile::remove(homePath() + QStringLiteral("/config/varnolt.cfg"));
        writeConfig("LANGUAGECH=NONE\n");
        bool asked = false;
        whenModal<LanguageDialog>([&](LanguageDialog* chooser) {
            asked = true;
            if (*answer)
                chooser->buttonOf(QLatin1String(answer))->click();
            else
                chooser->reject();
        });
        std::unique_ptr<AppContext> program = startProgram();
        ASSERT_NE(program->mainWindow(), nullptr);
        EXPECT_TRUE(asked);
        const QString expected = *answer ? QLatin1String(answer) : QStringLiteral("ENGLISH");
        EXPECT_EQ(program->config().languageCh, expected);
        EXPECT_EQ(savedLanguage(), expected);
        auto* homeTab = program->mainWindow()->findChild<QWidget*>(QStringLiteral("imgTab1"));
        ASSERT_NE(homeTab, nullptr);
        EXPECT_EQ(homeTab->accessibleName(),
                  *answer ? QStringLiteral("Inicio") : QStringLiteral("Home"));
    }
}

TEST_F(LanguageButtonTest, TheUnitsEditionShowsTheProducts) {
    // The edition is read from the configuration at start.
    writeConfig("APPLICATIONTYPE=PELLUCANINDIA\n");
    std::unique_ptr<AppContext> program = startProgram();
    ASSERT_NE(program->mainWindow(), nullptr);
    ASSERT_EQ(program->config().edition, Edition::PellucanIndia);
    MainWindow* main = program->mainWindow();
    EXPECT_EQ(main->topBar->imgLanguage->accessibleName(), QStringLiteral("Our products"));

    QSize shown;
    ASSERT_TRUE(clickWithDialog<ProductsDialog>(main, [&](ProductsDialog* products) {
        shown = products->sizeHint();
        screenshot(products, QStringLiteral("products-box"));
        QTest::keyClick(products, Qt::Key_Escape);
    }));
    // The box fits on the screen it opens on (1024 x 600 and smaller screens shrink it).
    const QSize screen = main->screen()->availableSize();
    EXPECT_LE(shown.width(), screen.width());
    EXPECT_LE(shown.height(), screen.height());
    EXPECT_EQ(m_restarts, 0);
    EXPECT_EQ(savedLanguage(), QStringLiteral("ENGLISH"));
}

}  // namespace
}  // namespace varnolt
