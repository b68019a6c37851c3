// The database operations on SQLite and PostgreSQL, over a small content fixture: a theme with
// words, a sentence and a role-play line down to the phonemes, sound lessons, an assessment,
// two users and their scores.
#include <QCoreApplication>

#include <functional>
#include <thread>

#include "DatabaseTestFixture.h"
#include "data/DatabaseOperations.h"
#include "data/Passwords.h"

namespace {

// Holds quotes, the '|' and '~' separators and the '%' and '_' wildcards, to exercise user fields,
// item names, definitions and dictionary search.
const QString kAwkward = QStringLiteral("O'Brien \"Bob\" | ~ %_");

// Builds a phoneme with a value and a start-to-stop span, always displayed.
TSyllablePhoneme phon(int value, int start, int stop) {
    TSyllablePhoneme p;
    p.PhonemeValue = value;
    p.Start = start;
    p.Stop = stop;
    p.Display = 1;
    return p;
}

// Numbers the phonemes by position, so callers give only values and spans.
TSyllable syl(const QString& name, const QList<TSyllablePhoneme>& phonemes) {
    TSyllable s;
    s.Name = name;
    s.Stress = 1;
    s.Phonemes = phonemes;
    for (int i = 0; i < s.Phonemes.size(); ++i) s.Phonemes[i].Index = i;
    return s;
}

// Numbers the syllables by position within the word.
TWrd wrd(const QString& text, const QList<TSyllable>& syllables) {
    TWrd w;
    w.Word = text;
    w.Syllables = syllables;
    for (int i = 0; i < w.Syllables.size(); ++i) w.Syllables[i].Index = i;
    return w;
}

// Numbers the words by position within the item. The item's own id is filled in later, when it is
// saved.
TThemeItem item(int theme, const QString& name, int type, int male, const QString& file,
                const QString& definition, const QList<TWrd>& words) {
    TThemeItem it;
    it.ThemeId = theme;
    it.Name = name;
    it.ItemType = type;
    it.Male = male;
    it.FileName = file;
    it.Definition = definition;
    it.Words = words;
    for (int i = 0; i < it.Words.size(); ++i) it.Words[i].Index = i;
    return it;
}

// Used throughout to turn numbers into the text that expectations compare.
QString n(int value) {
    return QString::number(value);
}

// A failed result prints as "<failed>", so it never compares equal to the empty string an empty
// success gives. Rows are joined with ';'.
template <class T, class F>
QString join(const TRows<T>& rows, F format) {
    if (!rows.Ok) return QStringLiteral("<failed>");
    QStringList parts;
    for (const T& row : rows.Rows) parts.append(format(row));
    return parts.join(';');
}

// Formats each scored item as name, score band and overall score.
QString scored(const TRows<TScoredItemRow>& rows) {
    return join(rows, [](const TScoredItemRow& r) {
        return r.Name + ':' + n(r.Band) + ':' + n(r.Overall);
    });
}

QString lessons(const TRows<TScoredLessonRow>& rows) {
    return join(rows, [](const TScoredLessonRow& r) {
        return r.Name + ':' + n(r.Band) + ':' + n(r.Overall);
    });
}

QString counts(const TRows<TCountRow>& rows) {
    return join(rows,
                [](const TCountRow& r) { return n(r.Key) + ':' + n(r.Type) + ':' + n(r.Count); });
}

QString averages(const TRows<TAverageRow>& rows) {
    return join(rows, [](const TAverageRow& r) {
        return n(r.Key) + ':' + n(r.Type) + ':' + n(r.Count) + ':' + n(r.Average);
    });
}

// Formats level, count, then the overall, pronunciation, pitch, timing and loudness averages.
QString levelAverages(const TRows<TScoreAveragesRow>& rows) {
    return join(rows, [](const TScoreAveragesRow& r) {
        return QString("%1:%2:%3:%4:%5:%6:%7")
            .arg(r.Level)
            .arg(r.Count)
            .arg(r.Overall)
            .arg(r.Pron)
            .arg(r.Pitch)
            .arg(r.Timing)
            .arg(r.Loudness);
    });
}

QString texts(const TRows<QString>& rows) {
    return join(rows, [](const QString& s) { return s; });
}

}  // namespace

class OperationsTest : public DatabaseTest {
  protected:
    void SetUp() override {
        DatabaseTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        // Hashing is cut to 1000 iterations so each user save is quick. Setting 0 in TearDown
        // lifts the override again, which the hash test at the end depends on.
        Passwords::SetIterationsForTesting(1000);
        ops = std::make_unique<TDatabaseOperations>(*db);
        ops->SetLocation(TProgressLocation::Server);

        // Looks up the id the seed holds for the "US" accent.
        us = ops->FindAccentId("US");
        ASSERT_GT(us, 0);
        TTheme food;
        food.AccentId = us;
        food.Name = "Food";
        food.Level = 1;
        theme = ops->AddTheme(food);
        ASSERT_GT(theme, 0);

        // The fixture items are: a male word "apple" spanning 10 to 50 over two syllables; a male
        // word "banana" spanning 0 to 30; a male sentence "Apple" with a word but no syllables; a
        // male role-play line without words; and a female word with the awkward name and
        // definition.
        TThemeItem items[] = {
            item(theme, "apple", itWord, 1, "apple.mp3", "a fruit",
                 {wrd("apple", {syl("ap", {phon(4, 10, 20), phon(-1, 20, 30)}),
                                syl("ple", {phon(-1, 30, 35), phon(-29, 35, 50)})})}),
            item(theme, "banana", itWord, 1, "banana.mp3", "yellow",
                 {wrd("banana", {syl("ba", {phon(-2, 0, 5), phon(11, 5, 10)}),
                                 syl("na", {phon(-24, 10, 15), phon(4, 15, 20)}),
                                 syl("na", {phon(-24, 20, 25), phon(11, 25, 30)})})}),
            // A sentence written like the word.
            item(theme, "Apple", itSentence, 1, "apple_s.mp3", "", {wrd("Apple", {})}),
            item(theme, "Hi there", itRolePlay, 1, "hi.mp3", "", {}),
            item(theme, kAwkward, itWord, 0, "odd.mp3", kAwkward, {}),
        };
        // SaveThemeItem writes the new id back into the item, hence the non-const loop over the
        // array.
        for (TThemeItem& it : items) {
            ASSERT_TRUE(ops->SaveThemeItem(it))
                << qPrintable(it.Name) << qPrintable(db->LastErrorText());
            ASSERT_GT(it.Id, 0);
        }
        apple = items[0].Id;
        banana = items[1].Id;
        sentence = items[2].Id;
        rolePlay = items[3].Id;
        awkward = items[4].Id;

        // The minimal-pair lesson contrasts phonemes 4 and 5 between apple and banana.
        pair = ops->AddMinimalPairLesson("apple / banana", us, 1, apple, banana, 4, 5);
        wordLesson = ops->AddWordLesson("banana", us, 1, banana);
        ASSERT_GT(pair, 0);
        ASSERT_GT(wordLesson, 0);

        english = ops->FindNationalityId("English");
        ASSERT_GT(english, 0);
        ann = newUser("Ann", "ANN", "pw-ann");
        bob = newUser("Bob", "BOB", "pw-bob");
    }
    void TearDown() override {
        ops.reset();
        Passwords::SetIterationsForTesting(0);
        DatabaseTest::TearDown();
    }

