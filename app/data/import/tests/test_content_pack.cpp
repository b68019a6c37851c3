// Packs written by the writer unpack to the same files; a damaged or hostile pack leaves both
// target folders exactly as they were and says why.
#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QTemporaryDir>

#include "ContentDefinitions.h"
#include "ContentPack.h"
#include "UnpackContentPack.h"

namespace {

void writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Every folder, file and link below root, hidden ones included, with the files' content.
QMap<QString, QByteArray> snapshot(const QString& root) {
    QMap<QString, QByteArray> all;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info(path);
        const QString key = QDir(root).relativeFilePath(path);
        if (info.isSymLink())
            all[key] = "link:" + info.symLinkTarget().toUtf8();
        else if (info.isDir())
            all[key] = "<folder>";
        else
            all[key] = readFile(path);
    }
    return all;
}

QByteArray entry(const QByteArray& name, const QByteArray& content) {
    return name + '*' + QByteArray::number(content.size()) + '*' + content;
}

const QByteArray kThemeItems =
    "US,Travel_BEG,[hello],WORD,MALE,[hello_m.wav],NORMAL,[a greeting],"
    "[hello,[hel,1,[-17,0,10,1][3,10,20,1]][lo,0,[-31,20,30,1][16,30,60,1]]]\n";
const QByteArray kAssessments = "US,First test,BEG,MALE,[hello]\n";
const QByteArray kMinimalPairs = "US,[ship or sheep],MALE,[ship],[sheep],2,1\n";

class ContentPackTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(base.isValid());
        targets.DefinitionsFolder = base.filePath("temp");
        targets.WordsFolder = base.filePath("data/Data/SoundData/words_dat");
        packFile = base.filePath("in/rt2453.pck");
        QDir().mkpath(base.filePath("in"));
    }

    TUnpackResult unpack(const TUnpackOptions& options = {}) {
        return UnpackContentPack(packFile, targets, options);
    }

    QTemporaryDir base;
    TPackTargets targets;
    QString packFile;
};

TEST_F(ContentPackTest, WrittenPackUnpacksToTheSameFilesAndParses) {
    // Larger than one copy block, and holding the separator and zero bytes.
    QByteArray recording;
    for (int i = 0; i < 20000; ++i) recording.append(char(i * 7));
    recording.append("*12*");
    writeFile(base.filePath("source.wav"), recording);
    // An old definition file the new pack lacks goes; an old recording is replaced.
    writeFile(targets.DefinitionsFolder + "/assessment.ass", "stale\n");
    writeFile(targets.WordsFolder + "/Torvin/hello.wav", "old");

    TContentPackWriter writer(packFile);
    ASSERT_TRUE(writer.Open());
    ASSERT_TRUE(writer.AddFile("themeitems.thi", kThemeItems));
    ASSERT_TRUE(writer.AddFile("minpairs.mnp", kMinimalPairs));
    ASSERT_TRUE(writer.AddFileFrom("Torvin\\hello.wav", base.filePath("source.wav")));
    ASSERT_TRUE(writer.AddFile("Lessa\\deep\\hello_phoneme.dat", "1 2 3\n"));
    ASSERT_TRUE(writer.AddFile("Lessa\\empty.dat", QByteArray()));
    ASSERT_TRUE(writer.Commit()) << writer.ErrorText().toStdString();

    QStringList trace;
    qint64 lastPosition = -1;
    qint64 seenSize = -1;
    TUnpackOptions options;
    options.Trace = [&](const QString& line) { trace << line; };
    options.Progress = [&](qint64 position, qint64 size) {
        EXPECT_GE(position, lastPosition);
        lastPosition = position;
        seenSize = size;
    };
    const TUnpackResult result = unpack(options);
    ASSERT_TRUE(result.Ok) << result.ErrorText.toStdString();

    EXPECT_EQ(readFile(targets.DefinitionsFolder + "/themeitems.thi"), kThemeItems);
    EXPECT_EQ(readFile(targets.DefinitionsFolder + "/minpairs.mnp"), kMinimalPairs);
    EXPECT_FALSE(QFile::exists(targets.DefinitionsFolder + "/assessment.ass"));
    EXPECT_EQ(readFile(targets.WordsFolder + "/Torvin/hello.wav"), recording);
    EXPECT_EQ(readFile(targets.WordsFolder + "/Lessa/deep/hello_phoneme.dat"), "1 2 3\n");
    EXPECT_EQ(readFile(targets.WordsFolder + "/Lessa/empty.dat"), QByteArray());

    ASSERT_EQ(result.Entries.size(), 5);
    EXPECT_EQ(result.Entries[2].Name, "Torvin\\hello.wav");
    EXPECT_TRUE(result.Entries[2].IsWordFile);
    EXPECT_EQ(result.Entries[2].Path, targets.WordsFolder + "/Torvin/hello.wav");
    EXPECT_EQ(trace.value(0), QString("themeitems.thi : %1").arg(kThemeItems.size()));
    EXPECT_EQ(trace.size(), 5);
    EXPECT_EQ(lastPosition, QFileInfo(packFile).size());
    EXPECT_EQ(seenSize, QFileInfo(packFile).size());

    // No working folder is left beside the targets.
    for (const QString& key : snapshot(base.path()).keys())
        EXPECT_FALSE(key.contains("-unpack-")) << key.toStdString();

    const TContentDefinitions definitions = ReadContentDefinitions(targets.DefinitionsFolder);
    EXPECT_TRUE(definitions.Ok()) << definitions.Errors().join('\n').toStdString();
    EXPECT_TRUE(definitions.ThemeItems.Found);
    EXPECT_FALSE(definitions.Assessments.Found);
    ASSERT_EQ(definitions.ThemeItems.Lines.size(), 1);
    EXPECT_EQ(definitions.ThemeItems.Lines[0].Words.value(0).Syllables.size(), 2);
    ASSERT_EQ(definitions.MinimalPairs.Lines.size(), 1);
    EXPECT_EQ(definitions.MinimalPairs.Lines[0].SecondWord, "sheep");
    EXPECT_EQ(definitions.RecordLines(), 2);
}

