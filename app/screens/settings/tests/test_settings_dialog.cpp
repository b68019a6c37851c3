// The settings dialog offscreen: what OK writes into the configuration file for each location,
// that Cancel writes nothing, that the connection's password is never shown, and that changing
// the location logs the learner out.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>

#include "ShellUiTestSupport.h"
#include "config/AppConfig.h"
#include "config/LanguageTexts.h"
#include "data/Records.h"
#include "data/UserRepository.h"
#include "progress/ProgressServerSettings.h"
#include "screens/settings/SettingsDialog.h"
#include "screens/settings/SettingsScreens.h"
#include "shell/AppContext.h"
#include "shell/LogonScreen.h"
#include "shell/MainWindow.h"
#include "shell/TopBar.h"
#include "widgets/SkinButton.h"

namespace varnolt {
namespace {

// Screenshots are taken only when VARNOLT_SCREENSHOT_DIR is set; otherwise the call returns at
// once. processEvents lets pending layout and painting finish before grab().
void saveShot(QWidget* widget, const QString& name) {
    const QString dir = qEnvironmentVariable("VARNOLT_SCREENSHOT_DIR");
    if (dir.isEmpty()) return;
    QDir().mkpath(dir);
    QApplication::processEvents();
    widget->grab().save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
}

class SettingsDialogTest : public ShellUiTest {
  protected:
    // A configuration file with these values, as the program would have written it.
    void writeStart(ProgressLocation location, const QString& connection, int group,
                    bool recordData) {
        // readConfiguration first fills configFolder and the defaults. Only the fields set below
        // differ, and maxProfiles is always 3, so a case can tell an ignored maximum from one that
        // was taken.
        AppConfig config;
        config.readConfiguration();
        QDir().mkpath(config.configFolder);
        config.progressLocation = location;
        config.progressDatabase = connection;
        config.group = group;
        config.maxProfiles = 3;
        config.recordData = recordData;
        ASSERT_TRUE(config.writeConfiguration());
    }
    template <class T>
    static T* find(QWidget* dialog, const char* name) {
        // findChild searches all descendants, so widgets on every page are found by object name. A
        // missing name is reported together with that name.
        T* widget = dialog->findChild<T*>(QLatin1String(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }
};

// One table row: the starting location and log-on state, the edit made in the open dialog, and the
// values expected back from the file after OK.
struct WriteCase {
    const char* name;
    ProgressLocation start;
    bool loggedOn;
    std::function<void(SettingsDialog&)> change;
    // Expected after OK, as read back from the file.
    ProgressLocation location;
    int group;
    int maxProfiles;
    bool recordData;
    bool locationChanged;
};

TEST_F(SettingsDialogTest, OkWritesTheValuesOfEachLocation) {
    using L = ProgressLocation;
    // Makes a change step that types fixed text into the named line edit.
    auto setText = [](const char* name, const char* text) {
        return [name, text](SettingsDialog& d) { find<QLineEdit>(&d, name)->setText(QLatin1String(text)); };
    };
    // Every case starts from group 7 and a maximum of 3. So "a maximum of 0 is ignored" expects 3
    // back, and a group that is no number keeps 7 in web mode but becomes -1 on the server page.
    const std::vector<WriteCase> cases = {
        {"home: a new maximum", L::Home, true, setText("EdMaxProfiles", "5"), L::Home, 7, 5, false, false},
        {"home: a maximum of 0 is ignored", L::Home, true, setText("EdMaxProfiles", "0"), L::Home, 7, 3, false, false},
        {"home: a maximum that is no number is ignored", L::Home, true, setText("EdMaxProfiles", "many"), L::Home, 7, 3, false, false},
        {"home: sending switched on", L::Home, false,
         [](SettingsDialog& d) { find<QCheckBox>(&d, "cboxSoap")->setChecked(true); }, L::Home, 7, 3, true, false},
        // Web mode sends, even when the box is unchecked again afterwards.
        {"home to web with a group", L::Home, true,
         [](SettingsDialog& d) {
             find<QRadioButton>(&d, "RbWebMode")->click();
             find<QLineEdit>(&d, "EdGroupId")->setText(QStringLiteral("42"));
             find<QCheckBox>(&d, "cboxSoap")->setChecked(false);
         },
         L::Web, 42, 3, true, true},
        {"web to home", L::Web, true,
         [](SettingsDialog& d) { find<QRadioButton>(&d, "RbLocalMode")->click(); }, L::Home, 7, 3, false, true},
        {"web: a group that is no number keeps the group", L::Web, false,
         setText("EdGroupId", "abc"), L::Web, 7, 3, true, false},
        // On a school's server the page is read-only and OK writes the same values back.
        {"server: nothing changed", L::Server, true, [](SettingsDialog&) {}, L::Server, 7, 3, false, false},
        {"server: a group that is no number becomes -1", L::Server, true, setText("edtGroup", "x"), L::Server, -1, 3, false, false},
    };
    const QString connection = QStringLiteral("host=db.school.example dbname=progress user=teacher");
    for (const WriteCase& c : cases) {
        SCOPED_TRACE(c.name);
        // recordData starts true only for web starts, which the web rows then expect to stay true.
        writeStart(c.start, connection, 7, c.start == L::Web);
        AppConfig config;
        config.readConfiguration();
        LanguageTexts texts;
        SettingsDialog dialog(config, texts, c.loggedOn);
        dialog.show();
        auto* tabs = dialog.tabs();
        // Visiting the database and internet tabs runs their refresh through currentChanged before
        // any edit, as a user would.
        tabs->setCurrentIndex(1);
        tabs->setCurrentIndex(2);
        // On a server start the mode box is hidden and the maximum is read-only. Otherwise the
        // mode label is empty exactly when nobody is logged on.
        if (c.start == L::Server) {
            EXPECT_FALSE(find<QWidget>(&dialog, "GbMode")->isVisible());
            EXPECT_FALSE(find<QLineEdit>(&dialog, "EdMaxProfiles")->isEnabled());
        } else {
            EXPECT_TRUE(find<QWidget>(&dialog, "GbMode")->isVisible());
            EXPECT_EQ(find<QLabel>(&dialog, "LblMode")->text().isEmpty(), !c.loggedOn);
        }
        c.change(dialog);
        // The click goes through accepted to accept(), which applies every page and writes the
        // file.
        find<QPushButton>(&dialog, "imgOk")->click();
        EXPECT_TRUE(dialog.written());
        EXPECT_EQ(dialog.locationChanged(), c.locationChanged);

        // A fresh AppConfig reads the file back, so the checks see what was written rather than
        // the dialog's in-memory copy.
        AppConfig reread;
        reread.readConfiguration();
        EXPECT_EQ(reread.progressLocation, c.location);
        EXPECT_EQ(reread.group, c.group);
        EXPECT_EQ(reread.maxProfiles, c.maxProfiles);
        EXPECT_EQ(reread.recordData, c.recordData);
        // The connection string must come back unchanged in every case, including the server rows
        // where OK writes the page's values back.
        EXPECT_EQ(reread.progressDatabase, connection);
    }
}

// Edits are made on two pages and then discarded. Both the in-memory config and the file's bytes
// must stay as they were.
TEST_F(SettingsDialogTest, CancelWritesNothing) {
    writeStart(ProgressLocation::Home, QString(), 7, false);
    AppConfig config;
    config.readConfiguration();
    QFile file(config.configFile());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The bytes read before the dialog opens are the reference for the byte comparison at the end.
    const QByteArray before = file.readAll();
    file.close();
    LanguageTexts texts;
    SettingsDialog dialog(config, texts, true);
    dialog.show();
    saveShot(&dialog, QStringLiteral("settings-1-sound"));
    dialog.tabs()->setCurrentIndex(1);
    find<QLineEdit>(&dialog, "EdMaxProfiles")->setText(QStringLiteral("9"));
    saveShot(&dialog, QStringLiteral("settings-2-database-home"));
    dialog.tabs()->setCurrentIndex(2);
    find<QRadioButton>(&dialog, "RbWebMode")->click();
    saveShot(&dialog, QStringLiteral("settings-3-internet-web-mode"));
    find<QPushButton>(&dialog, "imgCancel")->click();
    EXPECT_FALSE(dialog.locationChanged());
    // Edits alone leave the passed config unchanged, because pages write into it only in apply,
    // which Cancel never reaches.
    EXPECT_EQ(config.maxProfiles, 3);
    EXPECT_EQ(config.progressLocation, ProgressLocation::Home);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), before);
}

// The connection string's password is shown masked in every style of connection string, and OK
// keeps the real one (in the secret file, never in the configuration file).
TEST_F(SettingsDialogTest, TheConnectionPasswordIsNeverShown) {
    const QString password = QStringLiteral("s3cret-Pa55");
    // Three styles of connection string: space-separated key=value pairs, a URL with user info,
    // and semicolon-separated pairs.
    const QStringList connections = {
        QStringLiteral("host=db.school.example dbname=progress user=teacher password=") + password,
        QStringLiteral("postgresql://teacher:") + password + QStringLiteral("@db.school.example/progress"),
        QStringLiteral("Data Source=db;User ID=teacher;Password=") + password + QStringLiteral(";"),
    };
    for (const QString& connection : connections) {
        SCOPED_TRACE(connection.toStdString());
        writeStart(ProgressLocation::Server, connection, 3, false);
        AppConfig config;
        config.readConfiguration();
        // Precondition: the stored connection string really holds the password, so the masking
        // checks below prove something.
        ASSERT_TRUE(config.progressConnectionString().contains(password));
        LanguageTexts texts;
        SettingsDialog dialog(config, texts, true);
        dialog.show();
        dialog.tabs()->setCurrentIndex(1);
        if (connection == connections.first())
            saveShot(&dialog, QStringLiteral("settings-2-database-server-masked"));
        auto* shown = find<QLineEdit>(&dialog, "edtConnectionString");
        EXPECT_FALSE(shown->text().contains(password)) << shown->text().toStdString();
        // The field shows a mask where the password was and still shows the user name.
        EXPECT_TRUE(shown->text().contains(QLatin1String("********")));
        EXPECT_TRUE(shown->text().contains(QLatin1String("teacher")));
        find<QPushButton>(&dialog, "imgOk")->click();

        AppConfig reread;
        reread.readConfiguration();
        EXPECT_TRUE(reread.progressConnectionString().contains(password));
        // After OK, the mask must not have been saved back as if it were the password.
        EXPECT_FALSE(reread.progressDatabase.contains(QLatin1String("********")));
        QFile file(reread.configFile());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray written = file.readAll();
        // Neither the password nor the mask may appear in the configuration file, although
        // progressConnectionString still returns the password.
        EXPECT_FALSE(written.contains(password.toUtf8()));
        EXPECT_FALSE(written.contains("********"));
    }
}

TEST_F(SettingsDialogTest, TheProgressServerSettingsAreKeptAndTheGroupKeyNeverShownOrInTheFile) {
    const QString key = QStringLiteral("gr0up-K3y");
    writeStart(ProgressLocation::Web, QString(), 7, true);
    // Round 0 enters the server address, the key and the CA file. Round 1 reopens the dialog and
    // presses OK with nothing typed, and the same values must come back after both rounds.
    for (int round = 0; round < 2; ++round) {
        AppConfig config;
        config.readConfiguration();
        LanguageTexts texts;
        SettingsDialog dialog(config, texts, false);
        dialog.show();
        dialog.tabs()->setCurrentIndex(2);
        auto* keyField = find<QLineEdit>(&dialog, "EdGroupKey");
        // The key field opens empty even after a key was stored, and it masks whatever is typed.
        EXPECT_TRUE(keyField->text().isEmpty());
        EXPECT_EQ(keyField->echoMode(), QLineEdit::Password);
        if (round == 0) {
            find<QLineEdit>(&dialog, "EdServerAddress")
                ->setText(QStringLiteral("https://progress.school.example:8443/progress?wsdl"));
            keyField->setText(key);
            find<QLineEdit>(&dialog, "EdCaFile")->setText(QStringLiteral("/etc/school-ca.pem"));
        } else {
            // A second OK with the field left empty keeps the stored key.
            EXPECT_FALSE(keyField->placeholderText().isEmpty());
            saveShot(&dialog, QStringLiteral("settings-3-internet-progress-server"));
        }
        find<QPushButton>(&dialog, "imgOk")->click();

        AppConfig reread;
        reread.readConfiguration();
        const ProgressServerSettings server = ProgressServerSettings::fromConfig(reread);
        // The query part of the entered address is not expected back in the stored endpoint.
        EXPECT_EQ(server.endpoint.toString(), "https://progress.school.example:8443/progress");
        EXPECT_EQ(server.groupKey, key);
        EXPECT_EQ(server.caFile, "/etc/school-ca.pem");
        // groupId stays at the 7 from writeStart because no group was entered.
        EXPECT_EQ(server.groupId, 7);
        QFile file(reread.configFile());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_FALSE(file.readAll().contains(key.toUtf8()));
        // The key file must not be readable by group or others: masking its permissions with those
        // two bits must give an empty set.
        EXPECT_EQ(QFile(ProgressServerSettings::groupKeyFile(reread)).permissions() &
                      (QFileDevice::ReadGroup | QFileDevice::ReadOther),
                  QFileDevice::Permissions());
    }
}

// Settings > Application Settings in the program: switching to web mode while logged on logs the
// learner out after OK; a change that keeps the location keeps him logged on.
TEST_F(SettingsDialogTest, ALocationChangeLogsTheLearnerOut) {
    AppContext program({});
    program.presenter = &m_presenter;
    program.createAnalyser = false;
    ASSERT_TRUE(program.start());
    MainWindow* main = program.mainWindow();
    // splashMs is zeroed and runUserManagement is replaced with an empty function before the main
    // window is shown.
    main->splashMs = 0;
    main->runUserManagement = [] {};
    // Makes the menu action visible and connects it to runSettingsDialog, which the test then
    // checks.
    registerSettingsScreens(*main, program);
    EXPECT_TRUE(main->topBar->actAppSettings->isVisible());
    User learner;
    learner.name = QStringLiteral("Dana");
    learner.logon = QStringLiteral("DANA");
    learner.email = QStringLiteral("dana@example.org");
    // A learner is saved locally, so the log-on list has someone to log on before the dialog is
    // used.
    ASSERT_TRUE(program.users().saveUserLocal(0, learner));
    program.showMainWindow();
    auto* logon = qobject_cast<LogonScreen*>(main->frames().findFrame(QStringLiteral("fmeLogon")));
    ASSERT_NE(logon, nullptr);
    logon->fillLogonList();
    ASSERT_TRUE(logon->imgLoginClick());
    ASSERT_TRUE(main->loggedOn());

    // The handler is set up before trigger(), because trigger() runs the dialog modally and
    // returns only after the dialog has closed.
    whenModal<SettingsDialog>([](SettingsDialog* dialog) {
        dialog->findChild<QLineEdit*>(QStringLiteral("EdMaxProfiles"))->setText(QStringLiteral("4"));
        dialog->findChild<QPushButton*>(QStringLiteral("imgOk"))->click();
    });
    main->topBar->actAppSettings->trigger();
    // Only the maximum changed, so the location is unchanged and the learner stays logged on.
    // program.config() shows 4 because the dialog edited that same object.
    EXPECT_TRUE(main->loggedOn());
    EXPECT_EQ(program.config().maxProfiles, 4);

    whenModal<SettingsDialog>([](SettingsDialog* dialog) {
        dialog->findChild<QRadioButton*>(QStringLiteral("RbWebMode"))->click();
        dialog->findChild<QPushButton*>(QStringLiteral("imgOk"))->click();
    });
    main->topBar->actAppSettings->trigger();
    // Switching to web mode while logged on takes the logout branch of runSettingsDialog. No
    // current user remains, and the log-on frame is shown again.
    EXPECT_FALSE(main->loggedOn());
    EXPECT_EQ(program.session().currentUserId, -1);
    EXPECT_EQ(program.config().progressLocation, ProgressLocation::Web);
    QWidget* shown = main->frames().findFrame(QStringLiteral("fmeLogon"));
    ASSERT_NE(shown, nullptr);
    EXPECT_TRUE(shown->isVisible());
    AppConfig reread;
    reread.readConfiguration();
    EXPECT_EQ(reread.progressLocation, ProgressLocation::Web);
    // recordData is true after the switch although the box was never ticked, which matches the web
    // rows in the table above.
    EXPECT_TRUE(reread.recordData);
}

}  // namespace
}  // namespace varnolt
