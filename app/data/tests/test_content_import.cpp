// The import of content packs on SQLite and PostgreSQL: a pack round-trips down to the phonemes,
// a second import adds nothing, and a damaged pack, a bad line or an unknown accent leaves the
// database and the word folder exactly as they were. Also the theme catalogue, the units list,
// the accent cache and the command-line importer.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QTemporaryDir>

#include <cstdio>

#include "ContentImporter.h"
#include "ContentPackWriter.h"
#include "DatabaseTestFixture.h"
#include "ImportTool.h"
#include "data/Repositories.h"
#include "data/AccentCache.h"
#include "data/CourseUnitList.h"
#include "data/ThemeCatalogue.h"

namespace varnolt {

namespace {

using PackFiles = QList<QPair<QString, QByteArray>>;

// Five theme-item lines for Travel_BEG: the word "hello", the sentence "Hello", "ship", "sheep"
// and "water". The last bracketed field nests each syllable's name and stress with its phoneme
// entries, which the round-trip test reads back.
const QByteArray kThemeItems =
    "US,Travel_BEG,[hello],WORD,MALE,[hello_m.wav],NORMAL,[a greeting],"
    "[hello,[hel,1,[-17,0,10,1][3,10,20,1]][lo,0,[-31,20,30,1][16,30,60,0]]]\n"
    // Same text as the word: a sentence of its own, not taken for the word.
    "US,Travel_BEG,[Hello],SENTENCE,MALE,[hello_s_m.wav],NORMAL,[],"
    "[hello,[hel,1,[-17,0,12,1]]]\n"
    // Four letters: no copies and no word lesson.
    "US,Travel_BEG,[ship],WORD,MALE,[ship_m.wav],NORMAL,[a boat],[ship,[ship,1,[5,0,10,1]]]\n"
    "US,Travel_BEG,[sheep],WORD,MALE,[sheep_m.wav],NORMAL,[an animal],"
    "[sheep,[sheep,1,[5,0,10,1][8,10,25,1]]]\n"
    // Not defined, in any letter case: no copies either.
    "US,Travel_BEG,[water],WORD,MALE,[water_m.wav],NORMAL,[not Defined yet],"
    "[water,[wa,1,[9,0,10,1]]]\n";
// The third line names "nowhere", which matches no item. The round-trip test expects that line to
// be skipped and no "Empty test" assessment to be made.
const QByteArray kAssessments =
    "US,First test,BEG,MALE,[HELLO]\n"
    "US,First test,BEG,MALE,[ship]\n"
    "US,Empty test,BEG,MALE,[nowhere]\n";
// The pair line names "[Sheep]" in a different case from the word "sheep". The lesson is still
// expected to be found by the ship and sheep items.
const QByteArray kMinimalPairs = "US,[ship or sheep],MALE,[ship],[Sheep],2,1\n";
// The nine-byte chunk repeated 1000 times gives 9000 bytes. The explicit length is needed because
// the chunk holds NUL bytes.
const QByteArray kRecording = QByteArray("RIFF\0\0*x*", 9).repeated(1000);

// Five theme-item lines, three assessment lines and one pair line make the 9 lines the import
// counts. The recording's name uses a backslash, and the test expects the file under
// words_dat/Torvin.
PackFiles goodPack() {
    return {{"themeitems.thi", kThemeItems},
            {"assessment.ass", kAssessments},
            {"minpairs.mnp", kMinimalPairs},
            {"Torvin\\hello_m.wav", kRecording}};
}

// The bytes of goodPack() as the pack writer makes it.
QByteArray writtenPack() {
    // The temporary folder lives only as long as this function, so the file is read back before
    // returning. The writer's results are not checked here, and an unreadable file yields an empty
    // array.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("p.pck"));
    ContentPackWriter writer(path);
    writer.open();
    for (const auto& file : goodPack()) writer.addFile(file.first, file.second);
    writer.commit();
    QFile in(path);
    return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
}

// Builds one entry as name*size*content, e.g. packEntry("a", "xyz") gives "a*3*xyz". The tests use
// it to hand-build damaged packs that the writer would not produce.
QByteArray packEntry(const QByteArray& name, const QByteArray& content) {
    return name + '*' + QByteArray::number(content.size()) + '*' + content;
}

// Parent folders are created first. An ASSERT failing inside this void helper returns only from
// the helper, so the calling test goes on running.
void writeBytes(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// A missing file reads as "<missing>", so comparisons can tell it apart from an empty file.
QByteArray readBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Every folder and file below root, hidden ones included, with the files' content.
QMap<QString, QByteArray> snapshot(const QString& root) {
    QMap<QString, QByteArray> all;
    // Hidden and system entries are listed as well, so a leftover working folder or dot-file
    // changes the snapshot.
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString key = QDir(root).relativeFilePath(path);
        // Folders map to "<folder>", so even an empty folder left by a failed import shows up as a
        // difference.
        all[key] = QFileInfo(path).isDir() ? QByteArray("<folder>") : readBytes(path);
    }
    return all;
}

// These are the tables whose row counts rowCounts() compares before and after each import.
const char* const kContentTables[] = {"THEMES",           "THEME_ITEMS",       "WORDS",
                                      "SYLLABLES",        "SYLLABLE_PHONEMES", "ASSESSMENTS",
                                      "ASSESSMENT_ITEMS", "SOUND_LESSONS"};

class ContentImportTest : public DatabaseTest {
  protected:
    void SetUp() override {
        DatabaseTest::SetUp();
        // GTEST_SKIP and fatal failures in the base SetUp only return from it. This check stops
        // the derived SetUp from using a database that is not connected.
        if (IsSkipped() || HasFatalFailure()) return;
        m_ops = std::make_unique<Repositories>(*m_db);
        // After connecting, the schema is expected to hold an accent named exactly "US"; later
        // tests look items up under it.
        m_us = m_ops->content.findAccentId(QStringLiteral("US"));
        ASSERT_GE(m_us, 0);
        m_words = m_home.filePath(QStringLiteral("data/Data/SoundData/words_dat"));
        // The pack lives under "in", outside "data", so dataFolder() snapshots never include the
        // pack itself.
        m_pack = m_home.filePath(QStringLiteral("in/rt2453.pck"));
        QDir().mkpath(m_home.filePath(QStringLiteral("in")));
    }
    void TearDown() override {
        // The repositories work on *m_db, so they are released before the base TearDown
        // disconnects and destroys it.
        m_ops.reset();
        DatabaseTest::TearDown();
    }

