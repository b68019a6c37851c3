// Every screen from the keyboard: each screen is shown, Tab walks its controls from the first to
// where the walk comes round again, and every control that takes the focus must have a name a
// screen reader can say (its own text, a label that names it, or an accessible name). The
// dialogs are walked the same way.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QDir>
#include <QFile>
#include <QSet>
#include <QTabWidget>
#include <QTest>

#include "ShellUiTestSupport.h"
#include "config/AppConfig.h"
#include "config/LanguageTexts.h"
#include "config/Skin.h"
#include "data/Database.h"
#include "data/Records.h"
#include "data/ThemeCatalogue.h"
#include "data/ContentRepository.h"
#include "data/UserRepository.h"
#include "screens/help/AboutDialog.h"
#include "screens/help/HelpScreens.h"
#include "screens/help/ProductsDialog.h"
#include "screens/help/QuickHelpViewer.h"
#include "screens/dictionary/DictionaryScreens.h"
#include "screens/games/GameScreens.h"
#include "screens/lessons/LessonScreens.h"
#include "screens/practice/PracticeScreens.h"
#include "screens/settings/SettingsDialog.h"
#include "screens/settings/SettingsScreens.h"
#include "screens/soundcheck/SoundCheckScreens.h"
#include "shell/AppContext.h"
#include "shell/LanguageDialog.h"
#include "shell/LogonScreen.h"
#include "shell/MainWindow.h"
#include "shell/UnitExerciseDialog.h"

