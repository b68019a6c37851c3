// The two key=value readers: what a value reads as, placeholders, and files that are not what
// they should be.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "ConfigTestFixture.h"
#include "config/KeyValueFile.h"
#include "config/Utf16KeyValueFile.h"

namespace varnolt {

namespace {

// CRLF line endings throughout. Each line exercises one reading rule checked below: lines without
// '=', a second '=', duplicates, lower-case and spaced keys, and placeholders in and out of
// leading position.
const QByteArray kSettingsFile =
    "{General}\r\n"
    "GROUP=abc\r\n"
    "MAX_PROFILES=7\r\n"
    "EMPTY=\r\n"
    "a line without the sign\r\n"
    "A=b=c\r\n"
    "PATH=[APPDIR]\\Data\\x.db\r\n"
    "LNG=[LNGDIR]\\Help\\a.html\r\n"
    "DEF=[LNGDIRDEF]\\Help\\a.html\r\n"
    "LATER=x [APPDIR]\\y\r\n"
    "NOTPLACEHOLDER=[APPDIR]y\r\n"
    "DUP=first\r\n"
    "DUP=second\r\n"
    "lower=1\r\n"
    "SPACED = 5\r\n";

class SettingsFile : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        m_path = m_dir.filePath("test.cfg");
    }
    // Writes the bytes to one file in a temporary folder and loads them with /opt/prog/ as program
    // folder and FRENCH as language; the placeholder expectations below depend on both.
    KeyValueFile::LoadResult load(const QByteArray& bytes) {
        ConfigTest::writeFile(m_path, bytes);
        return m_settings.load(m_path, PathPlaceholders{"/opt/prog/", "FRENCH"});
    }
    QTemporaryDir m_dir;
    QString m_path;
    KeyValueFile m_settings;
};

TEST_F(SettingsFile, ValuesDefaultsAndPlaceholders) {
    ASSERT_EQ(load(kSettingsFile), KeyValueFile::LoadResult::Loaded);

    struct StringCase {
        const char* key;
        const char* expected;
    };
    // [LNGDIR] resolves to the program folder plus the language, and [LNGDIRDEF] to the program
    // folder plus ENGLISH whatever the language; backslashes after a resolved placeholder become
    // '/'.
    const StringCase strings[] = {
        {"A", "b=c"},  // only the first "=" splits
        {"EMPTY", ""},
        {"PATH", "/opt/prog/Data/x.db"},
        {"LNG", "/opt/prog/FRENCH/Help/a.html"},
        {"DEF", "/opt/prog/ENGLISH/Help/a.html"},
        {"LATER", "x [APPDIR]\\y"},  // only a leading placeholder is resolved on loading
        {"NOTPLACEHOLDER", "[APPDIR]y"},
        {"DUP", "first"},
        {"LOWER", "default"},   // keys are case-sensitive
        {"SPACED", "default"},  // the key is everything before "=", blank included
        {"MISSING", "default"},
    };
    for (const auto& c : strings)
        EXPECT_EQ(m_settings.readString(c.key, "default"), QString(c.expected)) << c.key;

    struct IntCase {
        const char* key;
        int expected;
    };
    // readInteger gives the default only for an absent key; a present but empty or non-numeric
    // value reads as 0.
    const IntCase integers[] = {
        {"GROUP", 0},  // present but not a number: 0, not the default
        {"MAX_PROFILES", 7}, {"EMPTY", 0}, {"MISSING", 42}, {"lower", 1},
    };
    for (const auto& c : integers) EXPECT_EQ(m_settings.readInteger(c.key, 42), c.expected) << c.key;
}

// Lines before the first header form a block with an empty header, and headers keep their braces.
// Remark lines are kept too, while findRawValue returns the value before placeholder resolution.
TEST_F(SettingsFile, KeepsBlocksAndLinesAsWritten) {
    ASSERT_EQ(load("OUTSIDE=1\n{One}\nX=[APPDIR]\\a\n; note\n{Two}\nY=2\n"),
              KeyValueFile::LoadResult::Loaded);
    const auto& blocks = m_settings.blocks();
    ASSERT_EQ(blocks.size(), 3);
    EXPECT_EQ(blocks[0].header, QString());
    EXPECT_EQ(blocks[0].lines, QStringList{"OUTSIDE=1"});
    EXPECT_EQ(blocks[1].header, QString("{One}"));
    EXPECT_EQ(blocks[1].lines, (QStringList{"X=[APPDIR]\\a", "; note"}));
    EXPECT_EQ(blocks[2].lines, QStringList{"Y=2"});
    QString raw;
    ASSERT_TRUE(m_settings.findRawValue("X", &raw));
    EXPECT_EQ(raw, QString("[APPDIR]\\a"));
}