    // Uses EXPECT rather than ASSERT because gtest's fatal assertions may only be used in
    // functions returning void. Mode 0 creates the user and fills in its id.
    int newUser(const QString& name, const QString& logon, const QString& password) {
        TUser u;
        u.Name = name;
        u.Logon = logon;
        u.Password = password;
        u.Email = name + "@example.org";
        u.Male = 1;
        u.AccentId = us;
        u.NationalityId = english;
        EXPECT_TRUE(ops->SaveUserServer(0, u, -1)) << qPrintable(db->LastErrorText());
        EXPECT_GT(u.Id, 0);
        return u.Id;
    }

    std::unique_ptr<TDatabaseOperations> ops;
    int us = -1, theme = -1, english = -1;
    int apple = -1, banana = -1, sentence = -1, rolePlay = -1, awkward = -1;
    int pair = -1, wordLesson = -1;
    int ann = -1, bob = -1;
};

// ---- the content tree
// -----------------------------------------------------------------------------

TEST_P(OperationsTest, ContentTreeRoundTripsWithTimingSpans) {
    // Loading fills the accent from the theme. A word spans from its first phoneme's start to its
    // last phoneme's stop, here 10 to 50. The syllable "ple" spans 30 to 50.
    const TThemeItem a = ops->LoadThemeItem(apple);
    ASSERT_EQ(a.Id, apple);
    EXPECT_EQ(a.ThemeId, theme);
    EXPECT_EQ(a.AccentId, us);
    EXPECT_EQ(a.FileName, "apple.mp3");
    ASSERT_EQ(a.Words.size(), 1);
    const TWrd& w = a.Words[0];
    EXPECT_EQ(w.ItemId, apple);
    ASSERT_EQ(w.Syllables.size(), 2);
    EXPECT_EQ(w.Start, 10);
    EXPECT_EQ(w.Stop, 50);
    EXPECT_EQ(w.Syllables[1].Name, "ple");
    EXPECT_EQ(w.Syllables[1].Start, 30);
    EXPECT_EQ(w.Syllables[1].Stop, 50);
    ASSERT_EQ(w.Syllables[1].Phonemes.size(), 2);
    EXPECT_EQ(w.Syllables[1].Phonemes[1].PhonemeValue, -29);
    EXPECT_EQ(w.Syllables[1].Phonemes[1].Display, 1);

    // A word without syllables spans nothing.
    const TThemeItem s = ops->LoadThemeItem(sentence);
    // A word without syllables spans 0 to 0. An unknown item id loads with Id -1.
    ASSERT_EQ(s.Words.size(), 1);
    EXPECT_EQ(s.Words[0].Start, 0);
    EXPECT_EQ(s.Words[0].Stop, 0);
    EXPECT_EQ(ops->LoadThemeItem(99999).Id, -1);

    // Saving a stored item again updates it in place; a failing child undoes the whole save.
    TThemeItem changed = a;
    changed.Definition = kAwkward;
    changed.Words[0].Syllables[0].Phonemes[0].Stop = 21;
    ASSERT_TRUE(ops->SaveThemeItem(changed));
    EXPECT_EQ(ops->GetItemDefinition(apple), kAwkward);
    EXPECT_EQ(ops->LoadThemeItem(apple).Words[0].Syllables[0].Phonemes[0].Stop, 21);

    TThemeItem broken = changed;
    broken.Definition = "never stored";
    // The added word reuses index 0, so its insert breaks the unique index per item. The save
    // fails, the new word keeps Id -1, the stored definition stays the awkward text, and no word
    // "again" remains. The whole save was undone, including the item update.
    TWrd clash = wrd("again", {syl("a", {phon(1, 0, 1)})});
    clash.Index = 0;  // the index the first word holds
    broken.Words.append(clash);
    EXPECT_FALSE(ops->SaveThemeItem(broken));
    EXPECT_EQ(broken.Words[1].Id, -1);
    EXPECT_EQ(ops->GetItemDefinition(apple), kAwkward);
    EXPECT_EQ(db->Query("SELECT COUNT(*) FROM WORDS WHERE WRD_WORD = ?", {"again"}).FirstInt(), 0);
}

TEST_P(OperationsTest, LoadedItemFindsItsRecordingInTheSpeakerFolders) {
    QTemporaryDir dirs;
    // "banana.mp3" exists only in the female folder and "apple.mp3" only in the male one.
    QDir(dirs.path()).mkpath("m");
    QDir(dirs.path()).mkpath("f");
    QFile(dirs.path() + "/f/banana.mp3").open(QIODevice::WriteOnly);
    QFile(dirs.path() + "/m/apple.mp3").open(QIODevice::WriteOnly);
    // The primary speaker is the male one and the secondary the female one. Their folders are then
    // pointed at the temporary ones.
    ops->PrimarySpeaker = ops->LoadSpeaker(us, 1);
    ops->SecondarySpeaker = ops->LoadSpeaker(us, 0);
    ops->PrimarySpeaker.FileDir = dirs.path() + "/m";
    ops->SecondarySpeaker.FileDir = dirs.path() + "/f";
    // Each loaded item's file name becomes a full path into whichever folder holds the file.
    // Banana is a male item, yet it is found in the female folder.
    EXPECT_EQ(ops->LoadThemeItem(apple).FileName, dirs.path() + "/m/apple.mp3");
    EXPECT_EQ(ops->LoadThemeItem(banana).FileName, dirs.path() + "/f/banana.mp3");
    // Missing in both: the secondary folder's path.
    EXPECT_EQ(ops->LoadThemeItem(rolePlay).FileName, dirs.path() + "/f/hi.mp3");
}