    void writePack(const PackFiles& files) {
        // The old pack is removed first, so the writer starts from no file. Any writer error text
        // is printed with the failure.
        QFile::remove(m_pack);
        ContentPackWriter writer(m_pack);
        ASSERT_TRUE(writer.open()) << qPrintable(writer.errorText());
        for (const auto& file : files)
            ASSERT_TRUE(writer.addFile(file.first, file.second)) << qPrintable(writer.errorText());
        ASSERT_TRUE(writer.commit()) << qPrintable(writer.errorText());
    }

    // Each call builds a new importer that writes recordings into m_words. When progress is given,
    // every (done, total) report is recorded, e.g. (0, 9) through (9, 9) for the good pack.
    ImportResult import(QList<QPair<int, int>>* progress = nullptr) {
        ContentImporter importer(m_ops->content, m_ops->assessments);
        ImportOptions options;
        options.wordsFolder = m_words;
        if (progress)
            options.progress = [progress](int done, int total) { progress->append({done, total}); };
        return importer.importPack(m_pack, options);
    }

    // The row count of every content table.
    QString rowCounts() {
        QStringList counts;
        for (const char* table : kContentTables)
            counts.append(QString::fromLatin1(table) + '=' +
                          QString::number(m_db->query(QStringLiteral("SELECT COUNT(*) FROM ") +
                                                    QLatin1String(table))
                                              .firstInt(-1)));
        return counts.join(' ');
    }

    // Everything below the user data folder that the import may touch.
    QMap<QString, QByteArray> dataFolder() {
        // The whole data folder is compared, not just words_dat, so stray files anywhere under it
        // count.
        return snapshot(m_home.filePath(QStringLiteral("data")));
    }

    int item(const QString& name, int type) {
        // The pack's Travel_BEG lines are looked up as theme "Travel" at level 1 for the US
        // accent; the item is then matched by name and type within that theme.
        const int theme = m_ops->content.findTheme(m_us, QStringLiteral("Travel"), 1);
        return m_ops->content.findItemInTheme(m_us, theme, 1, name, type);
    }

