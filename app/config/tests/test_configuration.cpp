// Reading the configuration's values and rewriting the file: defaults, upper-casing, carrying
// other concerns' lines through, the backup, and a write that fails half-way.
#include <gtest/gtest.h>

#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "ConfigTestFixture.h"

namespace varnolt {

namespace {

// Each test writes a fresh user configuration into the fixture's temporary home and reads it with
// an AppConfig rooted at the temporary program folder.
class Configuration : public ConfigTest {
  protected:
    // Reads the given file as the user's configuration.
    void read(AppConfig& config, const QByteArray& text) {
        writeConfig(text);
        config.readConfiguration();
    }
    // The lookahead pattern matches every name except exactly varnolt.cfg and varnolt.cfg.bak, so
    // any temporary file left behind by a save shows up in this list.
    QStringList leftoverFiles() const {
        return QDir(configFolder())
            .entryList(QDir::Files)
            .filter(QRegularExpression("^(?!varnolt\\.cfg(\\.bak)?$)"));
    }
};

// A file holding only a block header must yield every built-in default, including those built from
// the program folder such as the local WSDL path.
TEST_F(Configuration, MissingKeysTakeDefaults) {
    AppConfig config(programFolder());
    read(config, "{General}\n");
    EXPECT_EQ(config.languageCh, QString("ENGLISH"));
    EXPECT_EQ(config.maxProfiles, 3);
    EXPECT_EQ(config.group, 0);
    EXPECT_FALSE(config.recordData);
    EXPECT_FALSE(config.autoHelp);
    EXPECT_EQ(config.speakPoint, 25);
    EXPECT_EQ(config.silenceVal, 800);
    EXPECT_EQ(config.progressLocation, ProgressLocation::Home);
    EXPECT_EQ(config.edition, Edition::Standard);
    EXPECT_EQ(config.languageOptions[9], QString("NONE"));
    EXPECT_EQ(config.wizShow, QString("NONE"));
    EXPECT_EQ(config.scaling, 0);
    EXPECT_EQ(config.localWsdlFile, programFolder() + "varnolt.wsdl");
}

// A key present with an empty or non-numeric value reads as 0, not as its default; enumerated and
// language values are upper-cased. Paths, addresses and connection strings keep their case, with
// [APPDIR] and backslashes resolved into the program folder.
TEST_F(Configuration, ValuesAsTheyAreRead) {
    AppConfig config(programFolder());
    read(config,
         "GROUP=letters\n"
         "MAX_PROFILES=5\n"
         "SPEAK_POINT=\n"
         "RECORD_DATA=y\n"
         "AUTO_HELP=Yes\n"
         "LANGUAGECH=french\n"
         "LANGUAGE_OP2=german\n"
         "APPLICATIONTYPE=pellucanChina\n"
         "PROGRESS_LOCATION=server\n"
         "WSDL=https://Example.org/Service/Progress.WSDL\n"
         "LOCAL_DATABASE=DATA SOURCE=[APPDIR]\\Data\\MyCourse.db;\n"
         "PROGRESS_DATABASE=host=Db.School dbname=Varnolt\n"
         "THEME_FILE=[APPDIR]\\Themes\\Main.thm\n");
    EXPECT_EQ(config.group, 0);  // letters: 0, not the default
    EXPECT_EQ(config.maxProfiles, 5);
    EXPECT_EQ(config.speakPoint, 0);
    EXPECT_TRUE(config.recordData);  // flags compare upper-cased
    EXPECT_FALSE(config.autoHelp);   // anything but "Y" is no
    EXPECT_EQ(config.languageCh, QString("FRENCH"));
    EXPECT_EQ(config.languageOptions[1], QString("GERMAN"));
    EXPECT_EQ(config.edition, Edition::PellucanChina);
    EXPECT_EQ(config.progressLocation, ProgressLocation::Server);
    // Paths, addresses and connection strings keep their letters.
    EXPECT_EQ(config.wsdl, QString("https://Example.org/Service/Progress.WSDL"));
    EXPECT_EQ(config.localDatabase, "DATA SOURCE=" + programFolder() + "Data/MyCourse.db;");
    EXPECT_EQ(config.progressDatabase, QString("host=Db.School dbname=Varnolt"));
    EXPECT_EQ(config.themeFile, programFolder() + "Themes/Main.thm");
    EXPECT_EQ(config.languageFile(), programFolder() + "FRENCH/varnolt.lng");
}

// PROGRESS_LOCATION=WEB forces recordData on whatever RECORD_DATA says, and the rewrite stores the
// forced value.
TEST_F(Configuration, WebLocationSendsProgress) {
    AppConfig config(programFolder());
    read(config, "RECORD_DATA=N\nPROGRESS_LOCATION=WEB\n");
    EXPECT_TRUE(config.recordData);
    ASSERT_TRUE(config.writeConfiguration());
    const QByteArray written = readFile(configFile());
    EXPECT_TRUE(written.contains("\nRECORD_DATA=Y\n"));
    EXPECT_FALSE(written.contains("RECORD_DATA=N"));
}

// Lines of unknown keys, remarks and unknown blocks survive a rewrite, while known keys are
// written into their own blocks in a fixed layout with defaults filled in.
TEST_F(Configuration, RewriteCarriesOtherConcernsThrough) {
    AppConfig config(programFolder());
    read(config,
         "ENV_WEIGHT=0.25\n"
         "{Web stuff}\n"
         "SOAP_TIMEOUT=30\n"
         "LANGUAGECH=ENGLISH\n"
         "; a remark the user wrote\n"
         "{Sound Settings}\n"
         "SPEAK_POINT=31\n"
         "MIC_NAME=[APPDIR]\\mic\n"
         "{Printing}\n"
         "PAPER=A4\n"
         "\n"
         "MARGIN=10\n"
         "GROUP=4\n"
         "{Database stuff}\n"
         "LOCAL_DATABASE=DATA SOURCE=[APPDIR]\\Data\\varnolt.db;\n"
         "APPLICATIONTYPE=SOMETHING ELSE\n"
         "POOL=3\n");
    // GROUP sits in {Printing} yet is found; on writing it moves to {General}.
    EXPECT_EQ(config.group, 4);  // a known key is found in any block
    // setConfigValue replaces an unknown key's value in place; the new key appears in {General} in
    // the expected text.
    config.setConfigValue("SOAP_TIMEOUT", "45");
    config.setConfigValue("NEW_KEY", "new");
    ASSERT_TRUE(config.writeConfiguration());

    // Lines before any header gain a {General} header, and the known blocks come first in a fixed
    // order. The unknown {Printing} block follows with its blank line dropped, and the remark
    // stays in its block. The database path keeps [APPDIR] while its later separators become '/'.
    const QString expected =
        "{General}\n"
        "ENV_WEIGHT=0.25\n"
        "NEW_KEY=new\n"
        "MAX_PROFILES=3\n"
        "GROUP=4\n"
        "RECORD_DATA=N\n"
        "AUTO_HELP=N\n"
        "\n"
        "{Web stuff}\n"
        "WSDL=\n"
        "SOAP_TIMEOUT=45\n"
        "; a remark the user wrote\n"
        "LANGUAGECH=ENGLISH\n"
        "LANGUAGE_OP1=NONE\nLANGUAGE_OP2=NONE\nLANGUAGE_OP3=NONE\nLANGUAGE_OP4=NONE\nLANGUAGE_OP5="
        "NONE\n"
        "LANGUAGE_OP6=NONE\nLANGUAGE_OP7=NONE\nLANGUAGE_OP8=NONE\nLANGUAGE_OP9=NONE\nLANGUAGE_OP10="
        "NONE\n"
        "WIZ_SHOW=NONE\n"
        "THEME_FILE=\n"
        "\n"
        "HELP_FILE=\n"
        "\n"
        "{Sound Settings}\n"
        "SPEAK_POINT=31\n"
        "SILENCE_VAL=800\n"
        "MIC_NAME=[APPDIR]\\mic\n"  // carried as written, placeholder and all
        "\n"
        "{Database stuff}\n"
        "LOCAL_DATABASE=DATA SOURCE=[APPDIR]\\Data/varnolt.db;\n"
        "PROGRESS_LOCATION=HOME\n"
        "PROGRESS_DATABASE=\n"  // the standard edition writes no APPLICATIONTYPE
        "SCALING=0\n"
        "HOME_PASSWORD=VARNHOME\n"
        "PROTECT_KEY=90\n"
        "POOL=3\n"
        "\n"
        "{Printing}\n"
        "PAPER=A4\n"
        "MARGIN=10\n";
    EXPECT_EQ(QString::fromUtf8(readFile(configFile())), expected);

    // Reading what was written and writing again changes nothing.
    AppConfig again(programFolder());
    // A second object reading the written file and writing again must produce identical text, so
    // the layout is stable across starts.
    again.readConfiguration();
    EXPECT_EQ(again.configString("SOAP_TIMEOUT", ""), QString("45"));
    ASSERT_TRUE(again.writeConfiguration());
    EXPECT_EQ(QString::fromUtf8(readFile(configFile())), expected);
}

// The backup is the file as it was before the last write that changed it: first the hand-written
// file, then the first rewrite.
TEST_F(Configuration, BackupHoldsThePreviousFile) {
    AppConfig config(programFolder());
    read(config, "GROUP=1\n");
    const QByteArray first = readFile(configFile());

    ASSERT_TRUE(config.writeConfiguration());
    const QByteArray second = readFile(configFile());
    EXPECT_EQ(readFile(backupFile()), first);

    config.group = 2;
    ASSERT_TRUE(config.writeConfiguration());
    EXPECT_EQ(readFile(backupFile()), second);
    EXPECT_TRUE(readFile(configFile()).contains("\nGROUP=2\n"));

    // Writing the same values again keeps the backup of the last real change.
    ASSERT_TRUE(config.writeConfiguration());
    EXPECT_EQ(readFile(backupFile()), second);
    // No temporary file may remain after any save.
    EXPECT_TRUE(leftoverFiles().isEmpty()) << qPrintable(leftoverFiles().join(", "));
}

// failNextWriteForTesting makes only the next write fail. The file must stay byte-identical with
// no temporary left, and the following write succeeds with the value still held in memory.
TEST_F(Configuration, FailedWriteLeavesTheFileWhole) {
    AppConfig config(programFolder());
    read(config, "GROUP=1\nOTHER=kept\n");
    const QByteArray before = readFile(configFile());

    config.group = 9;
    config.failNextWriteForTesting();
    EXPECT_FALSE(config.writeConfiguration());
    EXPECT_EQ(readFile(configFile()), before);
    EXPECT_TRUE(leftoverFiles().isEmpty()) << qPrintable(leftoverFiles().join(", "));

    ASSERT_TRUE(config.writeConfiguration());
    EXPECT_TRUE(readFile(configFile()).contains("\nGROUP=9\n"));
}

// Paths into the user's data folder are written relative to it: a data folder copied to another
// home, with its configuration, must use the copied database, not write into the old one.
// Values an older version wrote as absolute paths still read; paths elsewhere stay absolute.
TEST_F(Configuration, DataFolderPathsAreStoredRelativeToIt) {
    // A path outside the data folder, showing that only paths under it are stored relative to
    // [DATADIR].
    const QString outside = m_home.path() + "/elsewhere/help.html";
    AppConfig config(programFolder());
    read(config, ("LOCAL_DATABASE=DATA SOURCE=" + dataFolder() + "My Scores.db;MODE=rw\n" +
                  "THEME_FILE=" + dataFolder() + "Themes/Main.thm\n" + "HELP_FILE=" + outside +
                  "\n")
                     .toUtf8());
    EXPECT_EQ(config.localDatabase, "DATA SOURCE=" + dataFolder() + "My Scores.db;MODE=rw");
    EXPECT_EQ(config.themeFile, dataFolder() + "Themes/Main.thm");
    ASSERT_TRUE(config.writeConfiguration());
    const QByteArray written = readFile(configFile());
    // On writing, the data-folder prefix becomes [DATADIR] and one backslash, and the rest of the
    // path keeps its forward slashes.
    EXPECT_TRUE(written.contains("\nLOCAL_DATABASE=DATA SOURCE=[DATADIR]\\My Scores.db;MODE=rw\n"))
        << written.constData();
    EXPECT_TRUE(written.contains("\nTHEME_FILE=[DATADIR]\\Themes/Main.thm\n"));
    EXPECT_TRUE(written.contains(("\nHELP_FILE=" + outside + "\n").toUtf8()));

    // A second home holding only the written configuration. Pointing VARNOLT_HOME at it makes
    // [DATADIR] resolve there, while the outside path reads back unchanged; TearDown restores the
    // variable afterwards.
    QTemporaryDir copy;
    ASSERT_TRUE(copy.isValid());
    writeFile(copy.path() + "/config/varnolt.cfg", written);
    qputenv("VARNOLT_HOME", copy.path().toUtf8());
    AppConfig copied(programFolder());
    copied.readConfiguration();
    EXPECT_EQ(copied.localDatabase, "DATA SOURCE=" + copy.path() + "/data/My Scores.db;MODE=rw");
    EXPECT_EQ(copied.themeFile, copy.path() + "/data/Themes/Main.thm");
    EXPECT_EQ(copied.helpFile, outside);
}

TEST_F(Configuration, DamagedFileIsNeverRewritten) {
    AppConfig config(programFolder());
    // The explicit length of 18 keeps the embedded zero bytes; such a file must make
    // writeConfiguration fail and stay byte for byte as it was.
    const QByteArray damaged("GROUP=1\n\0\0\x01garbage", 18);
    read(config, damaged);
    EXPECT_FALSE(config.writeConfiguration());
    EXPECT_EQ(readFile(configFile()), damaged);
}

}  // namespace

}  // namespace varnolt