// ---- the catalogue's main paths, one table
// --------------------------------------------------------

TEST_P(OperationsTest, OperationsAnswerOnTheFixture) {
    // Ann scores 55 on apple (below the pass mark) and 80 on banana.
    const TScores annApple{55, 50, 40, 30, 20}, annBanana{80, 70, 60, 50, 40};
    ASSERT_TRUE(ops->SaveThemeItemScore(ann, theme, apple, itWord, "Food", "apple", annApple));
    ASSERT_TRUE(ops->SaveThemeItemScore(ann, theme, banana, itWord, "Food", "banana", annBanana));
    // Phoneme 4 is saved as a vowel twice (40 and 61, averaging 50.5). -1 and -20 are saved as
    // consonants with 90 and 10.
    for (const auto& [phoneme, vowel, pron] :
         {std::tuple{4, 1, 40}, {4, 1, 61}, {-1, 0, 90}, {-20, 0, 10}})
        ASSERT_TRUE(ops->SavePhonemeScore(ann, phoneme, vowel, pron));
    // The same lesson is saved under phonemes 4 and 5, which gives two rows in the lesson
    // averages.
    ASSERT_TRUE(
        ops->SaveSoundLessonScore(ann, pair, ltMinimalPair, "apple / banana", {65, 0, 0, 0, 0}, 4));
    ASSERT_TRUE(
        ops->SaveSoundLessonScore(ann, pair, ltMinimalPair, "apple / banana", {65, 0, 0, 0, 0}, 5));
    const int check = ops->AddAssessment("Check 1", 1, us, 1);
    ASSERT_GT(check, 0);
    // Banana is added before apple, and the loaded item list keeps that order. Scores 70 and 81
    // average 75.5, which rounds to 76.
    ASSERT_TRUE(ops->AddAssessmentItem(check, banana));
    ASSERT_TRUE(ops->AddAssessmentItem(check, apple));
    ASSERT_TRUE(ops->SaveAssessmentItemScore(ann, check, 1, "Check 1", {70, 60, 50, 40, 30}));
    ASSERT_TRUE(ops->SaveAssessmentItemScore(ann, check, 2, "Check 1", {81, 61, 51, 41, 31}));
    // Two classes in group 3 and one in group 4. Group 3 lists as "7A;7B", and -1 lists all three.
    ASSERT_TRUE(
        db->Command("INSERT INTO CLASSES (CLS_GRP_ID, CLS_NAME) VALUES (3, '7B'), (3, "
                    "'7A'), (4, '8A')"));
    // Ann is put in class 7B so the class-name lookup has a member and a non-member.
    const TClassRec class7b = ops->FindClassByName(3, "7B");
    ASSERT_GT(class7b.Id, 0);
    ASSERT_TRUE(ops->SetUserClass(ann, class7b.Id));

    const TTheme food = ops->LoadTheme(theme);
    const TSoundLesson lesson = ops->LoadSoundLesson(pair);
    const TAssessment assessment = ops->LoadAssessment(check);
    const TVowelRange range = ops->GetAccentVowelRange(us, 1);
    const TRows<TPhonemeRow> phonemes = ops->ListPhonemes();

    // Each case names the operation, computes its answer as text in a lambda, and gives the
    // expected text. The lambdas run only in the loop after all saves, so one wrong answer does
    // not hide the others.
    struct Case {
        const char* what;
        std::function<QString()> actual;
        QString expected;
    };
    // Bands follow the scores: 55 gives 2 (below the pass mark), 80 gives 1, and an item without a
    // score shows band 0 with overall -1. Level averages take the two items' parts in turn:
    // overall (55 + 80) / 2 = 67.5 rounds to 68, then (50 + 70) / 2 = 60 and so on.
    const Case cases[] = {
        {"LoadTheme",
         [&] {
             return food.Name + ':' + n(food.Level) + ':' + n(food.AccentId) + ':' +
                    food.Description;
         },
         "Food:1:" + n(us) + ':'},
        {"CountThemes", [&] { return n(ops->CountThemes()); }, "1"},
        {"ListThemeIds", [&] { return join(ops->ListThemeIds(), n); }, n(theme)},
        {"ListThemesForCatalogue",
         [&] {
             // A theme that belongs to no unit reports UnitId -1.
             return join(ops->ListThemesForCatalogue(), [](const TCatalogueThemeRow& r) {
                 return r.Name + ':' + n(r.Level) + ':' + n(r.UnitId);
             });
         },
         "Food:1:-1"},
        {"ListThemeItemsWithScores",
         [&] { return scored(ops->ListThemeItemsWithScores(theme, itWord, 1, ann)); },
         "apple:2:55;banana:1:80"},
        {"ListVocabularyItems of another user",
         [&] { return scored(ops->ListVocabularyItems(theme, itWord, 1, bob)); },
         "apple:0:-1;banana:0:-1"},
        {"ListThemeItemsWithScoresById (female)",
         [&] { return scored(ops->ListThemeItemsWithScoresById(theme, itWord, 0, ann)); },
         kAwkward + ":0:-1"},
        {"ListRolePlayItemIds", [&] { return join(ops->ListRolePlayItemIds(theme, 1), n); },
         n(rolePlay)},
        {"GetItemDefinition", [&] { return ops->GetItemDefinition(banana); }, "yellow"},
        {"ListWeakestWords", [&] { return scored(ops->ListWeakestWords(ann)); },
         "apple:2:55;banana:1:80"},
        {"ListScoredWords of a user without scores",
         [&] { return scored(ops->ListScoredWords(bob)); }, ""},
        {"ListPhonemes",
         [&] { return n(phonemes.Count()) + ':' + n(phonemes.Rows.value(0).Value); }, "53:1"},
        {"GetAccentVowelRange",
         [&] {
             // The male chart's smallest and largest X and Y. The largest X, 2154, is the seed
             // point checked in the database tests.
             return QString("%1:%2:%3:%4")
                 .arg(range.MinX)
                 .arg(range.MaxX)
                 .arg(range.MinY)
                 .arg(range.MaxY);
         },
         "741:2154:315:747"},
        {"GetAccentVowelRange without rows",
         [&] {
             // An accent id with no chart rows yields all four bounds as 0, so their sum is 0.
             const TVowelRange r = ops->GetAccentVowelRange(us + 100, 1);
             return n(r.MinX + r.MaxX + r.MinY + r.MaxY);
         },
         "0"},
        {"ListAccentVowels",
         [&] {
             // The female chart has 12 points. Row 0 is printed as Y first, then X.
             const auto v = ops->ListAccentVowels(us, 0);
             return n(v.Count()) + ':' + n(v.Rows.value(0).Y) + ':' + n(v.Rows.value(0).X);
         },
         "12:389:2529"},
        {"LoadSpeaker",
         [&] { return ops->LoadSpeaker(us, 1).Name + ':' + ops->LoadSpeaker(us, 0).Name; },
         "Torvin:Lessa"},
        {"ListAccentNamesWithThemes", [&] { return texts(ops->ListAccentNamesWithThemes()); },
         "US"},
        {"GetAccentName / FindAccentId exact",
         [&] { return ops->GetAccentName(us) + ':' + n(ops->FindAccentId("us")); }, "US:-1"},
        {"GetNationalityName", [&] { return ops->GetNationalityName(english); }, "English"},
        {"ListNationalities", [&] { return n(ops->ListNationalities().Count()); }, "18"},
        {"LevelName", [&] { return ops->LevelName(2) + ':' + ops->LevelName(4); }, "Intermediate:"},
        {"LoadSoundLesson",
         [&] {
             // The loaded lesson keeps its name, its type and the two contrasted phonemes, 4 and
             // 5.
             return lesson.Name + ':' + n(lesson.LessonType) + ':' + n(lesson.Phoneme1) + ':' +
                    n(lesson.Phoneme2);
         },
         "apple / banana:1:4:5"},
        {"FindWordLessonForItem", [&] { return n(ops->FindWordLessonForItem(us, 1, banana)); },
         n(wordLesson)},
        {"FindMinimalPairLesson",
         [&] {
             // The pair is found only in its stored order. Reversed, it gives -1.
             return n(ops->FindMinimalPairLesson(us, 1, apple, banana)) + ':' +
                    n(ops->FindMinimalPairLesson(us, 1, banana, apple));
         },
         n(pair) + ":-1"},
        {"LoadSoundLessonByName",
         [&] { return n(ops->LoadSoundLessonByName("banana", ltWord, us, 1).Id); }, n(wordLesson)},
        {"ListMinimalPairLessons",
         [&] { return lessons(ops->ListMinimalPairLessons(us, 1, ann, 5)); },
         "apple / banana:1:65"},
        {"ListWordLessons",
         [&] {
             // The word lesson is listed under phoneme 11, which banana holds, and not under -29,
             // which only apple holds.
             return lessons(ops->ListWordLessons(us, 1, ann, 11)) + '|' +
                    lessons(ops->ListWordLessons(us, 1, ann, -29));
         },
         "banana:0:-1|"},
        {"ListLogons", [&] { return texts(ops->ListLogons()); }, "ANN;BOB"},
        {"CountUsers", [&] { return n(ops->CountUsers()); }, "2"},
        {"ListUsersWithAccentAndLanguage",
         [&] {
             return join(ops->ListUsersWithAccentAndLanguage(), [](const TUserListRow& r) {
                 return r.Name + ':' + r.Logon + ':' + r.AccentName + ':' + r.Language;
             });
         },
         "Ann:ANN:US:English;Bob:BOB:US:English"},
        {"ListClassNames",
         [&] { return texts(ops->ListClassNames(3)) + '|' + n(ops->ListClassNames(-1).Count()); },
         "7A;7B|3"},
        {"GetUserClassName",
         [&] { return ops->GetUserClassName(ann, 3) + ':' + ops->GetUserClassName(bob, 3); },
         "7B:"},
        {"LoadAssessment",
         [&] {
             // The assessment's item ids are wrapped in a successful TRows so join can print them.
             return assessment.Name + ':' + join(TRows<int>{true, assessment.Items}, n);
         },
         "Check 1:" + n(banana) + ';' + n(apple)},
        {"FindAssessment / FindAssessmentItem",
         [&] {
             // The sentence is not part of the assessment, so looking it up gives -1.
             return n(ops->FindAssessment("Check 1", us, 1)) + ':' +
                    n(ops->FindAssessmentItem(check, sentence));
         },
         n(check) + ":-1"},
        {"ListAssessmentsForLevel",
         [&] {
             return join(ops->ListAssessmentsForLevel(1, us, 1),
                         [](const TAssessmentListRow& r) { return r.Name; });
         },
         "Check 1"},
        {"CountAssessmentsByAccent",
         [&] {
             // The count is the number of items in each assessment: two here.
             return join(ops->CountAssessmentsByAccent(us, 1),
                         [](const TNamedCountRow& r) { return r.Name + ':' + n(r.Count); });
         },
         "Check 1:2"},
        {"CountLevelAssessmentItems", [&] { return n(ops->CountLevelAssessmentItems(1, 1)); }, "2"},
        {"UserAssessmentAverages", [&] { return averages(ops->UserAssessmentAverages(ann)); },
         n(check) + ":-1:2:76"},
        {"UserAssessmentLevelAverages",
         [&] { return levelAverages(ops->UserAssessmentLevelAverages(ann, 1)); },
         "1:2:76:61:51:41:31"},
        {"CountThemeItemsByTheme", [&] { return counts(ops->CountThemeItemsByTheme(us, 1)); },
         QString("%1:1:1;%1:2:2;%1:3:1").arg(theme)},
        // 55 and 80 average 67.5, which rounds up.
        {"UserThemeAverages", [&] { return averages(ops->UserThemeAverages(ann)); },
         n(theme) + ":2:2:68"},
        {"CountLevelItems",
         [&] { return n(ops->CountLevelItems(1, 1)) + ':' + n(ops->CountLevelItems(2, 1)); },
         "3:-1"},
        {"UserLevelAverages", [&] { return levelAverages(ops->UserLevelAverages(ann, 1)); },
         "1:2:68:60:50:40:30"},
        {"UserPhonemeAverages", [&] { return averages(ops->UserPhonemeAverages(ann)); },
         "-20:-1:1:10;-1:-1:1:90;4:-1:2:51"},
        {"WeakestPhonemes (weight 20 or less left out)",
         [&] {
             // Sorted by average, weakest first. Phoneme 4's 50.5 rounds to 51. -20 scored 10, yet
             // it is not listed.
             return join(ops->WeakestPhonemes(us, ann), [](const TWeakPhonemeRow& r) {
                 return n(r.PhonemeValue) + ':' + n(r.Average);
             });
         },
         "4:51;-1:90"},
        {"WeakestVowels",
         [&] {
             // Only phoneme 4 was saved with the vowel flag set, so only it counts as a vowel.
             return join(ops->WeakestVowels(us, ann),
                         [](const TWeakPhonemeRow& r) { return n(r.PhonemeValue); });
         },
         "4"},
        {"WeakestConsonants",
         [&] {
             // -1 was saved as a consonant and appears here. -20 is left out, as in the list
             // above.
             return join(ops->WeakestConsonants(us, ann),
                         [](const TWeakPhonemeRow& r) { return n(r.PhonemeValue); });
         },
         "-1"},
        {"UserLessonAverages", [&] { return averages(ops->UserLessonAverages(ann)); },
         "4:1:1:65;5:1:1:65"},
        {"FindTheme",
         [&] { return n(ops->FindTheme(us, "Food", 1)) + ':' + n(ops->FindTheme(us, "Food", 2)); },
         n(theme) + ":-1"},
        {"FindThemeItem / ByFile / ByName",
         [&] {
             // The three lookups find the same banana item. The name lookup matches "BANANA"
             // without regard to letter case.
             return n(ops->FindThemeItem(theme, "banana", itWord, 1)) + ':' +
                    n(ops->FindThemeItemByFile(theme, "banana", "banana.mp3", itWord, 1)) + ':' +
                    n(ops->FindThemeItemByName("BANANA", itWord, 1));
         },
         QString("%1:%1:%1").arg(banana)},
    };
    // Every case is checked, even after one fails, and the message names the operation.
    for (const Case& c : cases) EXPECT_EQ(c.actual(), c.expected) << c.what;

    // Log-in bookkeeping.
    ASSERT_TRUE(ops->RecordLogin(ann));
    // One log-in then one log-out must leave a single row with both times set.
    ASSERT_TRUE(ops->RecordLogout(ann));
    const TSqlRows login = db->Query(
        "SELECT USL_LOGIN_DTTM, USL_LOGOUT_DTTM FROM USER_LOGINS WHERE USL_USR_ID = ?", {ann});
    ASSERT_EQ(login.Count(), 1);
    EXPECT_TRUE(login.DateTime(0, 0).isValid());
    EXPECT_TRUE(login.DateTime(0, 1).isValid());

    // The progress download starts from nothing.
    ASSERT_TRUE(ops->DeleteAllProgress());
    // After DeleteAllProgress, all four score tables are empty.
    for (const char* table : {"USER_THEME_PROGRESS", "USER_SL_PROGRESS", "USER_ASSESSMENT_PROGRESS",
                              "USER_PHONEME_SCORE"})
        EXPECT_EQ(db->Query(QString("SELECT COUNT(*) FROM ") + table).FirstInt(), 0) << table;
}