    std::unique_ptr<Repositories> m_ops;
    int m_us = -1;
    QString m_words;
    QString m_pack;
};

TEST_P(ContentImportTest, PackRoundTripsAndASecondImportAddsNothing) {
    writePack(goodPack());
    QList<QPair<int, int>> progress;
    const ImportResult result = import(&progress);
    ASSERT_TRUE(result.ok) << qPrintable(result.errorText());

    const ImportCounts& c = result.counts;
    // 9 lines: five theme items, three assessment lines and one minimal pair.
    EXPECT_EQ(c.lines, 9);
    EXPECT_EQ(c.themesAdded, 1);
    EXPECT_EQ(c.itemsAdded, 5 + 4);  // hello and sheep get their two copies
    // The two word lessons belong to hello and sheep, the same words that get copies.
    EXPECT_EQ(c.wordLessonsAdded, 2);
    EXPECT_EQ(c.assessmentsAdded, 1);
    EXPECT_EQ(c.assessmentItemsAdded, 2);
    EXPECT_EQ(c.minimalPairsAdded, 1);
    EXPECT_EQ(c.filesPlaced, 1);
    // Only the "nowhere" line is skipped, and the message names its file and line.
    ASSERT_EQ(result.skipped.size(), 1);
    EXPECT_TRUE(result.skipped[0].startsWith("assessment.ass line 3: "))
        << qPrintable(result.skipped[0]);
    ASSERT_FALSE(progress.isEmpty());
    EXPECT_EQ(progress.first(), qMakePair(0, 9));
    EXPECT_EQ(progress.last(), qMakePair(9, 9));
    // Ten reports: one before the first line and one after each of the nine.
    EXPECT_EQ(progress.size(), 10);

    // The word down to its phonemes, positions and display flags as written.
    const int hello = item("hello", ItWord);
    const ThemeItem word = m_ops->content.loadThemeItem(hello);
    ASSERT_GE(word.id, 0);
    EXPECT_EQ(word.definition, "a greeting");
    EXPECT_EQ(word.fileName, "hello_m.wav");
    EXPECT_EQ(word.kind, "NORMAL");
    ASSERT_EQ(word.words.size(), 1);
    ASSERT_EQ(word.words[0].syllables.size(), 2);
    const Syllable& lo = word.words[0].syllables[1];
    EXPECT_EQ(lo.name, "lo");
    EXPECT_EQ(lo.stress, 0);
    ASSERT_EQ(lo.phonemes.size(), 2);
    // These are the values of the two entries in lo's bracket. The syllable's start and stop match
    // the first entry's 20 and the last entry's 60.
    EXPECT_EQ(lo.phonemes[0].phonemeValue, -31);
    EXPECT_EQ(lo.phonemes[1].phonemeValue, 16);
    EXPECT_EQ(lo.phonemes[1].display, 0);
    EXPECT_EQ(lo.start, 20);
    EXPECT_EQ(lo.stop, 60);

    // The sentence written like the word is an item of its own.
    const int sentence = item("Hello", ItSentence);
    EXPECT_GE(sentence, 0);
    EXPECT_NE(sentence, hello);

    const int theme = m_ops->content.findTheme(m_us, QStringLiteral("Travel"), 1);
    struct {
        const char* name;
        bool copies;
    } const copyCases[] = {{"hello", true}, {"sheep", true}, {"ship", false}, {"water", false}};
    // For each word, the vocabulary copy, the listening copy and the word lesson are expected
    // together or not at all.
    for (const auto& w : copyCases) {
        SCOPED_TRACE(w.name);
        const int id = item(w.name, ItWord);
        ASSERT_GE(id, 0);
        EXPECT_EQ(m_ops->content.findThemeItem(theme, w.name, ItVocabulary, 1) >= 0, w.copies);
        EXPECT_EQ(m_ops->content.findThemeItem(theme, w.name, ItListening, 1) >= 0, w.copies);
        EXPECT_EQ(m_ops->content.findWordLessonForItem(m_us, 1, id) >= 0, w.copies);
    }

    // "HELLO" finds the word before the sentence; "nowhere" was skipped, and no assessment made
    // for it.
    EXPECT_EQ(m_ops->assessments.findAssessment("Empty test", m_us, 1), -1);
    // Test items are listed in line order, hello then ship. "HELLO" resolved to the word, not to
    // the sentence "Hello".
    const Assessment test =
        m_ops->assessments.loadAssessment(m_ops->assessments.findAssessment("First test", m_us, 1));
    EXPECT_EQ(test.level, 1);
    EXPECT_EQ(test.items, (QList<int>{hello, item("ship", ItWord)}));

    const int pair =
        m_ops->content.findMinimalPairLesson(m_us, 1, item("ship", ItWord), item("sheep", ItWord));
    const SoundLesson lesson = m_ops->content.loadSoundLesson(pair);
    EXPECT_EQ(lesson.name, "ship or sheep");
    // phoneme1 and phoneme2 are the pair line's 2 and 1, in that order.
    EXPECT_EQ(lesson.phoneme1, 2);
    EXPECT_EQ(lesson.phoneme2, 1);

    // The backslash in the entry name became a folder separator under the words folder.
    EXPECT_EQ(readBytes(m_words + "/Torvin/hello_m.wav"), kRecording);
    // No working folder is left behind.
    EXPECT_EQ(QDir(QFileInfo(m_words).path())
                  .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{"words_dat"});

    // Repeating the import must find all five theme-item lines already present and leave every
    // content table's count unchanged.
    const QString before = rowCounts();
    const ImportResult again = import();
    ASSERT_TRUE(again.ok) << qPrintable(again.errorText());
    EXPECT_EQ(again.counts.itemsPresent, 5);
    EXPECT_EQ(again.counts.itemsAdded, 0);
    EXPECT_EQ(rowCounts(), before);
}

// A pack the unpacker refuses: nothing reaches the database or the user data folder.
TEST_P(ContentImportTest, DamagedPackChangesNothingAndSaysWhy) {
    // An older recording sits where the pack writes hello_m.wav. The good import below replaces
    // it, and that result becomes the state every damaged case must leave untouched.
    writeBytes(m_words + "/Torvin/hello_m.wav", "old recording");
    writePack(goodPack());
    ASSERT_TRUE(import().ok);
    // A valid first entry makes sure the failures come from the later entries. The unpacker must
    // refuse them before anything is written.
    const QByteArray good = packEntry("themeitems.thi", kThemeItems);
    struct {
        const char* label;
        QByteArray bytes;
        const char* why;
    } const cases[] = {
        {"truncated", good + packEntry("Torvin\\hello_m.wav", "new recording").chopped(4),
         "The pack ends inside the entry"},
        {"path escaping", good + packEntry("..\\..\\evil.wav", "x"), "leaves its folder"},
        {"absolute path", good + packEntry("\\etc\\evil.wav", "x"), "is an absolute path"},
        {"non-numeric count", good + "minpairs.mnp*1x2*" + kMinimalPairs, "is not a number"},
        // An item naming its recording outside the speaker's folder.
        {"item file name climbing out",
         packEntry("themeitems.thi",
                   QByteArray(kThemeItems).replace("[hello_m.wav]", "[..\\..\\evil.wav]")),
         "themeitems.thi line 1: the file name \"..\\..\\evil.wav\" is not one plain file name"},
        // Stored by one backend and refused by the other unless refused first.
        {"NUL in an item name",
         packEntry("themeitems.thi",
                   QByteArray(kThemeItems).replace("[ship]", QByteArray("[sh\0ip]", 7))),
         "themeitems.thi line 3: the line holds the control character U+0000"},
        // One of our own packs cut exactly between two entries.
        {"cut between entries", writtenPack().left(writtenPack().indexOf("Torvin\\")),
         "it ends after 3 entries without its integrity record"},
    };
    // Both snapshots are taken once, after the good import. Each case is compared to this same
    // baseline, so a change left by one case also fails the cases after it.
    const QString counts = rowCounts();
    const auto files = dataFolder();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Raw bytes are written straight to the pack file, bypassing the writer, so the damaged
        // layouts reach the importer as they are.
        writeBytes(m_pack, c.bytes);
        const ImportResult result = import();
        EXPECT_FALSE(result.ok);
        EXPECT_TRUE(result.errorText().contains(QLatin1String(c.why)))
            << qPrintable(result.errorText());
        EXPECT_EQ(rowCounts(), counts);
        EXPECT_EQ(dataFolder(), files);
    }
}

// Packs that unpack but cannot be imported as a whole: the lines before the bad one are rolled
// back, no recording is placed, and the error names the file and line.
TEST_P(ContentImportTest, BadLineOrUnknownAccentRollsEverythingBack) {
    // No import has run in this test, so the baseline holds only this old recording. A rolled-back
    // import must leave it in place and add no other file.
    writeBytes(m_words + "/Torvin/hello_m.wav", "old recording");
    struct {
        const char* label;
        const char* file;
        QByteArray content;
        const char* error;
    } const cases[] = {
        {"text for a phoneme position", "themeitems.thi",
         kThemeItems + "US,Travel_BEG,[dog],WORD,MALE,[d.wav],N,[],[dog,[dog,1,[5,x,10,1]]]\n",
         "themeitems.thi line 6: "},
        {"unknown accent of an item", "themeitems.thi",
         kThemeItems + "GB,Travel_BEG,[dog],WORD,MALE,[d.wav],N,[],[dog,[dog,1,[5,0,10,1]]]\n",
         "themeitems.thi line 6: unknown accent \"GB\""},
        {"accent names are exact", "assessment.ass",
         kAssessments + "us,First test,BEG,MALE,[ship]\n",
         "assessment.ass line 4: unknown accent \"us\""},
        {"unknown accent of a pair", "minpairs.mnp", "GB,[ship or sheep],MALE,[ship],[sheep],2,1\n",
         "minpairs.mnp line 1: unknown accent \"GB\""},
        {"count that is not a number", "minpairs.mnp", "US,[a],MALE,[ship],[sheep],two,1\n",
         "minpairs.mnp line 1: "},
    };
    const QString counts = rowCounts();
    const auto files = dataFolder();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        PackFiles content = goodPack();
        // Only the file named by the case gets the bad content; the rest of the pack stays as in
        // goodPack().
        for (auto& file : content)
            if (file.first == QLatin1String(c.file)) file.second = c.content;
        writePack(content);
        const ImportResult result = import();
        EXPECT_FALSE(result.ok);
        ASSERT_FALSE(result.errors.isEmpty());
        EXPECT_TRUE(result.errors[0].startsWith(QLatin1String(c.error)))
            << qPrintable(result.errorText());
        EXPECT_EQ(rowCounts(), counts);
        EXPECT_EQ(dataFolder(), files);
    }
    // The accent is refused by the line, not by the database.
    ContentImporter importer(m_ops->content, m_ops->assessments);
    AssessmentLine line;
    line.lineNumber = 7;
    line.accentName = "Martian";
    line.assessmentName = "Test";
    line.level = 1;
    line.itemName = "ship";
    QString error;
    EXPECT_FALSE(importer.importAssessmentLine(line, &error));
    EXPECT_EQ(error, "assessment.ass line 7: unknown accent \"Martian\"");
    EXPECT_EQ(rowCounts(), counts);
}

