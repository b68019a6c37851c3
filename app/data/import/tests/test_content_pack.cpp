// Packs written by the writer unpack to the same files; a damaged or hostile pack leaves both
// target folders exactly as they were and says why.
#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QTemporaryDir>

#include <cerrno>

#include "ContentDefinitions.h"
#include "ContentPackWriter.h"
#include "ImportWorkFolder.h"
#include "UnpackContentPack.h"

namespace varnolt {

namespace {

// The ASSERTs in this void helper end only the helper when they fail; the failure is still
// recorded and the calling test goes on.
void writeFile(const QString& path, const QByteArray& bytes) {
    // Parent folders are made first, so nested targets such as Torvin/hello.wav can be written
    // into folders that do not exist yet.
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// An unreadable or absent file reads as the marker "<missing>", not as empty bytes, so a missing
// file never equals an expected empty file such as Lessa/empty.dat.
QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Every folder, file and link below root, hidden ones included, with the files' content.
QMap<QString, QByteArray> snapshot(const QString& root) {
    QMap<QString, QByteArray> all;
    // Hidden entries are listed so that work folders beside the targets, whose names start with a
    // dot, show up in a snapshot.
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info(path);
        // Keys are relative to root, so two snapshots of the same root taken before and after an
        // unpack compare as equal maps.
        const QString key = QDir(root).relativeFilePath(path);
        // Links are checked before isDir because QFileInfo::isDir follows the link; a link to a
        // folder is therefore recorded by its target, not as a folder.
        if (info.isSymLink())
            all[key] = "link:" + info.symLinkTarget().toUtf8();
        else if (info.isDir())
            all[key] = "<folder>";
        else
            all[key] = readFile(path);
    }
    return all;
}

// Builds one entry in the pack's name*size*content framing; for example, entry("a", "xy") gives
// "a*2*xy". The size field lets the content hold '*' or zero bytes.
QByteArray entry(const QByteArray& name, const QByteArray& content) {
    return name + '*' + QByteArray::number(content.size()) + '*' + content;
}

// A single theme-items line; the test below expects its first word, hello, to parse into two
// syllables.
const QByteArray kThemeItems =
    "US,Travel_BEG,[hello],WORD,MALE,[hello_m.wav],NORMAL,[a greeting],"
    "[hello,[hel,1,[-17,0,10,1][3,10,20,1]][lo,0,[-31,20,30,1][16,30,60,1]]]\n";
const QByteArray kAssessments = "US,First test,BEG,MALE,[hello]\n";
const QByteArray kMinimalPairs = "US,[ship or sheep],MALE,[ship],[sheep],2,1\n";

// Each test gets a fresh temporary base. Both targets and the pack lie under it, so one snapshot
// of the base covers everything an unpack could touch.
class ContentPackTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(m_base.isValid());
        // Neither target folder is created here. The damaged-pack test relies on the words folder
        // being absent at the start.
        m_targets.definitionsFolder = m_base.filePath("temp");
        m_targets.wordsFolder = m_base.filePath("data/Data/SoundData/words_dat");
        m_packFile = m_base.filePath("in/rt2453.pck");
        QDir().mkpath(m_base.filePath("in"));
    }

    // Always unpacks the one pack path m_packFile into m_targets.
    UnpackResult unpack(const UnpackOptions& options = {}) {
        return unpackContentPack(m_packFile, m_targets, options);
    }

    QTemporaryDir m_base;
    PackTargets m_targets;
    QString m_packFile;
};