// ---- faults mended
// ----------------------------------------------------------------------------------

TEST_P(OperationsTest, ScoresOfOneUserDoNotHideItemsFromAnother) {
    // Only Ann has scores: banana at 59 is band 2, the pair under phoneme 4 at 90 is band 1, and
    // the word lesson under phoneme 11 at 40 is band 2.
    ASSERT_TRUE(
        ops->SaveThemeItemScore(ann, theme, banana, itWord, "Food", "banana", {59, 0, 0, 0, 0}));
    ASSERT_TRUE(
        ops->SaveSoundLessonScore(ann, pair, ltMinimalPair, "apple / banana", {90, 0, 0, 0, 0}, 4));
    ASSERT_TRUE(ops->SaveSoundLessonScore(ann, wordLesson, ltWord, "banana", {40, 0, 0, 0, 0}, 11));
    using Mode = TdtmDatabase::TLikeMode;
    struct Case {
        const char* what;
        std::function<QString(int user)> list;
        QString forAnn, forBob;
    };
    // Bob, who has no scores, must still see every item and lesson, shown with band 0 and overall
    // -1.
    const Case cases[] = {
        {"SearchDictionary",
         [&](int u) { return scored(ops->SearchDictionary("AN", Mode::Contains, 1, us, u)); },
         "banana:2:59", "banana:0:-1"},
        {"ListMinimalPairLessons",
         [&](int u) { return lessons(ops->ListMinimalPairLessons(us, 1, u, 4)); },
         "apple / banana:1:90", "apple / banana:0:-1"},
        {"ListWordLessons", [&](int u) { return lessons(ops->ListWordLessons(us, 1, u, 11)); },
         "banana:2:40", "banana:0:-1"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.list(ann), c.forAnn) << c.what;
        EXPECT_EQ(c.list(bob), c.forBob) << c.what;
    }
}

