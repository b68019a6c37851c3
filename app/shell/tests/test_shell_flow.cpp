// The program as a learner meets it, on a fresh VARNOLT_HOME: the first start makes the user
// database and asks for the first profile; he logs on, visits every section the build has, logs
// off and closes; the next start finds his profile. Screenshots of the log-on screen, the wizard
// and the home screen are saved along the way.
#include <QComboBox>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>

#include "ShellUiTestSupport.h"
#include "analysis/AnalysisClient.h"
#include "config/Session.h"
#include "data/Repositories.h"
#include "data/ThemeCatalogue.h"
#include "data/import/ContentImporter.h"
#include "data/import/ImportWorkFolder.h"
#include "shell/AppContext.h"
#include "shell/HomeScreen.h"
#include "shell/LogonScreen.h"
#include "shell/MainWindow.h"
#include "shell/NavigationState.h"
#include "shell/TopBar.h"
#include "shell/UserManagementWizard.h"
#include "widgets/ItemList.h"
#include "widgets/SkinButton.h"

namespace varnolt {

namespace {

using ShellFlowTest = ShellUiTest;

// A few themes and scores, so the home screen shows what a learner's would.
void addPractice(AppContext& program, int userId, int accentId) {
    const char* names[] = {"At the airport", "Ordering food", "Small talk", "Job interview"};
    int level = 1;
    for (const char* name : names) {
        Theme theme;
        theme.name = QLatin1String(name);
        theme.accentId = accentId;
        theme.level = level == 4 ? 1 : level;
        ++level;
        program.content().addTheme(theme);
    }
    program.progress().savePhonemeScore(userId, 2, 1, 48);
    program.progress().savePhonemeScore(userId, -12, 0, 71);
    program.catalogue().rebuildCatalogue(program.content());
}

TEST_F(ShellFlowTest, FirstStartProfileLogonSectionsLogoffAndRestart) {
    {
        AppContext program({});
        program.presenter = &m_presenter;
        ASSERT_TRUE(program.start());
        EXPECT_TRUE(QFileInfo::exists(homePath() + QStringLiteral("/data/varnolt.db")))
            << "the first start copies the seed database into the user data folder";
        MainWindow* main = program.mainWindow();
        main->splashMs = 0;

        bool wizardDone = false;
        whenModal<UserManagementWizard>([&](UserManagementWizard* wizard) {
            // First use: straight to the details, no way round the first profile.
            EXPECT_EQ(wizard->step(), 2);
            EXPECT_TRUE(wizard->imgCancel->isHidden());
            EXPECT_TRUE(wizard->imgPrevious->isHidden());
            UserDetailsPage* details = wizard->userDetailsPage;
            EXPECT_TRUE(details->edtPassword->isHidden());  // HOME asks no password
            details->edtName->setText(QStringLiteral("Anna Novak"));
            details->edtLogonName->setText(QStringLiteral("ANNA"));
            details->edtEMail->setText(QStringLiteral("anna@example.org"));
            details->cboxGender->setCurrentIndex(0);
            ShellUiTest::screenshot(wizard, QStringLiteral("user_wizard"));
            QTest::keyClick(details->edtEMail, Qt::Key_Return);  // Enter means Next
            wizardDone = true;
        });
        program.showMainWindow();
        // The size of a common laptop screen, for the screenshots.
        main->showNormal();
        main->resize(1280, 800);
        ASSERT_TRUE(waitFor([&] { return wizardDone && !QApplication::activeModalWidget(); }));

        auto* logon =
            qobject_cast<LogonScreen*>(main->frames().findFrame(QStringLiteral("fmeLogon")));
        ASSERT_NE(logon, nullptr);
        ASSERT_EQ(logon->identityForm->lboxNames->count(), 1);
        EXPECT_EQ(logon->identityForm->lboxNames->item(0)->text(), QStringLiteral("ANNA"));
        EXPECT_TRUE(main->visibleTabs().size() >= 1);
        main->tabClick(1);  // tabs do nothing while logged off
        EXPECT_TRUE(logon->isVisible());
        screenshot(main, QStringLiteral("logon"));

        // Enter on the chosen name logs on.
        logon->identityForm->lboxNames->setFocus();
        QTest::keyClick(logon->identityForm->lboxNames, Qt::Key_Return);
        const int anna = program.session().currentUserId;
        ASSERT_GE(anna, 0);
        EXPECT_EQ(program.content().primarySpeaker.male, 0);  // her teacher is a woman
        ASSERT_NE(program.analysisClient(), nullptr);
        EXPECT_NE(program.analysisClient()->modelState(), ModelState::NotLoaded)
            << "the log-on starts the model load";
        QWidget* home = main->frames().findFrame(QStringLiteral("fmeMain"));
        ASSERT_NE(home, nullptr);
        EXPECT_TRUE(home->isVisible());
        EXPECT_EQ(main->topBar->breadcrumbText(), QStringLiteral("Home"));

        addPractice(program, anna, program.session().currentAccentId);
        main->showMain();
        auto* homeScreen = static_cast<HomeScreen*>(home);
        EXPECT_FALSE(homeScreen->itemList->rows().isEmpty());
        EXPECT_FALSE(homeScreen->suggestedList->rows().isEmpty());
        screenshot(main, QStringLiteral("home"));

        for (int tag : main->visibleTabs()) {
            main->tabClick(tag);
            EXPECT_EQ(main->selectedTabTag(), tag);
            EXPECT_LE(main->frames().liveFrameNames().size(), 2);
        }
        main->logout();
        EXPECT_EQ(program.session().currentUserId, -1);
        EXPECT_TRUE(main->frames().findFrame(QStringLiteral("fmeLogon"))->isVisible());
        main->backClick();  // nothing while logged off
        EXPECT_TRUE(main->frames().findFrame(QStringLiteral("fmeLogon"))->isVisible());
        EXPECT_TRUE(main->close());
    }
    {
        AppContext program({});
        program.presenter = &m_presenter;
        program.createAnalyser = false;
        ASSERT_TRUE(program.start());
        MainWindow* main = program.mainWindow();
        main->splashMs = 0;
        bool wizardOpened = false;
        main->runUserManagement = [&] { wizardOpened = true; };
        program.showMainWindow();
        ASSERT_TRUE(waitFor([&] { return !main->tmrReg.isActive(); }));
        EXPECT_FALSE(wizardOpened) << "a profile exists: no first-use wizard";
        auto* logon =
            qobject_cast<LogonScreen*>(main->frames().findFrame(QStringLiteral("fmeLogon")));
        ASSERT_NE(logon, nullptr);
        ASSERT_EQ(logon->identityForm->lboxNames->count(), 1);
        EXPECT_EQ(logon->identityForm->lboxNames->item(0)->text(), QStringLiteral("ANNA"));
    }
}

TEST_F(ShellFlowTest, CloseWhileLoggedOnLogsOff) {
    AppContext program({});
    program.presenter = &m_presenter;
    program.createAnalyser = false;
    ASSERT_TRUE(program.start());
    MainWindow* main = program.mainWindow();
    main->splashMs = 0;
    main->runUserManagement = [] {};
    User user;
    user.name = QStringLiteral("Ben");
    user.logon = QStringLiteral("BEN");
    user.email = QStringLiteral("ben@example.org");
    user.male = 1;
    ASSERT_TRUE(program.users().saveUserLocal(0, user));
    program.showMainWindow();
    auto* logon = qobject_cast<LogonScreen*>(main->frames().findFrame(QStringLiteral("fmeLogon")));
    ASSERT_NE(logon, nullptr);
    logon->fillLogonList();
    ASSERT_TRUE(logon->imgLoginClick());
    ASSERT_TRUE(main->loggedOn());
    EXPECT_TRUE(main->close());
    EXPECT_EQ(program.session().currentUserId, -1);
}

// A pack import killed before it had decided anything leaves only its work folder beside the
// pack word folder; the next start of the program clears it away.
TEST_F(ShellFlowTest, StartClearsAwayAnImportThatWasCutOff) {
    const QString words = defaultPackWordsFolder();
    const QString work = importWorkFolderPrefix(words) + QStringLiteral("cutoff");
    ASSERT_TRUE(QDir().mkpath(work + QStringLiteral("/Torvin")));
    AppContext program({});
    program.presenter = &m_presenter;
    program.createAnalyser = false;
    ASSERT_TRUE(program.start());
    EXPECT_FALSE(QFileInfo::exists(work));
}

// Later screens plug in by registering a frame; until then their section stays out of the window.
TEST_F(ShellFlowTest, SectionsAppearWhenTheirScreenIsRegistered) {
    AppContext program({});
    program.presenter = &m_presenter;
    program.createAnalyser = false;
    ASSERT_TRUE(program.start());
    MainWindow* main = program.mainWindow();
    main->splashMs = 0;
    main->runUserManagement = [] {};
    EXPECT_EQ(main->visibleTabs(), QList<int>{1});
    EXPECT_FALSE(main->canShow(Destination::Progress));

    int shownWith = 0;
    main->frames().registerFrame({QStringLiteral("fmeProgress"),
                                  [](QWidget* parent) { return new QWidget(parent); },
                                  {},
                                  {}});
    main->setFrameCall(Destination::Progress,
                       [&](QWidget*, const DestinationArgs&) { ++shownWith; });
    main->updateSections();
    EXPECT_EQ(main->visibleTabs(), (QList<int>{1, 5}));

    program.showMainWindow();
    main->showProgress();  // logged off: the log-on screen instead
    EXPECT_EQ(shownWith, 0);
    EXPECT_TRUE(main->frames().findFrame(QStringLiteral("fmeLogon"))->isVisible());

    User user;
    user.name = QStringLiteral("Cleo");
    user.logon = QStringLiteral("CLEO");
    user.email = QStringLiteral("cleo@example.org");
    ASSERT_TRUE(program.users().saveUserLocal(0, user));
    auto* logon = qobject_cast<LogonScreen*>(main->frames().findFrame(QStringLiteral("fmeLogon")));
    logon->fillLogonList();
    ASSERT_TRUE(logon->imgLoginClick());
    main->tabClick(5);
    EXPECT_EQ(shownWith, 1);
    EXPECT_EQ(main->selectedTabTag(), 5);
    EXPECT_EQ(main->topBar->breadcrumbText(), QStringLiteral("Home > Progress"));
    main->backClick();  // no sub-page: back goes home
    EXPECT_TRUE(main->frames().findFrame(QStringLiteral("fmeMain"))->isVisible());

    main->resize(1000, 700);
    main->showMousePercent(QPoint(500, 350));
    EXPECT_EQ(main->windowTitle(), QStringLiteral("50 : 50"));
}

}  // namespace

}  // namespace varnolt