TEST_F(ContentPackTest, WrittenPackUnpacksToTheSameFilesAndParses) {
    // Larger than one copy block, and holding the separator and zero bytes.
    QByteArray recording;
    // char(i * 7) wraps around, so the 20000 bytes pass through every byte value, zero included.
    for (int i = 0; i < 20000; ++i) recording.append(char(i * 7));
    recording.append("*12*");
    writeFile(m_base.filePath("source.wav"), recording);
    // An old definition file the new pack lacks goes; an old recording is replaced.
    writeFile(m_targets.definitionsFolder + "/assessment.ass", "stale\n");
    writeFile(m_targets.wordsFolder + "/Torvin/hello.wav", "old");

    ContentPackWriter writer(m_packFile);
    ASSERT_TRUE(writer.open());
    ASSERT_TRUE(writer.addFile("themeitems.thi", kThemeItems));
    ASSERT_TRUE(writer.addFile("minpairs.mnp", kMinimalPairs));
    // Pack names use backslashes. Names with a folder land under wordsFolder with '/' separators,
    // as the path checked below shows, while bare definition names land in definitionsFolder.
    ASSERT_TRUE(writer.addFileFrom("Torvin\\hello.wav", m_base.filePath("source.wav")));
    ASSERT_TRUE(writer.addFile("Lessa\\deep\\hello_phoneme.dat", "1 2 3\n"));
    // A zero-length entry must still produce an empty file, not a missing one.
    ASSERT_TRUE(writer.addFile("Lessa\\empty.dat", QByteArray()));
    ASSERT_TRUE(writer.commit()) << writer.errorText().toStdString();

    QStringList trace;
    qint64 lastPosition = -1;
    qint64 seenSize = -1;
    UnpackOptions options;
    options.trace = [&](const QString& line) { trace << line; };
    // Positions must never go backwards. The last position reported must equal the pack's full
    // size, integrity record included.
    options.progress = [&](qint64 position, qint64 size) {
        EXPECT_GE(position, lastPosition);
        lastPosition = position;
        seenSize = size;
    };
    const UnpackResult result = unpack(options);
    ASSERT_TRUE(result.ok) << result.errorText.toStdString();

    EXPECT_EQ(readFile(m_targets.definitionsFolder + "/themeitems.thi"), kThemeItems);
    EXPECT_EQ(readFile(m_targets.definitionsFolder + "/minpairs.mnp"), kMinimalPairs);
    EXPECT_FALSE(QFile::exists(m_targets.definitionsFolder + "/assessment.ass"));
    EXPECT_EQ(readFile(m_targets.wordsFolder + "/Torvin/hello.wav"), recording);
    EXPECT_EQ(readFile(m_targets.wordsFolder + "/Lessa/deep/hello_phoneme.dat"), "1 2 3\n");
    EXPECT_EQ(readFile(m_targets.wordsFolder + "/Lessa/empty.dat"), QByteArray());

    // Entries come back in pack order, so index 2 is the third file added, the recording.
    ASSERT_EQ(result.entries.size(), 5);
    EXPECT_EQ(result.entries[2].name, "Torvin\\hello.wav");
    EXPECT_TRUE(result.entries[2].isWordFile);
    EXPECT_EQ(result.entries[2].path, m_targets.wordsFolder + "/Torvin/hello.wav");
    // Each written entry traces one line of the form "name : size", which is why five entries give
    // five lines.
    EXPECT_EQ(trace.value(0), QString("themeitems.thi : %1").arg(kThemeItems.size()));
    EXPECT_EQ(trace.size(), 5);
    EXPECT_TRUE(result.warnings.isEmpty()) << result.warnings.join('\n').toStdString();
    EXPECT_EQ(lastPosition, QFileInfo(m_packFile).size());
    EXPECT_EQ(seenSize, QFileInfo(m_packFile).size());

    // No working folder is left beside the targets.
    for (const QString& key : snapshot(m_base.path()).keys())
        EXPECT_FALSE(key.contains("-unpack-")) << key.toStdString();

    // The unpacked definitions must also parse. assessment.ass was removed because the pack lacks
    // it, so its section reports not found.
    const ContentDefinitions definitions = readContentDefinitions(m_targets.definitionsFolder);
    EXPECT_TRUE(definitions.ok()) << definitions.errors().join('\n').toStdString();
    EXPECT_TRUE(definitions.themeItems.found);
    EXPECT_FALSE(definitions.assessments.found);
    ASSERT_EQ(definitions.themeItems.lines.size(), 1);
    EXPECT_EQ(definitions.themeItems.lines[0].words.value(0).syllables.size(), 2);
    ASSERT_EQ(definitions.minimalPairs.lines.size(), 1);
    EXPECT_EQ(definitions.minimalPairs.lines[0].secondWord, "sheep");
    EXPECT_EQ(definitions.recordLines(), 2);
}

// One damaged pack, a fragment of the expected error text, and the limits to unpack under. The
// limits default to a default PackLimits, and cases override them positionally after why.
struct DamagedCase {
    const char* label;
    QByteArray pack;
    const char* why;  // part of the error text
    qint64 maxEntryBytes = PackLimits().maxEntryBytes;
    qint64 maxTotalBytes = PackLimits().maxTotalBytes;
    int maxEntries = PackLimits().maxEntries;
};