TEST_P(OperationsTest, ItemLookupsMatchTheKindOfItem) {
    // "Apple" is both a word and a sentence of the theme.
    struct Case {
        int type;
        int expected;
    };
    // "Apple" is both a word and a sentence, so the type picks the item. The role-play type finds
    // nothing. Both lookups ignore letter case.
    for (const Case& c : {Case{itWord, apple}, Case{itSentence, sentence}, Case{itRolePlay, -1}}) {
        EXPECT_EQ(ops->FindItemInTheme(us, theme, 1, "APPLE", c.type), c.expected) << c.type;
        EXPECT_EQ(ops->FindItemForAccent(us, 1, "aPPle", c.type), c.expected) << c.type;
    }
    // The awkward item is female only, so the male lookup finds nothing and the female lookup
    // finds it whatever the case.
    EXPECT_EQ(ops->FindItemInTheme(us, theme, 1, kAwkward.toUpper(), itWord), -1);  // female only
    EXPECT_EQ(ops->FindItemInTheme(us, theme, 0, kAwkward.toLower(), itWord), awkward);
}

TEST_P(OperationsTest, AssessmentOfAnUnknownAccentIsRefused) {
    // Neither an unfound accent nor an id past the existing ones may get an assessment, and no row
    // may be left behind.
    EXPECT_EQ(ops->AddAssessment("Check", 1, ops->FindAccentId("Martian"), 1), -1);
    EXPECT_EQ(ops->AddAssessment("Check", 1, us + 1000, 1), -1);
    EXPECT_EQ(db->Query("SELECT COUNT(*) FROM ASSESSMENTS").FirstInt(), 0);
    // The first item of an assessment takes position 1.
    const int check = ops->AddAssessment("Check", 1, us, 1);
    ASSERT_TRUE(ops->AddAssessmentItem(check, apple));
    // The index of the first item added to an assessment starts at 1, not 0.
    EXPECT_EQ(db->Query("SELECT ASI_INDEX FROM ASSESSMENT_ITEMS WHERE ASI_ASS_ID = ?", {check})
                  .FirstInt(),
              1);
}

