// The import of content packs on SQLite and PostgreSQL: a pack round-trips down to the phonemes,
// a second import adds nothing, and a damaged pack, a bad line or an unknown accent leaves the
// database and the word folder exactly as they were. Also the theme catalogue, the units list,
// the accent cache and the command-line importer.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>

#include <cstdio>

#include "ContentImporter.h"
#include "ContentPack.h"
#include "DatabaseTestFixture.h"
#include "ImportTool.h"
#include "data/DatabaseOperations.h"
#include "data/ThemeCatalogue.h"

namespace {

using TFiles = QList<QPair<QString, QByteArray>>;

// Item lines give accent, theme with level suffix, [text], type, voice, [file], kind, [definition]
// and then the word: syllables of [name,stress,phonemes], each phoneme [value,start,stop,display].
// These five lines are five of the nine lines the import counts.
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
// The third line names an item the pack doesn't hold, so it is skipped and "Empty test" is never
// created.
const QByteArray kAssessments =
    "US,First test,BEG,MALE,[HELLO]\n"
    "US,First test,BEG,MALE,[ship]\n"
    "US,Empty test,BEG,MALE,[nowhere]\n";
// The last two numbers become the lesson's Phoneme1 and Phoneme2; "[Sheep]" is written in another
// letter case than the word sheep, which the test still finds as the pair's second item.
const QByteArray kMinimalPairs = "US,[ship or sheep],MALE,[ship],[Sheep],2,1\n";
// Nine bytes repeated a thousand times, 9000 in all, holding NUL and the pack's '*' separator, so
// entries must be read by their byte count.
const QByteArray kRecording = QByteArray("RIFF\0\0*x*", 9).repeated(1000);

// Pack paths use backslashes; the recording lands at words_dat/Torvin/hello_m.wav.
TFiles goodPack() {
    return {{"themeitems.thi", kThemeItems},
            {"assessment.ass", kAssessments},
            {"minpairs.mnp", kMinimalPairs},
            {"Torvin\\hello_m.wav", kRecording}};
}

// Builds an entry by hand in the layout name*size*content, e.g. ("a", "xyz") gives "a*3*xyz", so
// tests can write packs the writer wouldn't make.
QByteArray packEntry(const QByteArray& name, const QByteArray& content) {
    return name + '*' + QByteArray::number(content.size()) + '*' + content;
}

void writeBytes(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

QByteArray readBytes(const QString& path) {
    QFile file(path);
    // A missing file reads as "<missing>", so a removed file differs from an emptied one in a
    // comparison.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Every folder and file below root, hidden ones included, with the files' content.
QMap<QString, QByteArray> snapshot(const QString& root) {
    QMap<QString, QByteArray> all;
    // Hidden and system entries are included so a leftover working folder or temporary file shows
    // up.
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString key = QDir(root).relativeFilePath(path);
        // Keys are relative to root and folders map to "<folder>", so an empty folder left behind
        // also changes the snapshot.
        all[key] = QFileInfo(path).isDir() ? QByteArray("<folder>") : readBytes(path);
    }
    return all;
}

// The tables whose row counts must stay the same after a failed or repeated import.
const char* const kContentTables[] = {"THEMES",           "THEME_ITEMS",       "WORDS",
                                      "SYLLABLES",        "SYLLABLE_PHONEMES", "ASSESSMENTS",
                                      "ASSESSMENT_ITEMS", "SOUND_LESSONS"};

class ContentImportTest : public DatabaseTest {
  protected:
    void SetUp() override {
        DatabaseTest::SetUp();
        // GTEST_SKIP and ASSERT in the base SetUp only return from that call, so this check keeps
        // the rest from running without a database.
        if (IsSkipped() || HasFatalFailure()) return;
        ops = std::make_unique<TDatabaseOperations>(*db);
        // The tests rely on a newly connected database already knowing the accent US.
        us = ops->FindAccentId(QStringLiteral("US"));
        ASSERT_GE(us, 0);
        // The word folder is under the user data folder, so dataFolder() snapshots see every file
        // an import places.
        words = home.filePath(QStringLiteral("data/Data/SoundData/words_dat"));
        pack = home.filePath(QStringLiteral("in/rt2453.pck"));
        QDir().mkpath(home.filePath(QStringLiteral("in")));
    }
    void TearDown() override {
        // ops holds a reference to *db, so it is released before the base tears the database down.
        ops.reset();
        DatabaseTest::TearDown();
    }

    void writePack(const TFiles& files) {
        // Any earlier pack, including raw bytes written by a test, is removed before the writer
        // starts.
        QFile::remove(pack);
        TContentPackWriter writer(pack);
        ASSERT_TRUE(writer.Open()) << qPrintable(writer.ErrorText());
        for (const auto& file : files)
            ASSERT_TRUE(writer.AddFile(file.first, file.second)) << qPrintable(writer.ErrorText());
        ASSERT_TRUE(writer.Commit()) << qPrintable(writer.ErrorText());
    }

    // A new importer on each call; with progress given, every (done, total) report is appended.
    TImportResult import(QList<QPair<int, int>>* progress = nullptr) {
        TContentImporter importer(*ops);
        TImportOptions options;
        options.WordsFolder = words;
        if (progress)
            options.Progress = [progress](int done, int total) { progress->append({done, total}); };
        return importer.ImportPack(pack, options);
    }

    // The row count of every content table.
    QString rowCounts() {
        QStringList counts;
        // FirstInt(-1) makes a failed count show as -1 rather than pass for an equal count.
        for (const char* table : kContentTables)
            counts.append(QString::fromLatin1(table) + '=' +
                          QString::number(db->Query(QStringLiteral("SELECT COUNT(*) FROM ") +
                                                    QLatin1String(table))
                                              .FirstInt(-1)));
        return counts.join(' ');
    }

    // Everything below the user data folder that the import may touch.
    QMap<QString, QByteArray> dataFolder() {
        // Only the data folder, which holds the word folder and any working folder an import
        // makes.
        return snapshot(home.filePath(QStringLiteral("data")));
    }

    // Looks the name up in the US theme Travel at level 1, the theme "Travel_BEG" in the pack
    // lines.
    int item(const QString& name, int type) {
        const int theme = ops->FindTheme(us, QStringLiteral("Travel"), 1);
        return ops->FindItemInTheme(us, theme, 1, name, type);
    }

    std::unique_ptr<TDatabaseOperations> ops;
    int us = -1;
    QString words;
    QString pack;
};

TEST_P(ContentImportTest, PackRoundTripsAndASecondImportAddsNothing) {
    writePack(goodPack());
    QList<QPair<int, int>> progress;
    const TImportResult result = import(&progress);
    ASSERT_TRUE(result.Ok) << qPrintable(result.ErrorText());

    const TImportCounts& c = result.Counts;
    // Nine lines: five item lines, three assessment lines and one pair line.
    EXPECT_EQ(c.Lines, 9);
    EXPECT_EQ(c.ThemesAdded, 1);
    // Five items from the lines plus a vocabulary and a listening copy each for hello and sheep.
    EXPECT_EQ(c.ItemsAdded, 5 + 4);  // hello and sheep get their two copies
    EXPECT_EQ(c.WordLessonsAdded, 2);
    EXPECT_EQ(c.AssessmentsAdded, 1);
    // Two items in one assessment, because the third assessment line was skipped.
    EXPECT_EQ(c.AssessmentItemsAdded, 2);
    EXPECT_EQ(c.MinimalPairsAdded, 1);
    EXPECT_EQ(c.FilesPlaced, 1);
    ASSERT_EQ(result.Skipped.size(), 1);
    EXPECT_TRUE(result.Skipped[0].startsWith("assessment.ass line 3: "))
        << qPrintable(result.Skipped[0]);
    // One report before the first line and one after each line: (0,9) first, (9,9) last, ten in
    // all.
    ASSERT_FALSE(progress.isEmpty());
    EXPECT_EQ(progress.first(), qMakePair(0, 9));
    EXPECT_EQ(progress.last(), qMakePair(9, 9));
    EXPECT_EQ(progress.size(), 10);

    // The word down to its phonemes, positions and display flags as written.
    const int hello = item("hello", itWord);
    const TThemeItem word = ops->LoadThemeItem(hello);
    ASSERT_GE(word.Id, 0);
    EXPECT_EQ(word.Definition, "a greeting");
    EXPECT_EQ(word.FileName, "hello_m.wav");
    EXPECT_EQ(word.Kind, "NORMAL");
    ASSERT_EQ(word.Words.size(), 1);
    ASSERT_EQ(word.Words[0].Syllables.size(), 2);
    // The syllable's Start and Stop come out as the span of its phonemes: 20 from the first
    // phoneme and 60 from the last.
    const TSyllable& lo = word.Words[0].Syllables[1];
    EXPECT_EQ(lo.Name, "lo");
    EXPECT_EQ(lo.Stress, 0);
    ASSERT_EQ(lo.Phonemes.size(), 2);
    EXPECT_EQ(lo.Phonemes[0].PhonemeValue, -31);
    EXPECT_EQ(lo.Phonemes[1].PhonemeValue, 16);
    EXPECT_EQ(lo.Phonemes[1].Display, 0);
    EXPECT_EQ(lo.Start, 20);
    EXPECT_EQ(lo.Stop, 60);

    // The sentence written like the word is an item of its own.
    const int sentence = item("Hello", itSentence);
    EXPECT_GE(sentence, 0);
    EXPECT_NE(sentence, hello);

    const int theme = ops->FindTheme(us, QStringLiteral("Travel"), 1);
    struct {
        const char* name;
        bool copies;
    } const copyCases[] = {{"hello", true}, {"sheep", true}, {"ship", false}, {"water", false}};
    // For each word, the vocabulary copy, the listening copy and the word lesson must all exist or
    // all be absent.
    for (const auto& w : copyCases) {
        SCOPED_TRACE(w.name);
        const int id = item(w.name, itWord);
        ASSERT_GE(id, 0);
        EXPECT_EQ(ops->FindThemeItem(theme, w.name, itVocabulary, 1) >= 0, w.copies);
        EXPECT_EQ(ops->FindThemeItem(theme, w.name, itListening, 1) >= 0, w.copies);
        EXPECT_EQ(ops->FindWordLessonForItem(us, 1, id) >= 0, w.copies);
    }

    // "HELLO" finds the word before the sentence; "nowhere" was skipped, and no assessment made
    // for it.
    EXPECT_EQ(ops->FindAssessment("Empty test", us, 1), -1);
    const TAssessment test = ops->LoadAssessment(ops->FindAssessment("First test", us, 1));
    EXPECT_EQ(test.Level, 1);
    // Item order follows the lines, and "HELLO" resolves to the word's id, not the sentence's.
    EXPECT_EQ(test.Items, (QList<int>{hello, item("ship", itWord)}));

    // The lesson is found by the ids of both words, so a wrong match for "[Sheep]" would fail
    // here.
    const int pair = ops->FindMinimalPairLesson(us, 1, item("ship", itWord), item("sheep", itWord));
    const TSoundLesson lesson = ops->LoadSoundLesson(pair);
    EXPECT_EQ(lesson.Name, "ship or sheep");
    EXPECT_EQ(lesson.Phoneme1, 2);
    EXPECT_EQ(lesson.Phoneme2, 1);

    EXPECT_EQ(readBytes(words + "/Torvin/hello_m.wav"), kRecording);
    // No working folder is left behind.
    EXPECT_EQ(QDir(QFileInfo(words).path())
                  .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{"words_dat"});

    // On the second import the five item lines are found present, nothing is added and no content
    // table grows.
    const QString before = rowCounts();
    const TImportResult again = import();
    ASSERT_TRUE(again.Ok) << qPrintable(again.ErrorText());
    EXPECT_EQ(again.Counts.ItemsPresent, 5);
    EXPECT_EQ(again.Counts.ItemsAdded, 0);
    EXPECT_EQ(rowCounts(), before);
}

// A pack the unpacker refuses: nothing reaches the database or the user data folder.
TEST_P(ContentImportTest, DamagedPackChangesNothingAndSaysWhy) {
    // An existing recording that the good import below overwrites, so the baseline is the imported
    // state.
    writeBytes(words + "/Torvin/hello_m.wav", "old recording");
    writePack(goodPack());
    // A successful import first, so every damaged case starts from a populated database and a
    // placed recording.
    ASSERT_TRUE(import().Ok);
    // Each damaged pack starts with a valid entry, so the failure comes after something was
    // already read.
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
    };
    // Baseline taken once; every case must leave both counts and files exactly as here.
    const QString counts = rowCounts();
    const auto files = dataFolder();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Raw bytes go straight to the pack path, bypassing the writer.
        writeBytes(pack, c.bytes);
        const TImportResult result = import();
        EXPECT_FALSE(result.Ok);
        EXPECT_TRUE(result.ErrorText().contains(QLatin1String(c.why)))
            << qPrintable(result.ErrorText());
        EXPECT_EQ(rowCounts(), counts);
        EXPECT_EQ(dataFolder(), files);
    }
}

