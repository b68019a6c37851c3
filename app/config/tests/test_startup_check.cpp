// The start-up check on a fresh user: folders, the first configuration, the database copy, the
// messages of a failed start, and moving a stored password out of the configuration.
#include <gtest/gtest.h>

#include <QDir>

#include "ConfigTestFixture.h"
#include "config/ConnectionSecret.h"
#include "config/LanguageTexts.h"
#include "config/Skin.h"
#include "config/StartupCheck.h"

namespace varnolt {

namespace {

// A minimal default configuration for the program folder; its database lives under [APPDIR], so
// the check has to copy it.
const QByteArray kDefaultConfig =
    "{General}\n"
    "GROUP=0\n"
    "{Database stuff}\n"
    "LOCAL_DATABASE=DATA SOURCE=[APPDIR]\\Data\\varnolt.db;\n"
    "PROGRESS_LOCATION=HOME\n";

class StartupChecks : public ConfigTest {
  protected:
    // Runs the check on the configuration; a failure carries the check's error text.
    static testing::AssertionResult started(AppConfig& config) {
        StartupCheck check(config);
        if (check.run()) return testing::AssertionSuccess();
        return testing::AssertionFailure() << qPrintable(check.errorText());
    }
};

TEST_F(StartupChecks, FirstStartMakesTheUsersFilesAndLaterStartsKeepThem) {
    writeProgramFolder(kDefaultConfig);
    {
        AppConfig config(programFolder());
        ASSERT_TRUE(started(config));
        // All three user folders exist after the first start.
        for (const QString& folder : {configFolder(), dataFolder(), m_home.path() + "/state/"})
            EXPECT_TRUE(QFileInfo(folder).isDir()) << qPrintable(folder);

        // The database in the read-only program folder is used through a copy of its own.
        const QString copy = dataFolder() + "varnolt.db";
        EXPECT_EQ(readFile(copy), QByteArray("seed database"));
        // The connection points at the copy in memory, and the rewritten file stores it relative
        // to [DATADIR].
        EXPECT_EQ(config.localDatabase, "DATA SOURCE=" + copy + ";");
        EXPECT_TRUE(
            readFile(configFile()).contains("LOCAL_DATABASE=DATA SOURCE=[DATADIR]\\varnolt.db;\n"));
        EXPECT_EQ(readFile(programFolder() + "varnolt.cfg"),
                  kDefaultConfig);  // the default is untouched
    }

    // The learner's work in the copy survives the next start, and the user's values are read.
    writeFile(dataFolder() + "varnolt.db", "learner's scores");
    // On the second start the copy already exists and is writable outside the program folder, so
    // it is used in place and not replaced by the seed.
    QByteArray text = readFile(configFile());
    text.replace("GROUP=0", "GROUP=12");
    writeConfig(text);
    AppConfig config(programFolder());
    ASSERT_TRUE(started(config));
    EXPECT_EQ(config.group, 12);
    EXPECT_EQ(readFile(dataFolder() + "varnolt.db"), QByteArray("learner's scores"));
}

// Each case rebuilds both folders from nothing and sets up one failure; the expected message is
// the whole errorText().
TEST_F(StartupChecks, FailuresSayWhy) {
    struct Case {
        const char* name;
        QByteArray defaultConfig;  // empty: the program folder has none
        QByteArray userConfig;     // empty: the user has none yet
        bool seed;
        QString message;
        bool dataFolderIsAFile = false;
    };
    const QString prefix = "Application startup error: ";
    // With no configuration anywhere, no reason is set, hence the unexpected-error text. A missing
    // DATA SOURCE leaves an empty name between two spaces. A file where the data folder should be
    // makes the copy fail, and the message names the target.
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
        // Removes both temporary folders and remakes the program folder, whose path AppConfig is
        // given; the home folders come back through writeFile or the check itself.
        QDir(m_home.path()).removeRecursively();
        QDir(m_program.path()).removeRecursively();
        QDir().mkpath(m_program.path());
        if (!c.defaultConfig.isEmpty()) writeFile(programFolder() + "varnolt.cfg", c.defaultConfig);
        if (!c.userConfig.isEmpty()) writeConfig(c.userConfig);
        if (c.seed) writeFile(programFolder() + "Data/varnolt.db", "seed");
        if (c.dataFolderIsAFile) writeFile(m_home.path() + "/data", "in the way");

        AppConfig config(programFolder());
        StartupCheck check(config);
        EXPECT_FALSE(check.run()) << c.name;
        EXPECT_EQ(check.errorText(), c.message) << c.name;
    }
}

// A writable database outside the program folder is used in place: the connection string stays as
// written and no copy appears in the data folder.
TEST_F(StartupChecks, DatabaseTheUserMayWriteIsUsedWhereItIs) {
    const QString own = m_home.path() + "/elsewhere/My Scores.db";
    writeFile(own, "mine");
    writeConfig("LOCAL_DATABASE=DATA SOURCE=" + own.toUtf8() + ";\n");
    AppConfig config(programFolder());
    ASSERT_TRUE(started(config));
    EXPECT_EQ(config.localDatabase, "DATA SOURCE=" + own + ";");
    EXPECT_FALSE(QFileInfo::exists(dataFolder() + "My Scores.db"));
}

TEST_F(StartupChecks, DamagedConfigurationIsReportedAndKept) {
    writeProgramFolder(kDefaultConfig);
    // The explicit length keeps the zero byte after each character; such a file reads as Damaged.
    const QByteArray damaged = QByteArray(
        "G\0R\0O\0U\0P\0=\0"
        "1\0",
        14);
    writeConfig(damaged);

    AppConfig config(programFolder());
    StartupCheck check(config);
    EXPECT_FALSE(check.run());
    EXPECT_TRUE(check.errorText().startsWith(
        "Application startup error: The configuration file is damaged"));
    EXPECT_TRUE(check.errorText().endsWith("[" + configFile() + "]"));
    // The damaged file is not rewritten and no backup is made, since the check stops before
    // writing.
    EXPECT_EQ(readFile(configFile()), damaged);
    EXPECT_FALSE(QFileInfo::exists(backupFile()));
}

TEST_F(StartupChecks, ServerLocationNeedsNoLocalDatabase) {
    // With progress on a server, no program folder files or local database are needed. A
    // connection string without a password passes through unchanged and no secret file is created.
    writeConfig("PROGRESS_LOCATION=SERVER\nPROGRESS_DATABASE=host=db dbname=varnolt\n");
    AppConfig config(programFolder());
    ASSERT_TRUE(started(config));
    EXPECT_EQ(config.progressConnectionString(), QString("host=db dbname=varnolt"));
    EXPECT_FALSE(QFileInfo::exists(config.secretFile()));
}

// A configuration from an older installation holds the connection in the protected form; a
// hand-edited one may hold the password in the clear. Either way it leaves the file for good.
TEST_F(StartupChecks, StoredPasswordMovesToTheSecretFile) {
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
        // Only the third case names its key in the file: PROTECT_KEY=33 is 0x21, the key it was
        // protected with. The others use the default written as PROTECT_KEY=90, which is 0x5A.
        const QByteArray key = c.stored == cases[2].stored ? "PROTECT_KEY=33\n" : "";
        writeConfig("{Database stuff}\nPROGRESS_LOCATION=SERVER\n" + key +
                    "PROGRESS_DATABASE=" + c.stored.toUtf8() + "\n");
        // A backup from an earlier start holds it too.
        writeFile(backupFile(), "PROGRESS_DATABASE=" + c.stored.toUtf8() + "\n");

        AppConfig config(programFolder());
        ASSERT_TRUE(started(config)) << c.name;

        const QByteArray written = readFile(configFile());
        // The rewritten file keeps the connection without its password part and holds neither the
        // password nor the protected form.
        EXPECT_FALSE(written.contains("S3cr3t")) << c.name;
        EXPECT_FALSE(written.contains("ENCR_")) << c.name;
        EXPECT_TRUE(
            written.contains("\nPROGRESS_DATABASE=host=db.school user=teacher dbname=Varnolt\n"))
            << c.name;
        // The backup from the earlier start must no longer hold the connection or the password,
        // whether it was removed or replaced.
        EXPECT_FALSE(QFileInfo::exists(backupFile()) &&
                     readFile(backupFile()).contains("PROGRESS_DATABASE=h"))
            << c.name;
        EXPECT_FALSE(readFile(backupFile()).contains("ENCR_")) << c.name;
        EXPECT_FALSE(readFile(backupFile()).contains("S3cr3t")) << c.name;

        EXPECT_EQ(readFile(config.secretFile()), QByteArray("S3cr3t-pw")) << c.name;
        // The mask drops Qt's ReadUser, WriteUser and ExeUser bits, so the check demands exactly
        // owner read and write, with no execute and nothing for group or others.
        EXPECT_EQ(QFile::permissions(config.secretFile()) & 0xF0FF,
                  QFile::ReadOwner | QFile::WriteOwner)
            << c.name;
        EXPECT_EQ(config.progressDatabase, QString("host=db.school user=teacher dbname=Varnolt"))
            << c.name;
        // The string used for connecting adds the password back, quoted.
        EXPECT_EQ(config.progressConnectionString(),
                  QString("host=db.school user=teacher dbname=Varnolt password='S3cr3t-pw'"))
            << c.name;

        // The next start connects with the password from the secret file.
        AppConfig next(programFolder());
        ASSERT_TRUE(started(next)) << c.name;
        EXPECT_EQ(next.progressPassword(), QString("S3cr3t-pw")) << c.name;
        EXPECT_FALSE(readFile(configFile()).contains("S3cr3t")) << c.name;
    }
}

