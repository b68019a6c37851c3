// The start-up check on a fresh user: folders, the first configuration, the database copy, the
// messages of a failed start, and moving a stored password out of the configuration.
#include <gtest/gtest.h>

#include <QDir>

#include "ConfigTestFixture.h"
#include "config/ConnectionSecret.h"

namespace varnolt {

namespace {

const QByteArray kDefaultConfig =
    "{General}\n"
    "GROUP=0\n"
    "{Database stuff}\n"
    "LOCAL_DATABASE=DATA SOURCE=[APPDIR]\\Data\\varnolt.db;\n"
    "PROGRESS_LOCATION=HOME\n";

class StartupCheck : public ConfigTest {};

TEST_F(StartupCheck, FirstStartMakesTheUsersFilesAndLaterStartsKeepThem) {
    writeProgramFolder(kDefaultConfig);
    {
        AppUtilities utilities(programFolder());
        ASSERT_TRUE(utilities.startupCheck()) << qPrintable(utilities.startupErrorText());
        EXPECT_TRUE(m_messages.isEmpty());
        for (const QString& folder : {configFolder(), dataFolder(), m_home.path() + "/state/"})
            EXPECT_TRUE(QFileInfo(folder).isDir()) << qPrintable(folder);

        // The database in the read-only program folder is used through a copy of its own.
        const QString copy = dataFolder() + "varnolt.db";
        EXPECT_EQ(readFile(copy), QByteArray("seed database"));
        EXPECT_EQ(utilities.localDatabase, "DATA SOURCE=" + copy + ";");
        EXPECT_TRUE(readFile(configFile())
                        .contains(("LOCAL_DATABASE=DATA SOURCE=" + copy + ";\n").toUtf8()));
        EXPECT_EQ(readFile(programFolder() + "varnolt.cfg"),
                  kDefaultConfig);  // the default is untouched
    }

    // The learner's work in the copy survives the next start, and the user's values are read.
    writeFile(dataFolder() + "varnolt.db", "learner's scores");
    QByteArray config = readFile(configFile());
    config.replace("GROUP=0", "GROUP=12");
    writeConfig(config);
    AppUtilities utilities(programFolder());
    ASSERT_TRUE(utilities.startupCheck()) << qPrintable(utilities.startupErrorText());
    EXPECT_EQ(utilities.group, 12);
    EXPECT_EQ(readFile(dataFolder() + "varnolt.db"), QByteArray("learner's scores"));
}

TEST_F(StartupCheck, FailuresSayWhy) {
    struct Case {
        const char* name;
        QByteArray defaultConfig;  // empty: the program folder has none
        QByteArray userConfig;     // empty: the user has none yet
        bool seed;
        QString message;
        bool dataFolderIsAFile = false;
    };
    const QString prefix = "Application startup error: ";
    const Case cases[] = {
        {"no configuration anywhere",
         {},
         {},
         true,
         prefix + "Error: an unexpected error has occurred."},
        {"database missing",
         kDefaultConfig,
         {},
         false,
         prefix + "Database " + programFolder() + "Data/varnolt.db not found"},
        {"no data source",
         {},
         "LOCAL_DATABASE=PROVIDER=X;\n",
         true,
         prefix + "Database  not found"},
        {"copy impossible",
         kDefaultConfig,
         {},
         true,
         prefix + "Error copying database to " + dataFolder() + "varnolt.db",
         true},
    };
    for (const auto& c : cases) {
        QDir(m_home.path()).removeRecursively();
        QDir(m_program.path()).removeRecursively();
        QDir().mkpath(m_program.path());
        if (!c.defaultConfig.isEmpty()) writeFile(programFolder() + "varnolt.cfg", c.defaultConfig);
        if (!c.userConfig.isEmpty()) writeConfig(c.userConfig);
        if (c.seed) writeFile(programFolder() + "Data/varnolt.db", "seed");
        if (c.dataFolderIsAFile) writeFile(m_home.path() + "/data", "in the way");
        m_messages.clear();

        AppUtilities utilities(programFolder());
        EXPECT_FALSE(utilities.startupCheck()) << c.name;
        ASSERT_EQ(m_messages.size(), 1) << c.name;
        EXPECT_EQ(m_messages[0].kind, MessageKind::Error) << c.name;
        EXPECT_EQ(m_messages[0].caption, QString("Error")) << c.name;
        EXPECT_EQ(m_messages[0].text, c.message) << c.name;
    }
}

TEST_F(StartupCheck, DatabaseTheUserMayWriteIsUsedWhereItIs) {
    const QString own = m_home.path() + "/elsewhere/My Scores.db";
    writeFile(own, "mine");
    writeConfig("LOCAL_DATABASE=DATA SOURCE=" + own.toUtf8() + ";\n");
    AppUtilities utilities(programFolder());
    ASSERT_TRUE(utilities.startupCheck()) << qPrintable(utilities.startupErrorText());
    EXPECT_EQ(utilities.localDatabase, "DATA SOURCE=" + own + ";");
    EXPECT_FALSE(QFileInfo::exists(dataFolder() + "My Scores.db"));
}

TEST_F(StartupCheck, DamagedConfigurationIsReportedAndKept) {
    writeProgramFolder(kDefaultConfig);
    const QByteArray damaged = QByteArray(
        "G\0R\0O\0U\0P\0=\0"
        "1\0",
        14);
    writeConfig(damaged);

    AppUtilities utilities(programFolder());
    EXPECT_FALSE(utilities.startupCheck());
    ASSERT_EQ(m_messages.size(), 1);
    EXPECT_TRUE(m_messages[0].text.startsWith(
        "Application startup error: The configuration file is damaged"));
    EXPECT_TRUE(m_messages[0].text.endsWith("[" + configFile() + "]"));
    EXPECT_EQ(readFile(configFile()), damaged);
    EXPECT_FALSE(QFileInfo::exists(backupFile()));
}

TEST_F(StartupCheck, ServerLocationNeedsNoLocalDatabase) {
    writeConfig("PROGRESS_LOCATION=SERVER\nPROGRESS_DATABASE=host=db dbname=varnolt\n");
    AppUtilities utilities(programFolder());
    ASSERT_TRUE(utilities.startupCheck()) << qPrintable(utilities.startupErrorText());
    EXPECT_EQ(utilities.progressConnectionString(), QString("host=db dbname=varnolt"));
    EXPECT_FALSE(QFileInfo::exists(utilities.secretFile()));
}

// A configuration from an older installation holds the connection in the protected form; a
// hand-edited one may hold the password in the clear. Either way it leaves the file for good.
TEST_F(StartupCheck, StoredPasswordMovesToTheSecretFile) {
    const QString plain = "host=db.school user=teacher password=S3cr3t-pw dbname=Varnolt";
    struct Case {
        const char* name;
        QString stored;
    };
    const Case cases[] = {
        {"protected", ConnectionSecret::protectMethod01(plain, 0x5A)},
        {"plain", plain},
        {"protected with its own key", ConnectionSecret::protectMethod01(plain, 0x21)},
    };
    for (const auto& c : cases) {
        QDir(m_home.path()).removeRecursively();
        const QByteArray key = c.stored == cases[2].stored ? "PROTECT_KEY=33\n" : "";
        writeConfig("{Database stuff}\nPROGRESS_LOCATION=SERVER\n" + key +
                    "PROGRESS_DATABASE=" + c.stored.toUtf8() + "\n");
        // A backup from an earlier start holds it too.
        writeFile(backupFile(), "PROGRESS_DATABASE=" + c.stored.toUtf8() + "\n");

        AppUtilities utilities(programFolder());
        ASSERT_TRUE(utilities.startupCheck()) << c.name << qPrintable(utilities.startupErrorText());

        const QByteArray written = readFile(configFile());
        EXPECT_FALSE(written.contains("S3cr3t")) << c.name;
        EXPECT_FALSE(written.contains("ENCR_")) << c.name;
        EXPECT_TRUE(
            written.contains("\nPROGRESS_DATABASE=host=db.school user=teacher dbname=Varnolt\n"))
            << c.name;
        EXPECT_FALSE(QFileInfo::exists(backupFile()) &&
                     readFile(backupFile()).contains("PROGRESS_DATABASE=h"))
            << c.name;
        EXPECT_FALSE(readFile(backupFile()).contains("ENCR_")) << c.name;
        EXPECT_FALSE(readFile(backupFile()).contains("S3cr3t")) << c.name;

        EXPECT_EQ(readFile(utilities.secretFile()), QByteArray("S3cr3t-pw")) << c.name;
        EXPECT_EQ(QFile::permissions(utilities.secretFile()) & 0xF0FF,
                  QFile::ReadOwner | QFile::WriteOwner)
            << c.name;
        EXPECT_EQ(utilities.progressDatabase, QString("host=db.school user=teacher dbname=Varnolt"))
            << c.name;
        EXPECT_EQ(utilities.progressConnectionString(),
                  QString("host=db.school user=teacher dbname=Varnolt password='S3cr3t-pw'"))
            << c.name;

        // The next start connects with the password from the secret file.
        AppUtilities next(programFolder());
        ASSERT_TRUE(next.startupCheck()) << c.name;
        EXPECT_EQ(next.progressPassword(), QString("S3cr3t-pw")) << c.name;
        EXPECT_FALSE(readFile(configFile()).contains("S3cr3t")) << c.name;
    }
}

// The old file is not the backup of a migration, even when the first rewrite failed.
TEST_F(StartupCheck, InterruptedMigrationLeavesNoPasswordBehind) {
    const QString stored = ConnectionSecret::protectMethod01("host=db password=S3cr3t", 0x5A);
    writeConfig("PROGRESS_LOCATION=SERVER\nPROGRESS_DATABASE=" + stored.toUtf8() + "\n");
    AppUtilities utilities(programFolder());
    utilities.failNextWriteForTesting();
    ASSERT_TRUE(utilities.startupCheck());  // a failed rewrite does not stop the program
    EXPECT_TRUE(readFile(configFile()).contains(stored.toUtf8()));  // nothing lost either

    ASSERT_TRUE(utilities.writeConfiguration());
    for (const QString& file : {configFile(), backupFile()}) {
        EXPECT_FALSE(readFile(file).contains("ENCR_")) << qPrintable(file);
        EXPECT_FALSE(readFile(file).contains("S3cr3t")) << qPrintable(file);
    }
    EXPECT_EQ(utilities.progressConnectionString(), QString("host=db password='S3cr3t'"));
}

TEST_F(StartupCheck, UnknownProtectionIsLeftAsItWas) {
    writeConfig("PROGRESS_LOCATION=SERVER\nPROGRESS_DATABASE=ENCR_07ABCDEF\n");
    AppUtilities utilities(programFolder());
    ASSERT_TRUE(utilities.startupCheck());
    EXPECT_TRUE(readFile(configFile()).contains("\nPROGRESS_DATABASE=ENCR_07ABCDEF\n"));
}

// The files the build puts into the program folder start the program and give the English texts
// and the skin's values.
TEST_F(StartupCheck, ShippedProgramFolder) {
    AppUtilities utilities(VARNOLT_SHARE_DIR);
    ASSERT_TRUE(utilities.startupCheck()) << qPrintable(utilities.startupErrorText());
    EXPECT_EQ(utilities.languageCh, QString("ENGLISH"));
    EXPECT_EQ(utilities.languageOptions[0], QString("ENGLISH"));
    utilities.loadLanguage();
    utilities.loadSkin();
    EXPECT_EQ(utilities.txtBeginner, QString("Beginner"));
    EXPECT_EQ(utilities.txtLevels[3], QString("Level 4"));
    EXPECT_EQ(utilities.itemColumnHeaders, QString("[IMAGE];Item;Overall Score (%)"));
    EXPECT_EQ(utilities.minPairColumnHeaders, QString("[IMAGE];Minimal Pairs;Overall Score (%)"));
    EXPECT_EQ(utilities.titleFont.pointSize, 14);
    EXPECT_TRUE(utilities.titleFont.bold);
    EXPECT_EQ(utilities.assTitleFont.pointSize, 18);
    EXPECT_TRUE(utilities.urlFont.underline);
    EXPECT_FALSE(utilities.itemFont.bold);
    EXPECT_EQ(utilities.defBackgroundColor, 15505937);
    EXPECT_EQ(utilities.mainCaption(), QString("Varnolt:  v3.1.2.6"));
    EXPECT_EQ(utilities.skinString("BTN_OK", ""),
              QString(VARNOLT_SHARE_DIR) + "/Data/Skin/btn_ok.png");

    // Shown with the product's name as the caption.
    utilities.showWarning("Careful");
    ASSERT_EQ(m_messages.size(), 1);
    EXPECT_EQ(m_messages[0].caption, QString("Varnolt"));
    EXPECT_EQ(m_messages[0].kind, MessageKind::Warning);
}

TEST_F(StartupCheck, MissingSkinAndLanguageLeaveDefaults) {
    AppUtilities utilities(programFolder());
    utilities.languageCh = "KLINGON";
    utilities.loadLanguage();
    utilities.loadSkin();
    EXPECT_EQ(utilities.txtMinPairs, QString("Minimal Pairs"));
    EXPECT_EQ(utilities.defHoverColor, 12632256);
    EXPECT_EQ(utilities.productName, QString("Varnolt"));
    EXPECT_EQ(utilities.wordListFont.name, QString("Arial"));
    EXPECT_EQ(utilities.wordListFont.color, 12);
}

}  // namespace

}  // namespace varnolt