TEST_P(OperationsTest, LessonsCountUnderEveryPhonemeTheyTeach) {
    // The pair contrasts 4 and 5 (5 is in neither word); the word lesson "banana" holds -2, 11
    // (twice), -24 (twice) and 4.
    EXPECT_EQ(counts(ops->CountLessonsByPhoneme(us, 1)), "-24:2:1;-2:2:1;4:1:1;4:2:1;5:1:1;11:2:1");
    // No lessons were made for female speakers.
    EXPECT_EQ(counts(ops->CountLessonsByPhoneme(us, 0)), "");
}

TEST_P(OperationsTest, ScoreSavesKeepOneRowPerKey) {
    struct Save {
        const char* what;
        std::function<bool(int overall)> save;
        const char* countSql;
    };
    // Each save runs with overall 30 and then 45. One row holding 45 shows the second save
    // replaced the first.
    const Save saves[] = {
        {"theme item",
         [&](int o) {
             return ops->SaveThemeItemScore(ann, theme, apple, itWord, "Food", "apple",
                                            {o, 1, 2, 3, 4});
         },
         "SELECT COUNT(*), MAX(UTP_OVERALL) FROM USER_THEME_PROGRESS"},
        // Phoneme codes are numbers, negative ones included.
        {"sound lesson",
         [&](int o) {
             return ops->SaveSoundLessonScore(ann, wordLesson, ltWord, "banana", {o, 1, 2, 3, 4},
                                              -24);
         },
         "SELECT COUNT(*), MAX(USP_OVERALL) FROM USER_SL_PROGRESS WHERE USP_PHNM_VAL = -24"},
        {"assessment item",
         [&](int o) {
             // Assessment 77 was never created. The progress row is saved without it.
             return ops->SaveAssessmentItemScore(ann, 77, 1, kAwkward, {o, 1, 2, 3, 4});
         },
         "SELECT COUNT(*), MAX(UAP_OVERALL) FROM USER_ASSESSMENT_PROGRESS"},
    };
    for (const Save& s : saves) {
        ASSERT_TRUE(s.save(30)) << s.what;
        ASSERT_TRUE(s.save(45)) << s.what;
        const TSqlRows r = db->Query(s.countSql);
        EXPECT_EQ(r.Int(0, 0), 1) << s.what;
        EXPECT_EQ(r.Int(0, 1), 45) << s.what;
    }

    // Two connections saving the same row at once still leave one row.
    std::atomic<int> failures{0};
    // Each thread opens its own connection and saves Bob's banana score 15 times, with overall
    // scores from its base upwards. Two threads (bases 10 and 50) race on the same key: no save
    // may fail, and exactly one row must remain.
    const auto saver = [&](int base) {
        TdtmDatabase own(QStringLiteral("saver%1").arg(base));
        if (!Reconnect(own)) {
            ++failures;
            return;
        }
        TDatabaseOperations o(own);
        for (int i = 0; i < 15; ++i)
            if (!o.SaveThemeItemScore(bob, theme, banana, itWord, "Food", "banana",
                                      {base + i, 0, 0, 0, 0}))
                ++failures;
        own.Disconnect();
    };
    std::thread first(saver, 10), second(saver, 50);
    first.join();
    second.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(db->Query("SELECT COUNT(*) FROM USER_THEME_PROGRESS WHERE UTP_USER_ID = ?", {bob})
                  .FirstInt(),
              1);
}

TEST_P(OperationsTest, FailedStatementsGiveNoPartialAnswers) {
    ASSERT_TRUE(
        ops->SaveThemeItemScore(ann, theme, apple, itWord, "Food", "apple", {70, 0, 0, 0, 0}));
    // Dropping these tables makes the reads and saves below fail. Each operation must report
    // failure (Id -1, a failed result, false), never a partial answer.
    ASSERT_TRUE(db->Command("DROP TABLE SYLLABLE_PHONEMES"));
    ASSERT_TRUE(db->Command("DROP TABLE USER_THEME_PROGRESS"));
    // WORDS still exists, so the word id can be read. Loading that word must still fail, because
    // its phonemes are gone.
    const int appleWord =
        db->Query("SELECT WRD_ID FROM WORDS WHERE WRD_THI_ID = ?", {apple}).FirstInt();
    EXPECT_EQ(ops->LoadThemeItem(apple).Id, -1);
    EXPECT_EQ(ops->LoadWord(appleWord).Id, -1);
    EXPECT_FALSE(ops->ListThemeItemsWithScores(theme, itWord, 1, ann).Ok);
    EXPECT_FALSE(ops->SearchDictionary("a", TdtmDatabase::TLikeMode::Contains, 1, us, ann).Ok);
    EXPECT_FALSE(ops->UserThemeAverages(ann).Ok);
    EXPECT_FALSE(
        ops->SaveThemeItemScore(ann, theme, apple, itWord, "Food", "apple", {1, 0, 0, 0, 0}));
    EXPECT_FALSE(ops->DeleteAllProgress());
    // After disconnecting, counts give -1, loads give Id -1 and lists fail.
    db->Disconnect();
    EXPECT_EQ(ops->CountThemes(), -1);
    EXPECT_EQ(ops->LoadUser(ann).Id, -1);
    EXPECT_FALSE(ops->ListLogons().Ok);
}