// The old file is not the backup of a migration, even when the first rewrite failed.
TEST_F(StartupChecks, InterruptedMigrationLeavesNoPasswordBehind) {
    const QString stored = ConnectionSecret::protectMethod01("host=db password=S3cr3t", 0x5A);
    writeConfig("PROGRESS_LOCATION=SERVER\nPROGRESS_DATABASE=" + stored.toUtf8() + "\n");
    AppConfig config(programFolder());
    // The rewrite inside run() fails; the start still succeeds and the file keeps the protected
    // value, so the password is not lost.
    config.failNextWriteForTesting();
    ASSERT_TRUE(started(config));  // a failed rewrite does not stop the program
    EXPECT_TRUE(readFile(configFile()).contains(stored.toUtf8()));  // nothing lost either

    // The next successful write must leave neither the configuration nor the backup with the
    // protected value or the password, even though a backup is otherwise the previous file.
    ASSERT_TRUE(config.writeConfiguration());
    for (const QString& file : {configFile(), backupFile()}) {
        EXPECT_FALSE(readFile(file).contains("ENCR_")) << qPrintable(file);
        EXPECT_FALSE(readFile(file).contains("S3cr3t")) << qPrintable(file);
    }
    // The password read at the failed start is still held and used.
    EXPECT_EQ(config.progressConnectionString(), QString("host=db password='S3cr3t'"));
}

