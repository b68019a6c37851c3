// Shared routines: path placeholders, locations, messages without a presenter, and the
// connection secret.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "ConfigTestFixture.h"
#include "config/AppConfig.h"
#include "config/ConnectionSecret.h"
#include "config/MessagePresenter.h"

namespace varnolt {

namespace {

// parseLocation ignores case, as "WEB" shows, and falls back to Home for text it does not know;
// the loop then checks that the text of each of the three locations parses back to that location.
TEST(Locations, TextAndParsing) {
    EXPECT_EQ(AppConfig::parseLocation("server"), ProgressLocation::Server);
    EXPECT_EQ(AppConfig::parseLocation("WEB"), ProgressLocation::Web);
    EXPECT_EQ(AppConfig::parseLocation("elsewhere"), ProgressLocation::Home);
    for (auto location : {ProgressLocation::Home, ProgressLocation::Server, ProgressLocation::Web})
        EXPECT_EQ(AppConfig::parseLocation(AppConfig::locationText(location)), location);
}

// The configuration library has no GUI: without a presenter of their own, tools' errors and
// warnings reach standard error with their caption instead of waiting for a box.
TEST(Messages, WithoutAPresenterGoToStandardError) {
    // Capturing starts before the presenter exists, so everything it writes is caught. The
    // expected text shows the error under the caption "Error" and the warning, given after
    // setProductName, under the product name.
    testing::internal::CaptureStderr();
    StandardErrorPresenter presenter;
    presenter.showError(QStringLiteral("The pack is damaged"));
    presenter.setProductName(QStringLiteral("Varnolt Home"));
    presenter.showWarning(QStringLiteral("No audio output"));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Error: The pack is damaged\nVarnolt Home: No audio output\n");
}

class Paths : public ConfigTest {};

TEST_F(Paths, ExpandAndCollapse) {
    // The program folder gains a trailing "/", which the expected expansions below rely on.
    AppConfig utilities("/opt/Varnolt/share/varnolt");
    // [LNGDIR] expands to this language's folder, while [LNGDIRDEF] stays on ENGLISH whatever is
    // set here.
    utilities.languageCh = "FRENCH";
    ASSERT_EQ(utilities.programFolder, QString("/opt/Varnolt/share/varnolt/"));

    struct Case {
        const char* stored;
        const char* expanded;
    };
    // Backslashes after a placeholder become "/" up to the first ";", so "MODE=Rw\x" keeps its
    // backslash. Text without a placeholder comes back unchanged, backslashes included.
    const Case expand[] = {
        {"[APPDIR]\\Data\\x.db", "/opt/Varnolt/share/varnolt/Data/x.db"},
        {"[LNGDIR]\\Help\\a.html", "/opt/Varnolt/share/varnolt/FRENCH/Help/a.html"},
        {"[LNGDIRDEF]\\Help\\a.html", "/opt/Varnolt/share/varnolt/ENGLISH/Help/a.html"},
        // Further in, as in a connection string: the text before it stays, the path ends at ";".
        {"DATA SOURCE=[APPDIR]\\Data\\x.db;MODE=Rw\\x",
         "DATA SOURCE=/opt/Varnolt/share/varnolt/Data/x.db;MODE=Rw\\x"},
        {"plain text", "plain text"},
        {"Mixed\\Case\\Path", "Mixed\\Case\\Path"},
    };
    for (const auto& c : expand)
        EXPECT_EQ(utilities.expandPath(c.stored), QString(c.expanded)) << c.stored;

    // Collapsing swaps a leading program folder, matched in any case, for "[APPDIR]\" and leaves
    // the rest of the path with its "/" separators. It also works after "DATA SOURCE=". A path
    // outside the folder is returned as it is.
    const Case collapse[] = {
        {"/opt/Varnolt/share/varnolt/Data/x.db", "[APPDIR]\\Data/x.db"},
        {"/OPT/varnolt/SHARE/varnolt/Data/x.db", "[APPDIR]\\Data/x.db"},  // compared without case
        {"DATA SOURCE=/opt/Varnolt/share/varnolt/a.db;", "DATA SOURCE=[APPDIR]\\a.db;"},
        {"/home/u/Data/x.db", "/home/u/Data/x.db"},
    };
    for (const auto& c : collapse)
        EXPECT_EQ(utilities.collapsePath(c.stored), QString(c.expanded)) << c.stored;

    // What is written comes back as it was.
    const QString path = "/opt/Varnolt/share/varnolt/Sub Dir/Name.db";
    // The path collapses to "[APPDIR]\Sub Dir/Name.db" and expands back to the same text, space
    // included.
    EXPECT_EQ(utilities.expandPath(utilities.collapsePath(path)), path);
}

TEST_F(Paths, FoldersFollowVarnoltHome) {
    // The fixture's home directory decides all four locations: the config and data folders it
    // reports, "state/" directly under the home, and the test wave file inside the data folder.
    AppConfig utilities(programFolder());
    EXPECT_EQ(utilities.configFolder, configFolder());
    EXPECT_EQ(utilities.userDataFolder, dataFolder());
    EXPECT_EQ(utilities.stateFolder, m_home.path() + "/state/");
    EXPECT_EQ(utilities.testWavePath(), dataFolder() + "test.wav");
}

// ---- connection secret
// ----------------------------------------------------------------------------

TEST(ConnectionSecret, TakesThePasswordOutInEachStyle) {
    struct Case {
        const char* connection;
        bool found;
        const char* rest;
        const char* password;
    };
    // The cases cover key=value text with plain, spaced and quoted values (escaped quotes and
    // backslashes are unescaped), a URI whose percent-encoded password is decoded and whose
    // ":password" leaves the user part, and ";"-separated keys written as "Password" or "PWD".
    // Text without a password, including empty text, reports not found.
    const Case cases[] = {
        {"host=db port=5432 password=S3cr3t dbname=varnolt", true,
         "host=db port=5432 dbname=varnolt", "S3cr3t"},
        {"host=db password = 'two words' user=u", true, "host=db user=u", "two words"},
        {"host=db password='a \\'q\\' b\\\\' user=u", true, "host=db user=u", "a 'q' b\\"},
        {"postgresql://anna:pa%40ss@db:5432/varnolt", true, "postgresql://anna@db:5432/varnolt",
         "pa@ss"},
        {"Provider=SQLOLEDB;Password=Xy;User ID=sa;Data Source=S", true,
         "Provider=SQLOLEDB;User ID=sa;Data Source=S", "Xy"},
        {"PWD=Xy;UID=sa", true, "UID=sa", "Xy"},
        {"host=db user=u", false, "host=db user=u", ""},
        {"", false, "", ""},
    };
    for (const auto& c : cases) {
        QString rest = c.connection;
        QString password;
        EXPECT_EQ(ConnectionSecret::takePassword(c.connection, &rest, &password), c.found)
            << c.connection;
        // When nothing is found, neither output is checked.
        if (!c.found) continue;
        EXPECT_EQ(rest, QString(c.rest)) << c.connection;
        EXPECT_EQ(password, QString(c.password)) << c.connection;
    }
}

TEST(ConnectionSecret, AddedPasswordComesBackOut) {
    // The password holds a space, a quote, a backslash, ";" and "=", so every style has to quote
    // or escape it to read it back.
    const QString password = "p a's\\s;w=";
    for (const char* connection :
         {"host=db user=u", "postgresql://u@db/v", "User ID=sa;Data Source=S", ""}) {
        const QString full = ConnectionSecret::addPassword(connection, password);
        QString rest;
        QString back;
        ASSERT_TRUE(ConnectionSecret::takePassword(full, &rest, &back)) << connection;
        EXPECT_EQ(back, password) << connection;
        // Both sides lose their ";" before comparing, because adding and taking out may leave
        // separators other than the original ones.
        EXPECT_EQ(rest.remove(';'), QString(connection).remove(';')) << connection;
    }
}

TEST(ConnectionSecret, RestoresOnlyMethodOne) {
    const QString plain = QString::fromUtf8("host=db password=Gr\xC3\xBC\xC3\x9F");
    // protectMethod01 produces an upper-case text that starts with the tag "ENCR_01".
    const QString protectedForm = ConnectionSecret::protectMethod01(plain, 0x5A);
    ASSERT_TRUE(protectedForm.startsWith("ENCR_01"));
    EXPECT_EQ(protectedForm, protectedForm.toUpper());

    struct Case {
        QString stored;
        ConnectionSecret::RestoreResult result;
    };
    // Only the "ENCR_01" tag followed by the body protectMethod01 wrote gets restored. Other tags
    // ("00", "-1", "02") and the short bodies "ZZ" and "ABC" are left as they are, and text
    // without the tag is NotProtected.
    const Case cases[] = {
        {protectedForm, ConnectionSecret::RestoreResult::Restored},
        {"host=db", ConnectionSecret::RestoreResult::NotProtected},
        {"ENCR_00" + protectedForm.mid(7), ConnectionSecret::RestoreResult::LeftAsIs},
        {"ENCR_-1" + protectedForm.mid(7), ConnectionSecret::RestoreResult::LeftAsIs},
        {"ENCR_02" + protectedForm.mid(7), ConnectionSecret::RestoreResult::LeftAsIs},
        {"ENCR_01ZZ", ConnectionSecret::RestoreResult::LeftAsIs},
        {"ENCR_01ABC", ConnectionSecret::RestoreResult::LeftAsIs},
    };
    for (const auto& c : cases) {
        // The "untouched" sentinel shows that the output is written only for Restored.
        QString restored = "untouched";
        EXPECT_EQ(ConnectionSecret::restore(c.stored, 0x5A, &restored), c.result)
            << qPrintable(c.stored);
        if (c.result == ConnectionSecret::RestoreResult::Restored)
            EXPECT_EQ(restored, plain);
        else
            EXPECT_EQ(restored, QString("untouched"));
    }
}

TEST(ConnectionSecret, SecretFileIsForTheUserOnly) {
    QTemporaryDir dir;
    const QString path = dir.filePath("secret");
    // The masked permissions must be exactly owner read and write.
    ASSERT_TRUE(ConnectionSecret::writeSecretFile(path, "S3cr3t"));
    EXPECT_EQ(QFile::permissions(path) & 0xF0FF, QFile::ReadOwner | QFile::WriteOwner);
    QString back;
    ASSERT_TRUE(ConnectionSecret::readSecretFile(path, &back));
    EXPECT_EQ(back, QString("S3cr3t"));

    // A file others may read is narrowed when it is read.
    QFile::setPermissions(
        path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther | QFile::ReadGroup);
    // Reading the secret file has a side effect: group and other read bits added here are removed
    // again.
    ASSERT_TRUE(ConnectionSecret::readSecretFile(path, &back));
    EXPECT_EQ(QFile::permissions(path) & 0xF0FF, QFile::ReadOwner | QFile::WriteOwner);
}

}  // namespace

}  // namespace varnolt