// A pack as the writer makes it: three entries between its integrity entries.
QByteArray writtenPack() {
    // The pack is read into memory before the temporary folder is removed on return.
    QTemporaryDir dir;
    const QString path = dir.filePath("p.pck");
    ContentPackWriter writer(path);
    writer.open();
    writer.addFile("themeitems.thi", kThemeItems);
    writer.addFile("Torvin\\a.wav", "RIFF");
    writer.addFile("Lessa\\b.wav", "RIFF2");
    writer.commit();
    return readFile(path);
}

TEST_F(ContentPackTest, DamagedPackChangesNothingAndSaysWhy) {
    // Two well-formed entries with no integrity record, so each case appended after them tests
    // only how its own tail is read.
    const QByteArray good = entry("themeitems.thi", kThemeItems) + entry("Torvin\\a.wav", "RIFF");
    const QByteArray written = writtenPack();
    // lastEntry is where the third entry's header starts. "Lessa\b.wav*" is 12 bytes and "5*" is 2
    // more, so the content "RIFF2" starts at +14 and +16 is its first 'F'.
    const qsizetype lastEntry = written.indexOf("Lessa\\b.wav*");
    // Offset of the closing integrity record, whose entry name is "#integrity".
    const qsizetype record = written.indexOf("#integrity*");
    QByteArray altered = written;
    // Changing a byte while keeping the size leaves the framing valid, so only the integrity check
    // can catch the change.
    altered[lastEntry + 16] = 'X';  // a byte of the last recording's content
    // A forward slash is refused outright, so "../x" and "/etc/x" fail on "/", while backslash
    // names are checked part by part. The "%2%1" case expects the name to appear literally in the
    // message. "huge count" has 19 digits, one over the 18-digit limit. "announcement not first"
    // appends a whole written pack after two entries, putting its opening integrity entry out of
    // place.
    const DamagedCase cases[] = {
        {"cut inside content", good + "Lessa\\b.wav*100*abc",
         "ends inside the entry \"Lessa\\b.wav\": 100 bytes announced, 3 left"},
        {"cut inside a name", good + "Lessa\\b.w", "ends inside an entry name"},
        {"cut inside a count", good + "Lessa\\b.wav*12", "ends inside the size"},
        {"trailing line end", good + "\n", "ends inside an entry name"},
        {"parent folder", good + entry("../x", "a"), "holds \"/\""},
        {"parent in backslashes", good + entry("..\\x", "a"), "leaves its folder with \"..\""},
        {"absolute", good + entry("/etc/x", "a"), "holds \"/\""},
        {"absolute backslash", good + entry("\\etc\\x", "a"), "is an absolute path"},
        {"drive letter", good + entry("C:\\x", "a"), "drive letter"},
        {"climbing out", good + entry("a/../../x", "a"), "holds \"/\""},
        {"climbing out with backslashes", good + entry("a\\..\\..\\x", "a"), "leaves its folder"},
        {"current folder", good + entry("a\\.\\x", "a"), "leaves its folder with \".\""},
        {"empty folder name", good + entry("a\\\\x", "a"), "empty folder or file name"},
        {"control character", good + entry("a\\b\x01.wav", "a"), "control character"},
        {"invalid UTF-8", good + entry("a\\\xff.wav", "a"), "not valid UTF-8"},
        {"empty name", good + entry("", "a"), "empty name"},
        {"count with letters", good + "Lessa\\b.wav*12a*123456789012",
         "is not a number of at most 18 digits: \"12a\""},
        {"count after a name with %", good + "Lessa\\%2%1.wav*1x*a",
         "entry \"Lessa\\%2%1.wav\" is not a number of at most 18 digits: \"1x\""},
        {"negative count", good + "Lessa\\b.wav*-1*", "not a number"},
        {"empty count", good + "Lessa\\b.wav**", "not a number"},
        {"count with blank", good + "Lessa\\b.wav* 1*a", "not a number"},
        {"huge count", good + "Lessa\\b.wav*9999999999999999999*", "not a number"},
        {"entry over the limit", good + entry("Lessa\\b.wav", QByteArray(1001, 'x')),
         "is too large: 1001 bytes (the limit is 1000)", 1000},
        {"pack over the limit", good + entry("Lessa\\b.wav", QByteArray(100, 'x')),
         "entries exceed 200 bytes", PackLimits().maxEntryBytes, 200},
        {"empty pack", QByteArray(), "holds no entries"},
        {"repeated entry", good + entry("Torvin\\a.wav", "RIFX"),
         "holds the entry \"Torvin\\a.wav\" more than once"},
        {"repeated definition file", good + entry("themeitems.thi", "x"), "more than once"},
        {"too many entries", good + entry("Lessa\\b.wav", "") + entry("Lessa\\c.wav", ""),
         "holds more than 3 entries", PackLimits().maxEntryBytes, PackLimits().maxTotalBytes, 3},
        // The writer's packs carry an integrity record: a cut anywhere, a changed byte or a
        // misplaced record is found.
        {"cut between two entries", written.left(lastEntry),
         "ends after 2 entries without its integrity record"},
        {"cut before the record", written.left(record),
         "ends after 3 entries without its integrity record"},
        {"one byte changed", altered, "does not match its 3 entries"},
        {"entry after the record", written + entry("Lessa\\c.wav", "x"),
         "goes on after its integrity record"},
        {"record without announcement", good + written.mid(record), "out of place"},
        {"announcement not first", good + written, "out of place"},
    };
    // An earlier import's files, which must survive.
    writeFile(m_targets.definitionsFolder + "/themeitems.thi", "old items\n");
    // These old definition files are part of every before-snapshot and must survive each failed
    // unpack.
    writeFile(m_targets.definitionsFolder + "/minpairs.mnp", "old pairs\n");
    for (const DamagedCase& c : cases) {
        SCOPED_TRACE(c.label);
        // The pack file is rewritten for each case before the snapshot, so the snapshot compares
        // the pack itself as well.
        writeFile(m_packFile, c.pack);
        const auto before = snapshot(m_base.path());
        UnpackOptions options;
        options.limits.maxEntryBytes = c.maxEntryBytes;
        options.limits.maxTotalBytes = c.maxTotalBytes;
        options.limits.maxEntries = c.maxEntries;
        // Every fault is found before the first entry is written out (which traces its line).
        QStringList trace;
        options.trace = [&](const QString& line) { trace << line; };
        const UnpackResult result = unpack(options);
        EXPECT_LE(trace.size(), 1) << trace.join('\n').toStdString();
        EXPECT_FALSE(result.ok);
        EXPECT_TRUE(result.errorText.contains(QString::fromUtf8(c.why)))
            << result.errorText.toStdString();
        // The whole base is compared, so this check catches a changed old file, a leftover work
        // folder and a stray new file alike.
        EXPECT_EQ(snapshot(m_base.path()), before);
        // This test never creates the words folder, so the folder existing afterwards would mean
        // the unpack made folders and failed to remove them.
        EXPECT_FALSE(QFileInfo::exists(m_targets.wordsFolder)) << "made folders are removed";
    }
}