TEST_F(StartupChecks, UnknownProtectionIsLeftAsItWas) {
    // A protected value in a form the reader does not recognise is kept verbatim and does not stop
    // the start.
    writeConfig("PROGRESS_LOCATION=SERVER\nPROGRESS_DATABASE=ENCR_07ABCDEF\n");
    AppConfig config(programFolder());
    ASSERT_TRUE(started(config));
    EXPECT_TRUE(readFile(configFile()).contains("\nPROGRESS_DATABASE=ENCR_07ABCDEF\n"));
}

// The files the build puts into the program folder start the program and give the English texts
// and the skin's values.
TEST_F(StartupChecks, ShippedProgramFolder) {
    // VARNOLT_SHARE_DIR is the program folder the build provides; the shipped configuration,
    // language texts and skin are all loaded from it.
    AppConfig config(VARNOLT_SHARE_DIR);
    ASSERT_TRUE(started(config));
    EXPECT_EQ(config.languageCh, QString("ENGLISH"));
    EXPECT_EQ(config.languageOptions[0], QString("ENGLISH"));
    LanguageTexts texts;
    texts.load(config);
    Skin skin;
    skin.load(config.skinFile(), config.placeholders(), texts);
    EXPECT_EQ(texts.txtBeginner, QString("Beginner"));
    EXPECT_EQ(texts.txtLevels[3], QString("Level 4"));
    EXPECT_EQ(texts.itemColumnHeaders, QString("[IMAGE];Item;Overall Score (%)"));
    EXPECT_EQ(texts.minPairColumnHeaders, QString("[IMAGE];Minimal Pairs;Overall Score (%)"));
    EXPECT_EQ(skin.titleFont.pointSize, 14);
    EXPECT_TRUE(skin.titleFont.bold);
    EXPECT_EQ(skin.assTitleFont.pointSize, 18);
    EXPECT_TRUE(skin.urlFont.underline);
    EXPECT_FALSE(skin.itemFont.bold);
    EXPECT_EQ(skin.defBackgroundColor, 15505937);
    EXPECT_EQ(skin.mainCaption(), QString("Varnolt:  v3.1.2.6"));
    // A skin entry comes back as a full path under the share folder.
    EXPECT_EQ(skin.skinString("BTN_OK", ""), QString(VARNOLT_SHARE_DIR) + "/Data/Skin/btn_ok.png");
}

TEST_F(StartupChecks, MissingSkinAndLanguageLeaveDefaults) {
    AppConfig config(programFolder());
    // A language with no files in the empty program folder, so texts and skin must fall back to
    // built-in defaults, and chooseHelpFile keeps the configured help file.
    config.languageCh = "KLINGON";
    LanguageTexts texts;
    texts.load(config);
    Skin skin;
    skin.load(config.skinFile(), config.placeholders(), texts);
    EXPECT_EQ(texts.txtMinPairs, QString("Minimal Pairs"));
    EXPECT_EQ(skin.defHoverColor, 12632256);
    EXPECT_EQ(skin.productName, QString("Varnolt"));
    EXPECT_EQ(skin.wordListFont.name, QString("Arial"));
    EXPECT_EQ(skin.wordListFont.color, 12);
    EXPECT_EQ(skin.chooseHelpFile("/configured/help.html"), QString("/configured/help.html"));
}

}  // namespace

}  // namespace varnolt