// ---- awkward texts and passwords
// --------------------------------------------------------------------

TEST_P(OperationsTest, AwkwardNameRoundTripsThroughUserAndDictionary) {
    TUser odd;
    odd.Name = kAwkward;
    odd.Logon = kAwkward;
    odd.Password = kAwkward;
    odd.Email = kAwkward + "@example.org";
    odd.Male = 0;
    odd.AccentId = us;
    odd.NationalityId = english;
    ASSERT_TRUE(ops->SaveUserServer(0, odd, -1)) << qPrintable(db->LastErrorText());
    const TUser loaded = ops->LoadUserByLogon(kAwkward);
    ASSERT_EQ(loaded.Id, odd.Id);
    EXPECT_EQ(loaded.Name, kAwkward);
    EXPECT_EQ(loaded.Logon, kAwkward);
    EXPECT_EQ(loaded.Email, odd.Email);
    EXPECT_TRUE(ops->ListLogons().Rows.contains(kAwkward));
    TUser check = loaded;
    // CheckUserPassword takes a modifiable user, since it can rewrite the stored password, so a
    // copy is passed.
    EXPECT_TRUE(ops->CheckUserPassword(check, kAwkward));

    using Mode = TdtmDatabase::TLikeMode;
    struct Search {
        QString typed;
        Mode mode;
        QString expected;
    };
    // The searches are: the exact name; a prefix in other letter case; the separator-and-wildcard
    // tail; and a literal '%' anywhere. The last two find nothing, because no name begins with '_'
    // or '%'. Speaker 0 is used because the awkward item is female.
    const Search searches[] = {
        {kAwkward, Mode::Exactly, kAwkward},  {"o'brien \"BOB\"", Mode::BeginsWith, kAwkward},
        {"| ~ %_", Mode::EndsWith, kAwkward}, {"%", Mode::Contains, kAwkward},
        {"_", Mode::BeginsWith, ""},  // no name starts with an underscore
        {"%", Mode::BeginsWith, ""},
    };
    for (const Search& s : searches) {
        const TRows<TScoredItemRow> rows = ops->SearchDictionary(s.typed, s.mode, 0, us, ann);
        ASSERT_TRUE(rows.Ok) << qPrintable(s.typed);
        EXPECT_EQ(join(rows, [](const TScoredItemRow& r) { return r.Name; }), s.expected)
            << qPrintable(s.typed);
        if (!rows.IsEmpty()) {
            // A found row carries the item's definition as well as its name.
            EXPECT_EQ(rows.Rows[0].Definition, kAwkward);
        }
    }
}

TEST_P(OperationsTest, PasswordsAreStoredHashedAndLegacyValuesRehashedOnce) {
    TUser a = ops->LoadUser(ann);
    // The stored value is the tag, then the 1000 iterations set up in the fixture, with no trace
    // of the plain password.
    EXPECT_TRUE(a.Password.startsWith("pbkdf2-sha256$1000$")) << qPrintable(a.Password);
    EXPECT_FALSE(a.Password.contains("pw-ann"));
    struct Try {
        QString typed;
        bool accepted;
    };
    // Only the exact password is accepted. Another case, an empty string, the stored hash itself,
    // and another user's password are all refused.
    for (const Try& t : {Try{"pw-ann", true}, Try{"PW-ANN", false}, Try{"", false},
                         Try{a.Password, false}, Try{"pw-bob", false}}) {
        TUser copy = a;
        EXPECT_EQ(ops->CheckUserPassword(copy, t.typed), t.accepted) << qPrintable(t.typed);
    }

    // Saving the user unchanged keeps the stored hash; a new password replaces it.
    a.Name = "Ann B";
    // Mode 1 updates the user. The password field still holds the hash loaded above, and that hash
    // is kept as it is.
    ASSERT_TRUE(ops->SaveUserServer(1, a, -1));
    EXPECT_EQ(ops->LoadUser(ann).Password, a.Password);
    a.Password = "new secret";
    ASSERT_TRUE(ops->SaveUserServer(1, a, -1));
    TUser renewed = ops->LoadUser(ann);
    EXPECT_TRUE(ops->CheckUserPassword(renewed, "new secret"));
    EXPECT_FALSE(ops->CheckUserPassword(renewed, "pw-ann"));

    // An older database holds the plain text: accepted once, then only the hash remains.
    ASSERT_TRUE(
        db->Command("UPDATE USERS SET USR_PASSWORD = ? WHERE USR_ID = ?", {"plain pw", bob}));
    TUser b = ops->LoadUser(bob);
    // A wrong password is refused and leaves the plain value in place.
    EXPECT_FALSE(ops->CheckUserPassword(b, "plain PW"));
    EXPECT_EQ(ops->LoadUser(bob).Password, "plain pw");
    // The right password is accepted and the stored value becomes a hash. The passed user is
    // updated to match, and a later check keeps that same hash instead of rehashing.
    EXPECT_TRUE(ops->CheckUserPassword(b, "plain pw"));
    const QString stored = ops->LoadUser(bob).Password;
    EXPECT_TRUE(stored.startsWith("pbkdf2-sha256$")) << qPrintable(stored);
    EXPECT_EQ(b.Password, stored);
    TUser again = ops->LoadUser(bob);
    EXPECT_TRUE(ops->CheckUserPassword(again, "plain pw"));
    EXPECT_EQ(ops->LoadUser(bob).Password, stored);
}