// Packs that unpack but cannot be imported as a whole: the lines before the bad one are rolled
// back, no recording is placed, and the error names the file and line.
TEST_P(ContentImportTest, BadLineOrUnknownAccentRollsEverythingBack) {
    // A recording already in place that no failed case may replace or remove.
    writeBytes(words + "/Torvin/hello_m.wav", "old recording");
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
        // Each case replaces just one file of the good pack and keeps the recording entry.
        TFiles content = goodPack();
        for (auto& file : content)
            if (file.first == QLatin1String(c.file)) file.second = c.content;
        writePack(content);
        const TImportResult result = import();
        EXPECT_FALSE(result.Ok);
        ASSERT_FALSE(result.Errors.isEmpty());
        // The first error names the file and line of the bad line.
        EXPECT_TRUE(result.Errors[0].startsWith(QLatin1String(c.error)))
            << qPrintable(result.ErrorText());
        EXPECT_EQ(rowCounts(), counts);
        EXPECT_EQ(dataFolder(), files);
    }
    // The accent is refused by the line, not by the database.
    TContentImporter importer(*ops);
    // A single line is imported directly; the line number in the message is the line's own
    // LineNumber.
    TAssLine line;
    line.LineNumber = 7;
    line.AccentName = "Martian";
    line.AssessmentName = "Test";
    line.Level = 1;
    line.ItemName = "ship";
    QString error;
    EXPECT_FALSE(importer.ImportAssessmentLine(line, &error));
    EXPECT_EQ(error, "assessment.ass line 7: unknown accent \"Martian\"");
    // The refused line left every content table unchanged.
    EXPECT_EQ(rowCounts(), counts);
}