// Packs made elsewhere carry no integrity record: they unpack, with a warning for the log.
TEST_F(ContentPackTest, PackWithoutIntegrityRecordUnpacksWithAWarning) {
    // Same framing as a written pack, but without the opening and closing integrity entries.
    writeFile(m_packFile, entry("themeitems.thi", kThemeItems) + entry("Torvin\\a.wav", "RIFF"));
    const UnpackResult result = unpack();
    ASSERT_TRUE(result.ok) << result.errorText.toStdString();
    EXPECT_EQ(result.entries.size(), 2);
    ASSERT_EQ(result.warnings.size(), 1);
    EXPECT_TRUE(result.warnings[0].contains("carries no integrity record"));
    EXPECT_EQ(readFile(m_targets.wordsFolder + "/Torvin/a.wav"), "RIFF");
}

TEST_F(ContentPackTest, TargetPathThroughSymbolicLinkIsRefused) {
    QTemporaryDir outside;
    ASSERT_TRUE(outside.isValid());
    QDir().mkpath(m_targets.wordsFolder);
    // Torvin becomes a link to an outside folder, so an entry under Torvin would be written
    // outside the targets.
    ASSERT_TRUE(QFile::link(outside.path(), m_targets.wordsFolder + "/Torvin"));
    // Lessa.wav links to a path that does not exist outside. The entry "Lessa.wav\a.wav" uses it
    // as a folder.
    ASSERT_TRUE(QFile::link(outside.filePath("x"), m_targets.wordsFolder + "/Lessa.wav"));
    const struct {
        const char* name;
        const char* why;
    } cases[] = {
        {"Torvin\\a.wav", "is a symbolic link"},
        {"Lessa.wav\\a.wav", "is a symbolic link"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(m_packFile, entry("themeitems.thi", kThemeItems) + entry(c.name, "RIFF"));
        const auto before = snapshot(m_base.path());
        const UnpackResult result = unpack();
        EXPECT_FALSE(result.ok);
        EXPECT_TRUE(result.errorText.contains(c.why)) << result.errorText.toStdString();
        EXPECT_EQ(snapshot(m_base.path()), before);
        // Nothing reached the outside folder through either link.
        EXPECT_TRUE(QDir(outside.path()).isEmpty());
    }
}

// A failure while the files are being moved into place (here the last staged file vanishes, as
// it would on a failing disk) puts back what was already moved and replaced.
TEST_F(ContentPackTest, FailureWhileMovingIntoPlacePutsEverythingBack) {
    writeFile(m_targets.definitionsFolder + "/themeitems.thi", "old items\n");
    writeFile(m_targets.definitionsFolder + "/assessment.ass", "old assessment\n");
    writeFile(m_targets.wordsFolder + "/Torvin/hello.wav", "old recording");
    writeFile(m_packFile, entry("themeitems.thi", kThemeItems) + entry("Torvin\\hello.wav", "new") +
                            entry("Lessa\\b.wav", "RIFF"));
    const auto before = snapshot(m_base.path());

    UnpackOptions options;
    // The hook fires when Lessa's entry is traced; by then it sits staged in a hidden folder
    // beside the words folder, not yet moved into place.
    options.trace = [&](const QString& line) {
        if (!line.startsWith("Lessa")) return;
        const QDir parent(QFileInfo(m_targets.wordsFolder).path());
        const QStringList staging =
            parent.entryList({".words_dat-unpack-*"}, QDir::Dirs | QDir::Hidden);
        // Exactly one staging folder is expected, so the deletion hits this unpack's copy.
        ASSERT_EQ(staging.size(), 1);
        ASSERT_TRUE(QFile::remove(parent.filePath(staging[0] + "/Lessa/b.wav")));
    };
    const UnpackResult result = unpack(options);
    EXPECT_FALSE(result.ok);
    EXPECT_TRUE(result.errorText.contains("Cannot move")) << result.errorText.toStdString();
    // The restored state includes the old recording, the old themeitems.thi and assessment.ass,
    // which the pack does not carry.
    EXPECT_EQ(snapshot(m_base.path()), before);
}

// A full disk is named as such, from the failed write's errno (/dev/full fails every write with
// the error a full disk gives).
TEST(WriteFailureText, FullDiskSaysSo) {
    QFile full("/dev/full");
    // Unbuffered makes the write reach the device at once, so write returns -1 here instead of
    // holding the byte in a buffer.
    ASSERT_TRUE(full.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
    // errno is cleared first so the value passed on is the one this write set.
    errno = 0;
    EXPECT_EQ(full.write("x", 1), -1);
    EXPECT_EQ(writeFailureText("/dev/full", errno),
              "The disk is full: /dev/full cannot be written.");
    // For other errors, the text is "Cannot write <path>: " followed by the system's message for
    // that errno.
    EXPECT_EQ(writeFailureText("/x", EACCES), "Cannot write /x: Permission denied");
}

TEST_F(ContentPackTest, WriterRefusesWhatTheUnpackerWouldRefuse) {
    // This content must still be there after the writer's failed commit.
    writeFile(m_packFile, "older pack");
    PackLimits limits;
    // The limit is inclusive: "RIFF" at 4 bytes is accepted, while "RIFFS" at 5 bytes is refused.
    limits.maxEntryBytes = 4;
    ContentPackWriter writer(m_packFile, limits);
    ASSERT_TRUE(writer.open());
    ASSERT_TRUE(writer.addFile("Torvin\\a.wav", "RIFF"));
    EXPECT_FALSE(writer.addFile("Torvin\\b.wav", "RIFFS"));
    EXPECT_TRUE(writer.errorText().contains("larger than 4 bytes"))
        << writer.errorText().toStdString();
    EXPECT_FALSE(writer.addFile("..\\x", "a"));
    EXPECT_FALSE(writer.addFile("Torvin\\a.wav", "RIFF"));
    EXPECT_TRUE(writer.errorText().contains("already holds an entry"))
        << writer.errorText().toStdString();
    // After a refused add, commit fails and the earlier pack file is left as it was.
    EXPECT_FALSE(writer.commit());
    EXPECT_EQ(readFile(m_packFile), "older pack");
}

}  // namespace

}  // namespace varnolt