struct DamagedCase {
    const char* label;
    QByteArray pack;
    const char* why;  // part of the error text
    qint64 maxEntryBytes = TPackLimits().MaxEntryBytes;
    qint64 maxTotalBytes = TPackLimits().MaxTotalBytes;
};

TEST_F(ContentPackTest, DamagedPackChangesNothingAndSaysWhy) {
    const QByteArray good = entry("themeitems.thi", kThemeItems) + entry("Torvin\\a.wav", "RIFF");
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
         "entries exceed 200 bytes", TPackLimits().MaxEntryBytes, 200},
        {"empty pack", QByteArray(), "holds no entries"},
    };
    // An earlier import's files, which must survive.
    writeFile(targets.DefinitionsFolder + "/themeitems.thi", "old items\n");
    writeFile(targets.DefinitionsFolder + "/minpairs.mnp", "old pairs\n");
    for (const DamagedCase& c : cases) {
        SCOPED_TRACE(c.label);
        writeFile(packFile, c.pack);
        const auto before = snapshot(base.path());
        TUnpackOptions options;
        options.Limits.MaxEntryBytes = c.maxEntryBytes;
        options.Limits.MaxTotalBytes = c.maxTotalBytes;
        const TUnpackResult result = unpack(options);
        EXPECT_FALSE(result.Ok);
        EXPECT_TRUE(result.ErrorText.contains(QString::fromUtf8(c.why)))
            << result.ErrorText.toStdString();
        EXPECT_EQ(snapshot(base.path()), before);
        EXPECT_FALSE(QFileInfo::exists(targets.WordsFolder)) << "made folders are removed";
    }
}

TEST_F(ContentPackTest, TargetPathThroughSymbolicLinkIsRefused) {
    QTemporaryDir outside;
    ASSERT_TRUE(outside.isValid());
    QDir().mkpath(targets.WordsFolder);
    ASSERT_TRUE(QFile::link(outside.path(), targets.WordsFolder + "/Torvin"));
    ASSERT_TRUE(QFile::link(outside.filePath("x"), targets.WordsFolder + "/Lessa.wav"));
    const struct {
        const char* name;
        const char* why;
    } cases[] = {
        {"Torvin\\a.wav", "is a symbolic link"},
        {"Lessa.wav\\a.wav", "is a symbolic link"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(packFile, entry("themeitems.thi", kThemeItems) + entry(c.name, "RIFF"));
        const auto before = snapshot(base.path());
        const TUnpackResult result = unpack();
        EXPECT_FALSE(result.Ok);
        EXPECT_TRUE(result.ErrorText.contains(c.why)) << result.ErrorText.toStdString();
        EXPECT_EQ(snapshot(base.path()), before);
        EXPECT_TRUE(QDir(outside.path()).isEmpty());
    }
}

// A failure while the files are being moved into place (here the last staged file vanishes, as
// it would on a failing disk) puts back what was already moved and replaced.
TEST_F(ContentPackTest, FailureWhileMovingIntoPlacePutsEverythingBack) {
    writeFile(targets.DefinitionsFolder + "/themeitems.thi", "old items\n");
    writeFile(targets.DefinitionsFolder + "/assessment.ass", "old assessment\n");
    writeFile(targets.WordsFolder + "/Torvin/hello.wav", "old recording");
    writeFile(packFile, entry("themeitems.thi", kThemeItems) + entry("Torvin\\hello.wav", "new") +
                            entry("Lessa\\b.wav", "RIFF"));
    const auto before = snapshot(base.path());

    TUnpackOptions options;
    options.Trace = [&](const QString& line) {
        if (!line.startsWith("Lessa")) return;
        const QDir parent(QFileInfo(targets.WordsFolder).path());
        const QStringList staging =
            parent.entryList({".words_dat-unpack-*"}, QDir::Dirs | QDir::Hidden);
        ASSERT_EQ(staging.size(), 1);
        ASSERT_TRUE(QFile::remove(parent.filePath(staging[0] + "/Lessa/b.wav")));
    };
    const TUnpackResult result = unpack(options);
    EXPECT_FALSE(result.Ok);
    EXPECT_TRUE(result.ErrorText.contains("Cannot move")) << result.ErrorText.toStdString();
    EXPECT_EQ(snapshot(base.path()), before);
}

TEST_F(ContentPackTest, WriterRefusesWhatTheUnpackerWouldRefuse) {
    writeFile(packFile, "older pack");
    TPackLimits limits;
    limits.MaxEntryBytes = 4;
    TContentPackWriter writer(packFile, limits);
    ASSERT_TRUE(writer.Open());
    ASSERT_TRUE(writer.AddFile("Torvin\\a.wav", "RIFF"));
    EXPECT_FALSE(writer.AddFile("Torvin\\b.wav", "RIFFS"));
    EXPECT_TRUE(writer.ErrorText().contains("larger than 4 bytes"))
        << writer.ErrorText().toStdString();
    EXPECT_FALSE(writer.AddFile("..\\x", "a"));
    EXPECT_FALSE(writer.Commit());
    EXPECT_EQ(readFile(packFile), "older pack");
}

}  // namespace