// The database refuses the import only at COMMIT (a deferred check fails): the recordings,
// already moved into place, are taken out again and the old one is back.
TEST_P(ContentImportTest, FailedCommitPutsTheWordFolderBack) {
    writeBytes(words + "/Torvin/hello_m.wav", "old recording");
    // NOWHERE stays empty, so a DANGLING row pointing at 1 breaks the deferred foreign key only at
    // COMMIT.
    MakeTable("CREATE TABLE NOWHERE (N_ID INTEGER PRIMARY KEY)");
    MakeTable(
        "CREATE TABLE DANGLING (D_ID INTEGER REFERENCES NOWHERE (N_ID) DEFERRABLE "
        "INITIALLY DEFERRED)");
    // Both versions insert a DANGLING row on each THEMES insert; PostgreSQL needs a trigger
    // function, SQLite takes the body inline.
    if (GetParam() == TSqlDialect::Sqlite) {
        MakeTable(
            "CREATE TRIGGER DANGLE AFTER INSERT ON THEMES BEGIN INSERT INTO DANGLING "
            "VALUES (1); END");
    } else {
        MakeTable(
            "CREATE FUNCTION DANGLE() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN INSERT "
            "INTO DANGLING VALUES (1); RETURN NEW; END $$");
        MakeTable(
            "CREATE TRIGGER DANGLE AFTER INSERT ON THEMES FOR EACH ROW EXECUTE FUNCTION "
            "DANGLE()");
    }
    TFiles content = goodPack();
    // A recording new to the word folder, which must be removed again when the commit fails.
    content.append(qMakePair(QStringLiteral("Torvin\\new_m.wav"), QByteArray("new")));
    writePack(content);
    const QString counts = rowCounts();
    const auto files = dataFolder();
    const TImportResult result = import();
    EXPECT_FALSE(result.Ok);
    EXPECT_TRUE(result.ErrorText().startsWith("The database could not keep the import"))
        << qPrintable(result.ErrorText());
    EXPECT_EQ(rowCounts(), counts);
    EXPECT_EQ(dataFolder(), files);
}