// A full disk (here SQLite's page limit, which fails the same way) refuses the import saying
// so, with the database and the word folder as they were.
TEST_P(ContentImportTest, FullDiskSaysSoAndChangesNothing) {
    if (GetParam() != SqlDialect::Sqlite) GTEST_SKIP() << "the page limit is SQLite's";
    writeBytes(m_words + "/Torvin/hello_m.wav", "old recording");
    // More rows than the free room in the tables' pages holds.
    QByteArray many;
    for (int i = 0; i < 500; ++i)
        many += "US,Travel_BEG,[word" + QByteArray::number(i) + "],WORD,MALE,[w" +
                QByteArray::number(i) + ".wav],NORMAL,[a word],[word,[wo,1,[5,0,10,1]]]\n";
    writePack({{"themeitems.thi", many}, {"Torvin\\hello_m.wav", kRecording}});
    const QString counts = rowCounts();
    const auto files = dataFolder();
    const int pages = m_db->query(QStringLiteral("PRAGMA page_count")).firstInt();
    ASSERT_GT(pages, 0);
    m_db->query(QStringLiteral("PRAGMA max_page_count = %1").arg(pages));
    const ImportResult result = import();
    EXPECT_FALSE(result.ok);
    EXPECT_TRUE(result.errorText().contains(QLatin1String("the disk is full")))
        << qPrintable(result.errorText());
    // The error must report the failed write itself, not a rollback that failed after it.
    EXPECT_FALSE(result.errorText().contains(QLatin1String("cannot rollback")))
        << qPrintable(result.errorText());
    EXPECT_EQ(rowCounts(), counts);
    EXPECT_EQ(dataFolder(), files);
}