TEST_F(SettingsFile, FilesThatAreNotSettings) {
    // A missing file loads as Missing, and reads then fall back to their defaults.
    EXPECT_EQ(m_settings.load(m_dir.filePath("none.cfg"), "/p/"),
              KeyValueFile::LoadResult::Missing);
    EXPECT_EQ(m_settings.readInteger("GROUP", 3), 3);

    // Saved as UTF-16, or overwritten by something else: nothing may be read from it.
    EXPECT_EQ(load(QByteArray("\xFF\xFEG\0R\0", 6)), KeyValueFile::LoadResult::Damaged);
    EXPECT_FALSE(m_settings.findValue("GROUP", nullptr));

    // A folder path loads as Unreadable.
    EXPECT_EQ(m_settings.load(m_dir.path(), "/p/"), KeyValueFile::LoadResult::Unreadable);

    // Older files in an 8-bit code page keep every character.
    ASSERT_EQ(load("NAME=Caf\xE9\n"), KeyValueFile::LoadResult::Loaded);
    EXPECT_EQ(m_settings.readString("NAME", ""), QString::fromUtf8("Caf\xC3\xA9"));
    ASSERT_EQ(load("NAME=Caf\xC3\xA9\n"), KeyValueFile::LoadResult::Loaded);
    EXPECT_EQ(m_settings.readString("NAME", ""), QString::fromUtf8("Caf\xC3\xA9"));
}

// ---- UTF-16 language files ---------------------------------------------------------------------

QByteArray utf16le(const QString& text, bool bom = true) {
    // Encodes each UTF-16 code unit low byte first, optionally after the FF FE mark; a character
    // outside the BMP is already two QChars, so it is written as a surrogate pair.
    QByteArray out = bom ? QByteArray("\xFF\xFE", 2) : QByteArray();
    for (const QChar c : text) {
        out.append(char(c.unicode() & 0xFF));
        out.append(char(c.unicode() >> 8));
    }
    return out;
}

TEST(LanguageFile, ReadsUtf16WithByteOrderMark) {
    struct Case {
        const char* name;
        QByteArray bytes;
        const char* key;
        QString expected;
    };
    const QString pound =
        QString::fromUtf8("\xC2\xA3 \xF0\x9F\x98\x80");  // one BMP, one surrogate pair
    // Inputs without the FF FE mark, the big-endian one included, load nothing and give the
    // default. In the truncated case the text is 8 units, 18 bytes with the mark; keeping 17
    // leaves 7 whole units, "A=1\nB=2", plus one stray byte that is dropped, so B reads 2.
    const Case cases[] = {
        {"lf", utf16le("A=1\nB=2\n"), "B", "2"},
        {"crlf", utf16le("A=1\r\nB=2\r\n"), "A", "1"},
        {"cr", utf16le("A=1\rB=2"), "B", "2"},
        {"equals removed", utf16le("A=x=y=z\n"), "A", "xyz"},
        {"first of two", utf16le("A=1\nA=2\n"), "A", "1"},
        {"no sign ignored", utf16le("just text\nA=1\n"), "A", "1"},
        {"non-Latin", utf16le("A=" + pound + "\n"), "A", pound},
        {"case-sensitive", utf16le("a=1\n"), "A", "default"},
        {"no byte-order mark", utf16le("A=1\n", false), "A", "default"},
        {"big-endian mark",
         QByteArray("\xFE\xFF\0A\0=\0"
                    "1",
                    8),
         "A", "default"},
        {"empty", QByteArray(), "A", "default"},
        {"mark only", QByteArray("\xFF\xFE", 2), "A", "default"},
        // A file cut inside a character keeps what came before the cut.
        {"truncated", utf16le("A=1\nB=22").left(2 + 2 * 7 + 1), "B", "2"},
    };
    for (const auto& c : cases) {
        // A fresh reader per case, so no pair carries over between cases.
        Utf16KeyValueFile texts;
        texts.loadFromBytes(c.bytes);
        EXPECT_EQ(texts.text(c.key, "default"), c.expected) << c.name;
    }
}

TEST(LanguageFile, MissingFileGivesDefaults) {
    Utf16KeyValueFile texts;
    EXPECT_FALSE(texts.load("/nonexistent/varnolt.lng"));
    EXPECT_EQ(texts.text("BEGINNER", "Beginner"), QString("Beginner"));
}

}  // namespace

}  // namespace varnolt