TEST_P(ContentImportTest, CatalogueOrdersThemesByLevelThenNameWithoutCase) {
    // A second accent id distinct from US, so one theme belongs to another accent.
    const int other = us + 100;
    struct {
        int accent, level;
        const char* name;
    } const themes[] = {{us, 2, "b"}, {us, 1, "Zoo"},   {us, 2, "C"},    {us, 1, "apple"},
                        {us, 2, "a"}, {other, 2, "B2"}, {us, 5, "extra"}};
    QMap<QString, int> id;
    for (const auto& t : themes) {
        TTheme theme;
        theme.AccentId = t.accent;
        theme.Level = t.level;
        theme.Name = t.name;
        id[t.name] = ops->AddTheme(theme);
        ASSERT_GE(id[t.name], 0);
    }
    TThemeCatalogue catalogue;
    ASSERT_TRUE(catalogue.RebuildCatalogue(*ops));
    QStringList order;
    for (const TThemeCatalogueEntry& e : catalogue.Entries()) order.append(e.Name);
    // Level first, then name ignoring case; the whole list holds every accent's themes, so B2 sits
    // among the US level-2 themes.
    EXPECT_EQ(order.join(' '), "apple Zoo a b B2 C extra");

    auto names = [](const QList<const TThemeCatalogueEntry*>& entries) {
        QStringList out;
        for (const auto* e : entries) out.append(e->Name);
        return out.join(' ');
    };
    // For the same level and accent the list changes with edition and the last argument:
    // PellucanChina with 2 also puts the level-5 theme first, with 3 it doesn't, and PellucanIndia
    // gives none.
    EXPECT_EQ(names(catalogue.ThemesForLevel(2, us, TEdition::Standard, 2)), "a b C");
    EXPECT_EQ(names(catalogue.ThemesForLevel(2, us, TEdition::PellucanChina, 2)), "extra a b C");
    EXPECT_EQ(names(catalogue.ThemesForLevel(2, us, TEdition::PellucanChina, 3)), "a b C");
    EXPECT_EQ(names(catalogue.ThemesForLevel(2, us, TEdition::PellucanIndia, 2)), "");

    EXPECT_EQ(catalogue.ThemeName(id["b"]), "b");
    // Unknown ids give an empty name, accent 0 and index -1.
    EXPECT_EQ(catalogue.ThemeName(-5), "");
    EXPECT_EQ(catalogue.ThemeAccent(id["B2"]), other);
    EXPECT_EQ(catalogue.ThemeAccent(-5), 0);
    EXPECT_EQ(catalogue.IndexOfTheme(-5), -1);
    // NextTheme and PreviousTheme give 0 where there is none: nothing before apple, nothing after
    // extra, and nothing for unit 3.
    EXPECT_EQ(catalogue.NextTheme(0, id["apple"]), id["Zoo"]);
    EXPECT_EQ(catalogue.PreviousTheme(0, id["apple"]), 0);
    EXPECT_EQ(catalogue.NextTheme(0, id["extra"]), 0);
    EXPECT_EQ(catalogue.NextTheme(3, id["apple"]), 0);
    // The expected first exercise types depend on the first and last arguments: 3 for 0 and 2, 1
    // for 0 and 3 or 0, and 0 once the first argument is 4.
    EXPECT_EQ(catalogue.FirstExerciseType(0, id["a"], 2), 3);
    EXPECT_EQ(catalogue.FirstExerciseType(0, id["a"], 3), 1);
    EXPECT_EQ(catalogue.FirstExerciseType(0, id["a"], 0), 1);
    EXPECT_EQ(catalogue.FirstExerciseType(4, id["a"], 2), 0);

    // Units mode: units from the unit column, item counts per type, and a unit's last theme has
    // no next one.
    db->DetectSchemaFeatures(TEdition::PellucanIndia);
    ASSERT_TRUE(db->UnitsMode);
    for (const char* name : {"apple", "Zoo"})
        ASSERT_TRUE(
            db->Command("UPDATE THEMES SET THM_UNIT_ID = ? WHERE THM_ID = ?", {7, id[name]}));
    TThemeItem line;
    line.ThemeId = id["Zoo"];
    line.Name = "Hi there";
    line.ItemType = itRolePlay;
    line.Kind = "T";
    // A role-play item in Zoo; ItemCounts is indexed by item type minus one.
    ASSERT_TRUE(ops->SaveThemeItem(line));
    // The catalogue only sees the unit column and the new item after a rebuild.
    ASSERT_TRUE(catalogue.RebuildCatalogue(*ops));
    const TThemeCatalogueEntry& zoo = catalogue.At(catalogue.IndexOfTheme(id["Zoo"]));
    EXPECT_EQ(zoo.UnitId, 7);
    EXPECT_EQ(zoo.ItemCounts[itRolePlay - 1], 1);
    EXPECT_TRUE(catalogue.HasRolePlay(7, id["Zoo"]));
    EXPECT_FALSE(catalogue.HasRolePlay(7, id["apple"]));
    EXPECT_FALSE(catalogue.HasRolePlay(0, id["Zoo"]));
    // Inside unit 7 Zoo follows apple and is the unit's last theme.
    EXPECT_EQ(catalogue.NextTheme(7, id["apple"]), id["Zoo"]);
    EXPECT_EQ(catalogue.NextTheme(7, id["Zoo"]), 0);

    struct {
        int level;
        const char* name;
    } const units[] = {{2, "Second"}, {1, "First"}, {1, "Also first"}};
    for (const auto& u : units)
        ASSERT_TRUE(
            db->Command("INSERT INTO UNITS (UNIT_LEVEL, UNIT_ACC_ID, UNIT_NAME) VALUES (?, ?, ?)",
                        {u.level, us, QString::fromUtf8(u.name)}));
    TVarnoltUnits list;
    ASSERT_TRUE(list.Reload(*ops));
    ASSERT_EQ(list.UnitCount(), 3);
    EXPECT_EQ(list.UnitAt(0)->Name, "First");
    EXPECT_EQ(list.UnitAt(1)->Name, "Also first");
    // Indexes out of range, including -1, give nullptr.
    EXPECT_EQ(list.UnitAt(3), nullptr);
    EXPECT_EQ(list.UnitAt(-1), nullptr);
    EXPECT_EQ(list.UnitName(list.UnitAt(2)->Id), "Second");
    EXPECT_EQ(list.UnitName(-1), "");
    EXPECT_EQ(list.UnitsOfLevel(1, us).size(), 2);
}