// The database refuses the import only at COMMIT (a deferred check fails): the recordings,
// already moved into place, are taken out again and the old one is back.
TEST_P(ContentImportTest, FailedCommitPutsTheWordFolderBack) {
    writeBytes(m_words + "/Torvin/hello_m.wav", "old recording");
    makeTable("CREATE TABLE NOWHERE (N_ID INTEGER PRIMARY KEY)");
    makeTable(
        "CREATE TABLE DANGLING (D_ID INTEGER REFERENCES NOWHERE (N_ID) DEFERRABLE "
        "INITIALLY DEFERRED)");
    if (GetParam() == SqlDialect::Sqlite) {
        makeTable(
            "CREATE TRIGGER DANGLE AFTER INSERT ON THEMES BEGIN INSERT INTO DANGLING "
            "VALUES (1); END");
    } else {
        // PostgreSQL triggers call a function, so the insert into DANGLING is placed in a plpgsql
        // function. SQLite takes the statement in the trigger body.
        makeTable(
            "CREATE FUNCTION DANGLE() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN INSERT "
            "INTO DANGLING VALUES (1); RETURN NEW; END $$");
        makeTable(
            "CREATE TRIGGER DANGLE AFTER INSERT ON THEMES FOR EACH ROW EXECUTE FUNCTION "
            "DANGLE()");
    }
    PackFiles content = goodPack();
    // new_m.wav has no older file. After the failed commit it must be gone again, while
    // hello_m.wav goes back to "old recording".
    content.append(qMakePair(QStringLiteral("Torvin\\new_m.wav"), QByteArray("new")));
    writePack(content);
    const QString counts = rowCounts();
    const auto files = dataFolder();
    const ImportResult result = import();
    EXPECT_FALSE(result.ok);
    EXPECT_TRUE(result.errorText().startsWith("The database could not keep the import"))
        << qPrintable(result.errorText());
    EXPECT_EQ(rowCounts(), counts);
    EXPECT_EQ(dataFolder(), files);
}