TEST_P(OperationsTest, HomeUsersGetThePlaceholderFromTheSetting) {
    QTemporaryDir program;
    TdtmUtilities utilities(program.path());
    utilities.ProgressLocation = TProgressLocation::Home;
    utilities.HomePassword = "HOMEPASS";
    TDatabaseOperations home(*db);
    TUser kid;
    kid.Name = "Kid";
    kid.Logon = "KID";
    kid.Password = "typed but ignored";
    kid.AccentId = us;
    // A home user's typed password is ignored. The stored value is a tagged hash of the home
    // password from the utilities.
    ASSERT_TRUE(home.SaveUserLocal(0, kid));
    TUser loaded = home.LoadUser(kid.Id);
    EXPECT_TRUE(Passwords::IsTagged(loaded.Password));
    EXPECT_EQ(Passwords::Verify(loaded.Password, "HOMEPASS"), Passwords::TVerdict::Accepted);
    // Deleting the profile removes it and its class.
    ASSERT_TRUE(ops->SetUserClass(kid.Id, 5));
    // Mode 2 deletes the profile together with its class row, so it no longer loads.
    ASSERT_TRUE(home.SaveUserLocal(2, loaded));
    EXPECT_EQ(home.LoadUser(kid.Id).Id, -1);
    EXPECT_EQ(
        db->Query("SELECT COUNT(*) FROM USER_CLASSES WHERE UCL_USR_ID = ?", {kid.Id}).FirstInt(),
        0);
}

TEST_P(OperationsTest, UserRecordsKeysLevelsAndServerCalls) {
    // The server learns the password as typed, never the stored hash.
    QStringList calls;
    // The server hooks record their calls. Creation receives the password as typed, plus the
    // nationality and accent names. An update receives the user id and the new typed password.
    ops->Server.CreateServerUser = [&](const TUser& u, const QString& nat, const QString& acc) {
        calls.append("create " + u.Logon + ':' + u.Password + ':' + nat + ':' + acc);
        return 1;
    };
    ops->Server.UpdateServerUser = [&](const TUser& u, const QString&, const QString&) {
        calls.append("update " + n(u.Id) + ':' + u.Password);
    };
    TUser cy;
    cy.Name = "Cy";
    cy.Logon = "CY";
    cy.Password = "pw-cy";
    cy.AccentId = us;
    cy.NationalityId = english;
    ASSERT_TRUE(ops->SaveUserServer(0, cy, -1));
    cy.Password = "pw-cy2";
    ASSERT_TRUE(ops->SaveUserServer(1, cy, -1));
    EXPECT_EQ(calls, QStringList({"create CY:pw-cy:English:US", "update " + n(cy.Id) + ":pw-cy2"}));

    // A user whose id the server gave keeps it.
    TUser keyed = cy;
    keyed.Id = cy.Id + 100;
    keyed.Logon = "KEYED";
    // SaveUserKeyed keeps the id the user already has. The log-on lookup matches letter case
    // exactly.
    ASSERT_TRUE(ops->SaveUserKeyed(0, keyed));
    EXPECT_EQ(ops->LoadUserByLogon("KEYED").Id, cy.Id + 100);
    EXPECT_EQ(ops->LoadUserByLogon("keyed").Id, -1);

    // The level columns are read only where the edition has them.
    ASSERT_TRUE(
        db->Command("UPDATE USERS SET USR_LEVEL = 3, USR_LEVEL2_COUNT = 4, USR_LEVEL5_TIME = "
                    "600, USR_LASTLOGIN = ? WHERE USR_ID = ?",
                    {TdtmDatabase::DateTimeValue(QDateTime(QDate(2024, 5, 6), QTime(7, 8))), ann}));
    // The level columns are read only when HasUserLevelColumn is set. Levels is zero-based, so
    // Levels[1] is level 2 and Levels[4] is level 5. The start date stays unset.
    EXPECT_EQ(ops->LoadUser(ann).Level, 0);
    db->HasUserLevelColumn = true;
    const TUser a = ops->LoadUser(ann);
    EXPECT_EQ(a.Level, 3);
    EXPECT_EQ(a.Levels[1].Count, 4);
    EXPECT_EQ(a.Levels[4].Time, 600);
    EXPECT_EQ(a.LastLogin, QDateTime(QDate(2024, 5, 6), QTime(7, 8)));
    EXPECT_FALSE(a.StartDate.isValid());
}

VARNOLT_BOTH_BACKENDS(OperationsTest);

// ---- the hash format, without a database
// --------------------------------------------------------------

TEST(PasswordHash, ProductStrengthTaggedSaltedAndStrict) {
    // A hash has four '$' parts: the tag, at least 600000 iterations by default, the salt, and a
    // 32-byte digest in base64, which is the size of a SHA-256 output.
    const QString first = Passwords::Hash("secret");
    const QStringList parts = first.split('$');
    ASSERT_EQ(parts.size(), 4);
    EXPECT_EQ(parts[0], "pbkdf2-sha256");
    EXPECT_GE(parts[1].toInt(), 600000);
    EXPECT_EQ(QByteArray::fromBase64(parts[3].toLatin1()).size(), 32);
    EXPECT_EQ(Passwords::Verify(first, "secret"), Passwords::TVerdict::Accepted);
    EXPECT_EQ(Passwords::Verify(first, "Secret"), Passwords::TVerdict::Refused);

    Passwords::SetIterationsForTesting(1000);
    const QString weak = Passwords::Hash("secret");
    // Two hashes of the same password differ because each gets a new salt.
    EXPECT_NE(Passwords::Hash("secret"), weak);  // a fresh salt each time
    Passwords::SetIterationsForTesting(0);
    // A weaker hash still verifies, and asks to be replaced.
    EXPECT_EQ(Passwords::Verify(weak, "secret"), Passwords::TVerdict::AcceptedNeedsRehash);
    // Each is refused: zero iterations, a digest too short, a salt that is not base64, empty
    // fields, and an empty string.
    const QString damaged[] = {"pbkdf2-sha256$0$" + parts[2] + '$' + parts[3],
                               "pbkdf2-sha256$1000$" + parts[2] + "$AAAA",
                               "pbkdf2-sha256$1000$!!$" + parts[3], "pbkdf2-sha256$$$", ""};
    for (const QString& d : damaged)
        EXPECT_EQ(Passwords::Verify(d, "secret"), Passwords::TVerdict::Refused) << qPrintable(d);
}