TEST_P(ContentImportTest, AccentCacheMatchesExactlyAndRemembersMisses) {
    TAccentCache cache;
    // The miss for "us" is cached too, which makes the count 2.
    EXPECT_EQ(cache.AccentIdOf(*ops, "US"), us);
    EXPECT_EQ(cache.AccentIdOf(*ops, "us"), -1);
    EXPECT_EQ(cache.Count(), 2);
    // Answers come from the cache once known, even when the database has changed since.
    ASSERT_TRUE(db->Command("INSERT INTO ACCENTS (ACC_NAME) VALUES (?)", {QStringLiteral("us")}));
    EXPECT_EQ(cache.AccentIdOf(*ops, "us"), -1);
    EXPECT_EQ(cache.Count(), 2);
}

// The command-line importer into a new SQLite file or the test database, and its exit codes.
TEST_P(ContentImportTest, CommandLineImportsAndRefusesWithExitCodes) {
    // A SQLite file that does not exist yet, in a folder that does.
    const QString newFile = home.filePath("made/new.db");
    QDir().mkpath(home.filePath("made"));
    const QStringList target = GetParam() == TSqlDialect::Sqlite
                                   ? QStringList{"--sqlite", newFile}
                                   : QStringList{"--postgres", scratch->Connection()};
    // Temporary files catch the tool's output and error streams so the output can be read back.
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    ASSERT_TRUE(out && err);

    // A damaged pack: exit 1, and a new SQLite file is not left behind.
    writeBytes(pack, packEntry("themeitems.thi", kThemeItems).chopped(3));
    EXPECT_EQ(RunImportTool(QStringList{pack} + target, out, err), ImportToolFailed);
    EXPECT_FALSE(QFileInfo::exists(newFile));

    writePack(goodPack());
    // --words points the tool at the same word folder the fixture checks.
    EXPECT_EQ(RunImportTool(QStringList{pack} + target + QStringList{"--words", words}, out, err),
              ImportToolOk);
    TdtmDatabase check(QStringLiteral("check"));
    // For SQLite the connection text is the bare file path.
    ASSERT_TRUE(GetParam() == TSqlDialect::Sqlite
                    ? check.ConnectTo(TProgressLocation::Home, newFile)
                    : check.ConnectTo(TProgressLocation::Server, scratch->Connection()));
    TDatabaseOperations checkOps(check);
    EXPECT_GE(checkOps.FindTheme(us, "Travel", 1), 0);
    check.Disconnect();
    EXPECT_EQ(readBytes(words + "/Torvin/hello_m.wav"), kRecording);

    std::rewind(out);
    // One byte is kept free so the buffer always ends in a zero for printing.
    char buffer[4096] = {};
    const size_t got = std::fread(buffer, 1, sizeof buffer - 1, out);
    EXPECT_TRUE(QByteArray(buffer, int(got)).contains("imported 9 lines")) << buffer;

    const QString missing = home.filePath("in/none.pck");
    // Each is a usage error: no arguments, no target, two targets, a connection holding a
    // password, an unknown option, or a pack that doesn't exist.
    const QStringList usage[] = {
        {},
        {pack},
        {pack, "--sqlite", newFile, "--postgres", "dbname=x"},
        {pack, "--postgres", "host=localhost password=secret dbname=x"},
        {pack, "--frobnicate"},
        {missing, "--sqlite", newFile},
    };
    for (const QStringList& args : usage) {
        SCOPED_TRACE(args.join(' ').toStdString());
        EXPECT_EQ(RunImportTool(args, out, err), ImportToolUsage);
    }
    std::fclose(out);
    std::fclose(err);
}

VARNOLT_BOTH_BACKENDS(ContentImportTest);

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
    // Recognised forms: a password keyword with any case and spaces around '=', PWD, a password in
    // a URL's user part, or a password or pwd query parameter; passfile doesn't count.
    for (const auto& c : cases) EXPECT_EQ(ConnectionHoldsPassword(c.text), c.holds) << c.text;
}

}  // namespace