TEST_P(ContentImportTest, CatalogueOrdersThemesByLevelThenNameWithoutCase) {
    // An accent id 100 above US, holding only theme B2, is used to show the catalogue keeps other
    // accents while the level queries filter them out.
    const int other = m_us + 100;
    struct {
        int accent, level;
        const char* name;
    } const themes[] = {{m_us, 2, "b"}, {m_us, 1, "Zoo"},   {m_us, 2, "C"},    {m_us, 1, "apple"},
                        {m_us, 2, "a"}, {other, 2, "B2"}, {m_us, 5, "extra"}};
    QMap<QString, int> id;
    for (const auto& t : themes) {
        Theme theme;
        theme.accentId = t.accent;
        theme.level = t.level;
        theme.name = t.name;
        id[t.name] = m_ops->content.addTheme(theme);
        ASSERT_GE(id[t.name], 0);
    }
    ThemeCatalogue catalogue;
    ASSERT_TRUE(catalogue.rebuildCatalogue(m_ops->content));
    QStringList order;
    for (const ThemeCatalogueEntry& e : catalogue.entries()) order.append(e.name);
    // Sorted by level first, then by name ignoring case: level 1 apple, Zoo; level 2 a, b, B2, C;
    // level 5 extra.
    EXPECT_EQ(order.join(' '), "apple Zoo a b B2 C extra");

    auto names = [](const QList<const ThemeCatalogueEntry*>& entries) {
        QStringList out;
        for (const auto* e : entries) out.append(e->name);
        return out.join(' ');
    };
    // Filtered to the US accent, so the other accent's B2 is left out, and the catalogue order is
    // kept.
    EXPECT_EQ(names(catalogue.themesForLevel(2, m_us, Edition::Standard, 2)), "a b C");
    EXPECT_EQ(names(catalogue.themesForLevel(2, m_us, Edition::PellucanChina, 2)), "extra a b C");
    EXPECT_EQ(names(catalogue.themesForLevel(2, m_us, Edition::PellucanChina, 3)), "a b C");
    EXPECT_EQ(names(catalogue.themesForLevel(2, m_us, Edition::PellucanIndia, 2)), "");

    EXPECT_EQ(catalogue.themeName(id["b"]), "b");
    EXPECT_EQ(catalogue.themeName(-5), "");
    EXPECT_EQ(catalogue.themeAccent(id["B2"]), other);
    EXPECT_EQ(catalogue.themeAccent(-5), 0);
    EXPECT_EQ(catalogue.indexOfTheme(-5), -1);
    // With no unit (0), next and previous follow the catalogue order, and 0 means none: nothing
    // comes before apple or after extra. Unit 3 holds no theme, so it gives 0.
    EXPECT_EQ(catalogue.nextTheme(0, id["apple"]), id["Zoo"]);
    EXPECT_EQ(catalogue.previousTheme(0, id["apple"]), 0);
    EXPECT_EQ(catalogue.nextTheme(0, id["extra"]), 0);
    EXPECT_EQ(catalogue.nextTheme(3, id["apple"]), 0);
    EXPECT_EQ(catalogue.firstExerciseType(0, id["a"], 2), 3);
    EXPECT_EQ(catalogue.firstExerciseType(0, id["a"], 3), 1);
    EXPECT_EQ(catalogue.firstExerciseType(0, id["a"], 0), 1);
    EXPECT_EQ(catalogue.firstExerciseType(4, id["a"], 2), 0);

    // Units mode: units from the unit column, item counts per type, and a unit's last theme has
    // no next one.
    m_db->detectSchemaFeatures(Edition::PellucanIndia);
    // Detecting features for this edition turns on units mode, which the unit column and item
    // counts below rely on.
    ASSERT_TRUE(m_db->features().unitsMode);
    for (const char* name : {"apple", "Zoo"})
        ASSERT_TRUE(
            m_db->command("UPDATE THEMES SET THM_UNIT_ID = ? WHERE THM_ID = ?", {7, id[name]}));
    ThemeItem line;
    line.themeId = id["Zoo"];
    line.name = "Hi there";
    line.itemType = ItRolePlay;
    line.kind = "T";
    // A role-play line is added to Zoo, and the catalogue is rebuilt to count it. itemCounts is
    // indexed from item type 1, hence ItRolePlay - 1.
    ASSERT_TRUE(m_ops->content.saveThemeItem(line));
    ASSERT_TRUE(catalogue.rebuildCatalogue(m_ops->content));
    const ThemeCatalogueEntry& zoo = catalogue.at(catalogue.indexOfTheme(id["Zoo"]));
    EXPECT_EQ(zoo.unitId, 7);
    EXPECT_EQ(zoo.itemCounts[ItRolePlay - 1], 1);
    EXPECT_TRUE(catalogue.hasRolePlay(7, id["Zoo"]));
    EXPECT_FALSE(catalogue.hasRolePlay(7, id["apple"]));
    // Zoo has a role play, but unit 0 is not Zoo's unit 7, so the answer is no.
    EXPECT_FALSE(catalogue.hasRolePlay(0, id["Zoo"]));
    EXPECT_EQ(catalogue.nextTheme(7, id["apple"]), id["Zoo"]);
    EXPECT_EQ(catalogue.nextTheme(7, id["Zoo"]), 0);

    struct {
        int level;
        const char* name;
    } const units[] = {{2, "Second"}, {1, "First"}, {1, "Also first"}};
    // Inserted as Second, First, Also first. The list orders them by level, and within level 1
    // "First" comes before "Also first", so not by name.
    for (const auto& u : units)
        ASSERT_TRUE(
            m_db->command("INSERT INTO UNITS (UNIT_LEVEL, UNIT_ACC_ID, UNIT_NAME) VALUES (?, ?, ?)",
                        {u.level, m_us, QString::fromUtf8(u.name)}));
    CourseUnitList list;
    ASSERT_TRUE(list.reload(m_ops->content));
    ASSERT_EQ(list.unitCount(), 3);
    EXPECT_EQ(list.unitAt(0)->name, "First");
    EXPECT_EQ(list.unitAt(1)->name, "Also first");
    // Indexes outside 0..unitCount()-1 give null rather than an entry.
    EXPECT_EQ(list.unitAt(3), nullptr);
    EXPECT_EQ(list.unitAt(-1), nullptr);
    EXPECT_EQ(list.unitName(list.unitAt(2)->id), "Second");
    EXPECT_EQ(list.unitName(-1), "");
    EXPECT_EQ(list.unitsOfLevel(1, m_us).size(), 2);
}