namespace varnolt {
namespace {

// The control's name with its parent's, and its class: "imgHelp/inner (varnolt::PictureButton)".
QString describe(QWidget* widget) {
    // The parent's name is put first only when it has one, so inner controls of composite buttons
    // can be told apart in the report.
    QString name = widget->objectName();
    if (QWidget* parent = widget->parentWidget(); parent && !parent->objectName().isEmpty())
        name = parent->objectName() + QLatin1Char('/') + name;
    return QStringLiteral("%1 (%2)").arg(name, QString::fromLatin1(widget->metaObject()->className()));
}

// Walks the window's focus chain with Tab; the controls reached that have no spoken name.
QStringList walkWithTab(QWidget* window, QStringList* reached = nullptr) {
    // Tab moves focus only inside the active window, so the window is activated and the test waits
    // for it; otherwise the key clicks would reach nothing.
    window->activateWindow();
    QApplication::setActiveWindow(window);
    EXPECT_TRUE(QTest::qWaitForWindowActive(window));
    QApplication::processEvents();
    // When nothing in this window has focus yet, one Tab gives focus to the first control in the
    // chain. If focus is still missing, start stays null, the loop never runs and no control is
    // reported.
    QWidget* start = QApplication::focusWidget();
    if (!start || start->window() != window) {
        QTest::keyClick(window, Qt::Key_Tab);
        start = QApplication::focusWidget();
    }
    QStringList unnamed;
    QSet<QWidget*> seen;
    // The walk ends when focus comes back to a control already seen, which means the chain has
    // wrapped. It also ends when focus is lost, or after 300 steps if the focus never repeats.
    for (int step = 0; step < 300 && start; ++step) {
        QWidget* current = QApplication::focusWidget();
        if (!current || seen.contains(current)) break;
        seen.insert(current);
        if (reached) *reached << describe(current);
        // The name is the one the accessibility interface gives a screen reader. It is trimmed, so
        // a blank name counts as missing, and a control with no interface counts as unnamed.
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(current);
        const QString name = accessible ? accessible->text(QAccessible::Name).trimmed() : QString();
        if (name.isEmpty()) unnamed << describe(current);
        // The Tab goes to the focused control itself, and processing events lets the focus change
        // settle before the next read.
        QTest::keyClick(current, Qt::Key_Tab);
        QApplication::processEvents();
    }
    return unnamed;
}

class KeyboardWalkTest : public ShellUiTest {};

TEST_F(KeyboardWalkTest, EveryFocusableControlHasAName) {
    AppContext program({});
    program.presenter = &m_presenter;
    program.createAnalyser = false;
    ASSERT_TRUE(program.start());
    MainWindow* main = program.mainWindow();
    main->splashMs = 0;
    main->runUserManagement = [] {};
    // Every screen group is registered so each destination below can be shown; a destination whose
    // group is missing fails canShow and is skipped.
    for (auto* registrar : {registerPracticeScreens, registerLessonScreens, registerGameScreens,
                            registerDictionaryScreens, registerSoundCheckScreens,
                            registerSettingsScreens, registerHelpScreens})
        registrar(*main, program);
    // A saved learner gives the log-on list an entry, so the log-on below has someone to log on.
    User learner;
    learner.name = QStringLiteral("Eve");
    learner.logon = QStringLiteral("EVE");
    learner.email = QStringLiteral("eve@example.org");
    ASSERT_TRUE(program.users().saveUserLocal(0, learner));
    program.showMainWindow();
    main->resize(1100, 760);

    // The log-on screen first, then every destination a screen is registered for.
    QStringList unnamed;
    QStringList reached;
    auto walk = [&](const QString& screen, QWidget* window) {
        for (const QString& control : walkWithTab(window, &reached))
            unnamed << screen + QStringLiteral(": ") + control;
    };
    // The log-on screen is walked before anyone is logged on, while it is the screen the window
    // starts on.
    walk(QStringLiteral("fmeLogon"), main);
    auto* logon = qobject_cast<LogonScreen*>(main->frames().findFrame(QStringLiteral("fmeLogon")));
    ASSERT_NE(logon, nullptr);
    logon->fillLogonList();
    // The log-on has to go through before any destination is shown.
    ASSERT_TRUE(logon->imgLoginClick());
    // The first catalogue theme's id is handed to the theme destinations, or -1 when the catalogue
    // is empty.
    const int theme = program.catalogue().count() > 0 ? program.catalogue().at(0).id : -1;
    const std::vector<std::pair<Destination, int>> destinations = {
        {Destination::Main, -1},           {Destination::SoundWizard, -1},
        {Destination::Themes, -1},         {Destination::ThemeSentences, theme},
        {Destination::ThemeWords, theme},  {Destination::Assessment, -1},
        {Destination::SoundLessons, -32500}, {Destination::Progress, -1},
        {Destination::Dictionary, -1},
        {Destination::MinimalPairs, -13},  {Destination::ThemeVocabulary, theme},
        {Destination::ThemeListening, theme}, {Destination::ThemeRolePlay, theme},
    };
    for (const auto& [destination, id] : destinations) {
        // Destinations that canShow refuses are skipped rather than failing the test.
        if (!main->canShow(destination)) continue;
        ASSERT_TRUE(main->showDestination(destination, {id, {}}));
        // Each walk is labelled with the destination's frame name, so a failure names the screen
        // the unnamed control is on.
        walk(MainWindow::destinationInfo(destination).frame, main);
        const QString dir = qEnvironmentVariable("VARNOLT_SCREENSHOT_DIR");
        if (destination == Destination::SoundWizard && !dir.isEmpty())
            main->grab().save(dir + QStringLiteral("/main-window-sound-check.png"));
    }

    // Empty language texts make every dialog fall back to the default given at each text lookup.
    LanguageTexts texts;
    SettingsDialog settings(program.config(), texts, true, main);
    settings.show();
    // Each tab is made current before its walk, because controls on a hidden tab do not take
    // focus.
    for (int tab = 0; tab < settings.tabs()->count(); ++tab) {
        settings.tabs()->setCurrentIndex(tab);
        walk(QStringLiteral("frmApplicationSettings/") + settings.tabs()->tabText(tab), &settings);
    }
    settings.reject();
    QuickHelpViewer viewer(program.config(), texts, main);
    // The viewer gets the main help page, so the browser has content when it is walked.
    viewer.setPage(program.skin().skinString(QStringLiteral("HLP_MAIN"), QString()));
    viewer.show();
    walk(QStringLiteral("frmHelpViewer"), &viewer);
    viewer.accept();
    AboutDialog about(program.config(), program.skin(), main);
    about.show();
    walk(QStringLiteral("frmAbout"), &about);
    about.accept();
    LanguageDialog languages(program.style(), program.config(), main);
    languages.show();
    walk(QStringLiteral("frmChooseLng"), &languages);
    languages.reject();
    ProductsDialog products(program.skin(), main);
    products.show();
    walk(QStringLiteral("frmAboutProducts"), &products);
    products.accept();

    // Every unnamed control from every walk is listed in the failure message, one per line,
    // prefixed by its screen.
    EXPECT_TRUE(unnamed.isEmpty()) << unnamed.join(QLatin1Char('\n')).toStdString();
    // The walk reached the screens' own controls, not only the window's frame.
    EXPECT_TRUE(reached.filter(QStringLiteral("imgNext")).size() == 1)
        << reached.join(QLatin1Char('\n')).toStdString();
    // The filters match substrings of the reached descriptions. Requiring names from the later
    // screens and dialogs makes a walk that stopped at the window frame fail.
    EXPECT_FALSE(reached.filter(QStringLiteral("EdMaxProfiles")).isEmpty());
    EXPECT_FALSE(reached.filter(QStringLiteral("imgLanguage")).isEmpty());
    EXPECT_FALSE(reached.filter(QStringLiteral("btnLngENGLISH")).isEmpty());
}

// The units edition's own controls: the home list of units under its four level tabs, the theme
// chooser's units under the window's level tabs, and the "Select Exercise" dialog.
TEST_F(KeyboardWalkTest, TheUnitsEditionsControlsHaveNames) {
    // The installed configuration is copied into the test home with an APPLICATIONTYPE line put
    // before it. The check below then requires that this starts the program in units mode.
    const QString share = QStringLiteral(VARNOLT_SHARE_DIR "/");
    QDir().mkpath(homePath() + QStringLiteral("/config"));
    QFile installed(share + QStringLiteral("varnolt.cfg"));
    ASSERT_TRUE(installed.open(QIODevice::ReadOnly));
    QFile config(homePath() + QStringLiteral("/config/varnolt.cfg"));
    ASSERT_TRUE(config.open(QIODevice::WriteOnly));
    config.write("APPLICATIONTYPE=PELLUCANINDIA\n" + installed.readAll());
    config.close();

    AppContext program({});
    program.presenter = &m_presenter;
    program.createAnalyser = false;
    ASSERT_TRUE(program.start());
    ASSERT_TRUE(program.session().unitsMode);
    MainWindow* main = program.mainWindow();
    main->splashMs = 0;
    main->runUserManagement = [] {};
    registerPracticeScreens(*main, program);
    const int us = program.content().findAccentId(QStringLiteral("US"));
    Database& db = program.database();
    // The program needs a level-1 unit for the US accent, with every level-1 theme attached to it.
    // Without it, the home list and the theme chooser would have no unit to show.
    const int unit = int(db.insertReturningId(
        "INSERT INTO UNITS (UNIT_LEVEL, UNIT_ACC_ID, UNIT_NAME) VALUES (1, ?, 'Unit 1')", {us},
        "UNIT_ID"));
    ASSERT_TRUE(db.command("UPDATE THEMES SET THM_UNIT_ID = ? WHERE THM_LEVEL = 1", {unit}));
    User learner;
    learner.name = QStringLiteral("Una");
    learner.logon = QStringLiteral("UNA");
    learner.email = QStringLiteral("una@example.org");
    // The learner's accent matches the unit's UNIT_ACC_ID.
    learner.accentId = us;
    ASSERT_TRUE(program.users().saveUserLocal(0, learner));
    program.showMainWindow();
    main->resize(1100, 760);
    // Logging on waits until the window's tmrReg timer is no longer running.
    ASSERT_TRUE(waitFor([&] { return !main->tmrReg.isActive(); }));
    auto* logon = qobject_cast<LogonScreen*>(main->frames().findFrame(QStringLiteral("fmeLogon")));
    ASSERT_NE(logon, nullptr);
    logon->fillLogonList();
    ASSERT_TRUE(logon->imgLoginClick());

    QStringList unnamed;
    QStringList reached;
    auto walk = [&](const QString& screen, QWidget* window) {
        for (const QString& control : walkWithTab(window, &reached))
            unnamed << screen + QStringLiteral(": ") + control;
    };
    ASSERT_TRUE(main->showDestination(Destination::Main));
    walk(QStringLiteral("fmeMain"), main);
    ASSERT_TRUE(main->showDestination(Destination::Themes, {-1, {}}));
    walk(QStringLiteral("fmeThemes"), main);
    // The dialog is built with one exercise row from the first catalogue theme, which assumes the
    // catalogue is not empty.
    UnitExerciseDialog exercises(program.style(), QStringLiteral("Unit 1"),
                                 {{program.catalogue().at(0).id, QStringLiteral("Greetings"), 0, 0}},
                                 main);
    exercises.show();
    walk(QStringLiteral("frmSelectUnitTheme"), &exercises);
    exercises.reject();

    EXPECT_TRUE(unnamed.isEmpty()) << unnamed.join(QLatin1Char('\n')).toStdString();
    // Each listed name must appear in some reached description; a failure prints the missing name
    // and everything the walks reached.
    for (const char* control : {"fmeThreeTabs", "fmeItemListItems", "fmeFourTabs1",
                                "fmeItemListThemes", "fmeItemListExercises", "btnOK", "btnCancel"})
        EXPECT_FALSE(reached.filter(QLatin1String(control)).isEmpty())
            << control << "\n" << reached.join(QLatin1Char('\n')).toStdString();
}

}  // namespace
}  // namespace varnolt
