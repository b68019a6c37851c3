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
#include "audio/client/THalvikDLLUnit.h"
#include "data/DatabaseOperations.h"
#include "data/ThemeCatalogue.h"
#include "screens/components/CItemListFrame.h"
#include "shell/ui/ShellState.h"
#include "shell/ui/ShellWidgets.h"
#include "shell/ui/TVarnoltProgram.h"
#include "shell/ui/TfmeActionsCoolbar.h"
#include "shell/ui/TfmeLogon.h"
#include "shell/ui/TfmeMain.h"
#include "shell/ui/TfrmMain.h"
#include "shell/ui/TfrmUserManagement.h"

namespace {

using ShellFlowTest = ShellUiTest;

// A few themes and scores, so the home screen shows what a learner's would.
void addPractice(int userId, int accentId) {
    // Four themes with levels 1, 2, 3 and then 1 again, because the fourth one gets level 1 when
    // the counter reaches 4.
    const char* names[] = {"At the airport", "Ordering food", "Small talk", "Job interview"};
    int level = 1;
    for (const char* name : names) {
        TTheme theme;
        theme.Name = QLatin1String(name);
        theme.AccentId = accentId;
        theme.Level = level == 4 ? 1 : level;
        ++level;
        dtmOperations->AddTheme(theme);
    }
    dtmOperations->SavePhonemeScore(userId, 2, 1, 48);
    dtmOperations->SavePhonemeScore(userId, -12, 0, 71);
    // The catalogue is rebuilt after the additions, so the home screen's lists can find the new
    // themes.
    themeCatalogue->RebuildCatalogue(*dtmOperations);
}

// Two program lifetimes run in separate blocks, so the second start reuses the data folder that
// the first one filled.
TEST_F(ShellFlowTest, FirstStartProfileLogonSectionsLogoffAndRestart) {
    {
        TVarnoltProgram program({});
        ASSERT_TRUE(program.Start());
        EXPECT_TRUE(QFileInfo::exists(homePath() + QStringLiteral("/data/varnolt.db")))
            << "the first start copies the seed database into the user data folder";
        TfrmMain* main = program.MainForm();
        main->SplashMs = 0;

        bool wizardDone = false;
        // The handler is registered before the main window is shown, because the first-use wizard
        // opens as a modal dialog while the window appears and the handler must be ready to fill
        // it.
        WhenModal<TfrmUserManagement>([&](TfrmUserManagement* wizard) {
            // First use: straight to the details, no way round the first profile.
            EXPECT_EQ(wizard->Step(), 2);
            EXPECT_TRUE(wizard->imgCancel->isHidden());
            EXPECT_TRUE(wizard->imgPrevious->isHidden());
            TfmeUserDetails* details = wizard->fmeUserDetails;
            EXPECT_TRUE(details->edtPassword->isHidden());  // HOME asks no password
            details->edtName->setText(QStringLiteral("Anna Novak"));
            details->edtLogonName->setText(QStringLiteral("ANNA"));
            details->edtEMail->setText(QStringLiteral("anna@example.org"));
            details->cboxGender->setCurrentIndex(0);
            ShellUiTest::Screenshot(wizard, QStringLiteral("user_wizard"));
            // Return in a field reaches the wizard's keyPressEvent and acts as Next, which saves
            // the profile and ends the wizard.
            QTest::keyClick(details->edtEMail, Qt::Key_Return);  // Enter means Next
            wizardDone = true;
        });
        program.ShowMainWindow();
        // The size of a common laptop screen, for the screenshots.
        main->showNormal();
        main->resize(1280, 800);
        // Both conditions must hold: the handler ran, and no modal dialog is left open.
        ASSERT_TRUE(WaitFor([&] { return wizardDone && !QApplication::activeModalWidget(); }));

        auto* logon =
            qobject_cast<TfmeLogon*>(main->Frames().FindFrame(QStringLiteral("fmeLogon")));
        ASSERT_NE(logon, nullptr);
        // Exactly one name is listed: the profile that the wizard just made.
        ASSERT_EQ(logon->fmeUserLogin->lboxNames->count(), 1);
        EXPECT_EQ(logon->fmeUserLogin->lboxNames->item(0)->text(), QStringLiteral("ANNA"));
        EXPECT_TRUE(main->VisibleTabs().size() >= 1);
        main->TabClick(1);  // tabs do nothing while logged off
        EXPECT_TRUE(logon->isVisible());
        Screenshot(main, QStringLiteral("logon"));

        // Enter on the chosen name logs on.
        logon->fmeUserLogin->lboxNames->setFocus();
        // HOME asks for no password, so Enter on the listed name is the whole log-on.
        QTest::keyClick(logon->fmeUserLogin->lboxNames, Qt::Key_Return);
        const int anna = dtmUtilities->CurrentUserId;
        ASSERT_GE(anna, 0);
        // Gender index 0 became Male 0, and CompleteLogon picks a primary speaker of the same
        // gender.
        EXPECT_EQ(dtmOperations->PrimarySpeaker.Male, 0);  // her teacher is a woman
        ASSERT_NE(lumeriser, nullptr);
        EXPECT_NE(lumeriser->ModelState(), TModelState::NotLoaded)
            << "the log-on starts the model load";
        QWidget* home = main->Frames().FindFrame(QStringLiteral("fmeMain"));
        ASSERT_NE(home, nullptr);
        EXPECT_TRUE(home->isVisible());
        EXPECT_EQ(main->fmeCoolbar->BreadcrumbText(), QStringLiteral("Home"));

        // Practice is added after the log-on so it belongs to the current user and accent;
        // ShowMain then redraws the home screen with it.
        addPractice(anna, dtmUtilities->CurrentAccentId);
        main->ShowMain();
        auto* homeScreen = static_cast<TfmeMain*>(home);
        EXPECT_FALSE(homeScreen->fmeItemListItems->Rows().isEmpty());
        EXPECT_FALSE(homeScreen->fmeItemListSuggested->Rows().isEmpty());
        Screenshot(main, QStringLiteral("home"));

        // Every visible tab is visited, and at most two frames stay alive at any time.
        for (int tag : main->VisibleTabs()) {
            main->TabClick(tag);
            EXPECT_EQ(main->SelectedTabTag(), tag);
            EXPECT_LE(main->Frames().LiveFrameNames().size(), 2);
        }
        main->Logout();
        EXPECT_EQ(dtmUtilities->CurrentUserId, -1);
        EXPECT_TRUE(main->Frames().FindFrame(QStringLiteral("fmeLogon"))->isVisible());
        main->BackClick();  // nothing while logged off
        EXPECT_TRUE(main->Frames().FindFrame(QStringLiteral("fmeLogon"))->isVisible());
        EXPECT_TRUE(main->close());
    }
    {
        TVarnoltProgram program({});
        program.CreateAnalyser = false;
        ASSERT_TRUE(program.Start());
        TfrmMain* main = program.MainForm();
        main->SplashMs = 0;
        bool wizardOpened = false;
        // The wizard is replaced by a flag, so the test can see whether start-up asked for it.
        main->RunUserManagement = [&] { wizardOpened = true; };
        program.ShowMainWindow();
        // Start-up runs on tmrReg; once the timer stops, the wizard would already have been asked
        // for.
        ASSERT_TRUE(WaitFor([&] { return !main->tmrReg.isActive(); }));
        EXPECT_FALSE(wizardOpened) << "a profile exists: no first-use wizard";
        auto* logon =
            qobject_cast<TfmeLogon*>(main->Frames().FindFrame(QStringLiteral("fmeLogon")));
        ASSERT_NE(logon, nullptr);
        ASSERT_EQ(logon->fmeUserLogin->lboxNames->count(), 1);
        EXPECT_EQ(logon->fmeUserLogin->lboxNames->item(0)->text(), QStringLiteral("ANNA"));
    }
}

// Closing while logged on must log off, which brings CurrentUserId back to -1.
TEST_F(ShellFlowTest, CloseWhileLoggedOnLogsOff) {
    TVarnoltProgram program({});
    program.CreateAnalyser = false;
    ASSERT_TRUE(program.Start());
    TfrmMain* main = program.MainForm();
    main->SplashMs = 0;
    main->RunUserManagement = [] {};
    TUser user;
    user.Name = QStringLiteral("Ben");
    user.Logon = QStringLiteral("BEN");
    user.Email = QStringLiteral("ben@example.org");
    user.Male = 1;
    // The user is saved straight to the database, bypassing the wizard; FillLogonList then adds it
    // to the already-built log-on screen.
    ASSERT_TRUE(dtmOperations->SaveUserLocal(0, user));
    program.ShowMainWindow();
    auto* logon = qobject_cast<TfmeLogon*>(main->Frames().FindFrame(QStringLiteral("fmeLogon")));
    ASSERT_NE(logon, nullptr);
    logon->FillLogonList();
    ASSERT_TRUE(logon->imgLoginClick());
    ASSERT_TRUE(main->LoggedOn());
    EXPECT_TRUE(main->close());
    EXPECT_EQ(dtmUtilities->CurrentUserId, -1);
}

// Later screens plug in by registering a frame; until then their section stays out of the window.
TEST_F(ShellFlowTest, SectionsAppearWhenTheirScreenIsRegistered) {
    TVarnoltProgram program({});
    program.CreateAnalyser = false;
    ASSERT_TRUE(program.Start());
    TfrmMain* main = program.MainForm();
    main->SplashMs = 0;
    main->RunUserManagement = [] {};
    // Before any section screen is registered, only tab 1 is visible and Progress cannot be shown.
    EXPECT_EQ(main->VisibleTabs(), QList<int>{1});
    EXPECT_FALSE(main->CanShow(TDestination::Progress));

    int shownWith = 0;
    // A frame named fmeProgress with a bare widget factory is enough to make tab 5 appear once
    // UpdateSections runs.
    main->Frames().RegisterFrame({QStringLiteral("fmeProgress"),
                                  [](QWidget* parent) { return new QWidget(parent); },
                                  {},
                                  {}});
    main->SetFrameCall(TDestination::Progress,
                       [&](QWidget*, const TDestinationArgs&) { ++shownWith; });
    main->UpdateSections();
    EXPECT_EQ(main->VisibleTabs(), (QList<int>{1, 5}));

    program.ShowMainWindow();
    main->ShowProgress();  // logged off: the log-on screen instead
    // The registered call is not made while logged off.
    EXPECT_EQ(shownWith, 0);
    EXPECT_TRUE(main->Frames().FindFrame(QStringLiteral("fmeLogon"))->isVisible());

    TUser user;
    user.Name = QStringLiteral("Cleo");
    user.Logon = QStringLiteral("CLEO");
    user.Email = QStringLiteral("cleo@example.org");
    ASSERT_TRUE(dtmOperations->SaveUserLocal(0, user));
    auto* logon = qobject_cast<TfmeLogon*>(main->Frames().FindFrame(QStringLiteral("fmeLogon")));
    logon->FillLogonList();
    ASSERT_TRUE(logon->imgLoginClick());
    main->TabClick(5);
    // Once logged on, tab 5 runs the registered call once, and the breadcrumb names the section.
    EXPECT_EQ(shownWith, 1);
    EXPECT_EQ(main->SelectedTabTag(), 5);
    EXPECT_EQ(main->fmeCoolbar->BreadcrumbText(), QStringLiteral("Home > Progress"));
    main->BackClick();  // no sub-page: back goes home
    EXPECT_TRUE(main->Frames().FindFrame(QStringLiteral("fmeMain"))->isVisible());

    main->resize(1000, 700);
    main->ShowMousePercent(QPoint(500, 350));
    // The point (500, 350) in a 1000 by 700 window is half the width and half the height, so the
    // title reads 50 : 50.
    EXPECT_EQ(main->windowTitle(), QStringLiteral("50 : 50"));
}

}  // namespace