TEST_P(ContentImportTest, AccentCacheMatchesExactlyAndRemembersMisses) {
    AccentCache cache;
    EXPECT_EQ(cache.accentIdOf(m_ops->content, "US"), m_us);
    EXPECT_EQ(cache.accentIdOf(m_ops->content, "us"), -1);
    // Both the hit and the miss are remembered, so the cache holds 2 entries.
    EXPECT_EQ(cache.count(), 2);
    // Answers come from the cache once known, even when the database has changed since.
    ASSERT_TRUE(m_db->command("INSERT INTO ACCENTS (ACC_NAME) VALUES (?)", {QStringLiteral("us")}));
    EXPECT_EQ(cache.accentIdOf(m_ops->content, "us"), -1);
    EXPECT_EQ(cache.count(), 2);
}

// The command-line importer into a new SQLite file or the test database, and its exit codes.
TEST_P(ContentImportTest, CommandLineImportsAndRefusesWithExitCodes) {
    // The "made" folder exists but the file does not, so the tool must create the SQLite database
    // itself.
    const QString newFile = m_home.filePath("made/new.db");
    QDir().mkpath(m_home.filePath("made"));
    const QStringList target = GetParam() == SqlDialect::Sqlite
                                   ? QStringList{"--sqlite", newFile}
                                   : QStringList{"--postgres", m_scratch->connection()};
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    ASSERT_TRUE(out && err);

    // A damaged pack: exit 1, and a new SQLite file is not left behind.
    writeBytes(m_pack, packEntry("themeitems.thi", kThemeItems).chopped(3));
    EXPECT_EQ(runImportTool(QStringList{m_pack} + target, out, err), ImportToolFailed);
    EXPECT_FALSE(QFileInfo::exists(newFile));

    writePack(goodPack());
    EXPECT_EQ(runImportTool(QStringList{m_pack} + target + QStringList{"--words", m_words}, out, err),
              ImportToolOk);
    // A separate connection opens what the tool wrote, to check the Travel theme landed there.
    Database check(QStringLiteral("check"));
    ASSERT_TRUE(GetParam() == SqlDialect::Sqlite
                    ? check.connectTo(ProgressLocation::Home, newFile)
                    : check.connectTo(ProgressLocation::Server, m_scratch->connection()));
    Repositories checkOps(check);
    EXPECT_GE(checkOps.content.findTheme(m_us, "Travel", 1), 0);
    check.disconnect();
    EXPECT_EQ(readBytes(m_words + "/Torvin/hello_m.wav"), kRecording);

    // The tool's standard output went to the temporary file. The zero-filled buffer reads at most
    // 4095 bytes, so it stays terminated for printing.
    std::rewind(out);
    char buffer[4096] = {};
    const size_t got = std::fread(buffer, 1, sizeof buffer - 1, out);
    EXPECT_TRUE(QByteArray(buffer, int(got)).contains("imported 9 lines")) << buffer;

    const QString missing = m_home.filePath("in/none.pck");
    // Each argument list is refused as a usage error: none at all, no target, two targets, a
    // connection holding a password, an unknown option, and a pack that does not exist.
    const QStringList usage[] = {
        {},
        {m_pack},
        {m_pack, "--sqlite", newFile, "--postgres", "dbname=x"},
        {m_pack, "--postgres", "host=localhost password=secret dbname=x"},
        {m_pack, "--frobnicate"},
        {missing, "--sqlite", newFile},
    };
    for (const QStringList& args : usage) {
        SCOPED_TRACE(args.join(' ').toStdString());
        EXPECT_EQ(runImportTool(args, out, err), ImportToolUsage);
    }
    std::fclose(out);
    std::fclose(err);
}

VARNOLT_BOTH_BACKENDS(ContentImportTest);

// A password counts in keyword form with any case and spaces around '=', in semicolon form as
// Password or PWD, and in a URI as user:password before '@' or a password or pwd parameter. A
// passfile setting alone does not count.
TEST(ImportToolTest, ConnectionWithAPasswordIsRecognised) {
    struct {
        const char* text;
        bool holds;
    } const cases[] = {
        {"host=db dbname=varnolt user=teacher", false},
        {"host=db passfile=/home/t/.pgpass dbname=varnolt", false},
        {"host=db password=x dbname=varnolt", true},
        {"host=db PASSWORD = x", true},
        {"password=x", true},
        {"Server=db;Database=varnolt;User ID=t;Password=x", true},
        {"Server=db;Database=varnolt;UID=t;PWD=x", true},
        {"postgresql://teacher@db/varnolt", false},
        {"postgresql://teacher:x@db/varnolt", true},
        {"postgres://db/varnolt?user=t&password=x", true},
        {"postgres://db/varnolt?user=t&pwd=x", true},
    };
    for (const auto& c : cases) EXPECT_EQ(connectionHoldsPassword(c.text), c.holds) << c.text;
}

}  // namespace

}  // namespace varnolt
