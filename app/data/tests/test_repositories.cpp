// The repositories on SQLite and PostgreSQL, grouped by repository, over a small content fixture: a
// theme with words, a sentence and a role-play line down to the phonemes, sound lessons, an
// assessment, two users and their scores.
#include <QCoreApplication>

#include <functional>
#include <thread>

#include "DatabaseTestFixture.h"
#include "data/Passwords.h"
#include "data/Repositories.h"

namespace varnolt {

namespace {

const QString kAwkward = QStringLiteral("O'Brien \"Bob\" | ~ %_");

// Builds one phoneme timed from start to stop and always sets display to 1, which the round-trip
// test reads back; index is left for syl to fill in.
SyllablePhoneme phon(int value, int start, int stop) {
    SyllablePhoneme p;
    p.phonemeValue = value;
    p.start = start;
    p.stop = stop;
    p.display = 1;
    return p;
}

// Numbers the phonemes 0, 1, 2… by their position, so fixtures never spell out indices: syl("ap",
// {a, b}) gives a index 0 and b index 1. Stress is fixed at 1.
Syllable syl(const QString& name, const QList<SyllablePhoneme>& phonemes) {
    Syllable s;
    s.name = name;
    s.stress = 1;
    s.phonemes = phonemes;
    for (int i = 0; i < s.phonemes.size(); ++i) s.phonemes[i].index = i;
    return s;
}

// Numbers syllables by position as syl does for phonemes. The word gets no timing of its own; the
// round-trip test expects its span to come back derived from its syllables.
Word wrd(const QString& text, const QList<Syllable>& syllables) {
    Word w;
    w.word = text;
    w.syllables = syllables;
    for (int i = 0; i < w.syllables.size(); ++i) w.syllables[i].index = i;
    return w;
}

// Numbers the words by position and copies every other field as given. The theme's accent is not
// set here; loadThemeItem still returns one. `male` splits items between lookups made with 1 and
// with 0.
ThemeItem item(int theme, const QString& name, int type, int male, const QString& file,
               const QString& definition, const QList<Word>& words) {
    ThemeItem it;
    it.themeId = theme;
    it.name = name;
    it.itemType = type;
    it.male = male;
    it.fileName = file;
    it.definition = definition;
    it.words = words;
    for (int i = 0; i < it.words.size(); ++i) it.words[i].index = i;
    return it;
}

// Short alias for QString::number, also passed straight to join as the formatter for rows of plain
// ints.
QString n(int value) {
    return QString::number(value);
}

// Renders each row with format and joins them with ';' so a whole result compares as one string. A
// failed query becomes "<failed>", which no expected value equals, so a failure never passes for
// an empty result; an ok result with no rows gives "".
template <class T, class F>
QString join(const QueryResult<T>& rows, F format) {
    if (!rows.ok) return QStringLiteral("<failed>");
    QStringList parts;
    for (const T& row : rows.rows) parts.append(format(row));
    return parts.join(';');
}

// Formats name:band:overall. In these tests an item without a score shows band 0 and overall -1,
// for example "banana:0:-1".
QString scored(const QueryResult<ScoredItemRow>& rows) {
    return join(
        rows, [](const ScoredItemRow& r) { return r.name + ':' + n(r.band) + ':' + n(r.overall); });
}

// Same name:band:overall shape for lesson rows.
QString lessons(const QueryResult<ScoredLessonRow>& rows) {
    return join(rows, [](const ScoredLessonRow& r) {
        return r.name + ':' + n(r.band) + ':' + n(r.overall);
    });
}

// Formats key:type:count, the shape the report tests compare against.
QString counts(const QueryResult<CountRow>& rows) {
    return join(rows,
                [](const CountRow& r) { return n(r.key) + ':' + n(r.type) + ':' + n(r.count); });
}

// Formats key:type:count:average; the averages are whole numbers, rounded as the report tests
// show.
QString averages(const QueryResult<AverageRow>& rows) {
    return join(rows, [](const AverageRow& r) {
        return n(r.key) + ':' + n(r.type) + ':' + n(r.count) + ':' + n(r.average);
    });
}

// Seven fields in a fixed order: level, count, then the overall, pron, pitch, timing and loudness
// averages.
QString levelAverages(const QueryResult<ScoreAveragesRow>& rows) {
    return join(rows, [](const ScoreAveragesRow& r) {
        return QString("%1:%2:%3:%4:%5:%6:%7")
            .arg(r.level)
            .arg(r.count)
            .arg(r.overall)
            .arg(r.pron)
            .arg(r.pitch)
            .arg(r.timing)
            .arg(r.loudness);
    });
}

// Identity formatter for single-column text results such as logons and class names.
QString texts(const QueryResult<QString>& rows) {
    return join(rows, [](const QString& s) { return s; });
}

}  // namespace

// Parameterised by VARNOLT_BOTH_BACKENDS below, so each TEST_P runs once per backend, and SetUp
// rebuilds the whole fixture for every test.
class RepositoryTest : public DatabaseTest {
  protected:
    // The base SetUp must run first; if it skipped the backend or failed fatally there is no
    // usable m_db, so nothing else is built. The iteration count drops to 1000 before any user is
    // saved, so fixture hashes carry "$1000$" and stay cheap to compute.
    void SetUp() override {
        DatabaseTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        Passwords::setIterationsForTesting(1000);
        m_ops = std::make_unique<Repositories>(*m_db);
        m_ops->users.setLocation(ProgressLocation::Server);

        // The US accent must already be in the seeded data; an ASSERT here returns from SetUp and
        // fails the test before any theme is added.
        m_us = m_ops->content.findAccentId("US");
        ASSERT_GT(m_us, 0);
        Theme food;
        food.accentId = m_us;
        food.name = "Food";
        food.level = 1;
        m_theme = m_ops->content.addTheme(food);
        ASSERT_GT(m_theme, 0);

        // Order matters: ids are read back by position below. Apple's phonemes run from 10 to 50;
        // the awkward item has male 0 and no words; the role-play item has no words at all.
        ThemeItem items[] = {
            item(m_theme, "apple", ItWord, 1, "apple.mp3", "a fruit",
                 {wrd("apple", {syl("ap", {phon(4, 10, 20), phon(-1, 20, 30)}),
                                syl("ple", {phon(-1, 30, 35), phon(-29, 35, 50)})})}),
            item(m_theme, "banana", ItWord, 1, "banana.mp3", "yellow",
                 {wrd("banana", {syl("ba", {phon(-2, 0, 5), phon(11, 5, 10)}),
                                 syl("na", {phon(-24, 10, 15), phon(4, 15, 20)}),
                                 syl("na", {phon(-24, 20, 25), phon(11, 25, 30)})})}),
            // A sentence written like the word.
            item(m_theme, "Apple", ItSentence, 1, "apple_s.mp3", "", {wrd("Apple", {})}),
            item(m_theme, "Hi there", ItRolePlay, 1, "hi.mp3", "", {}),
            item(m_theme, kAwkward, ItWord, 0, "odd.mp3", kAwkward, {}),
        };
        // A non-const reference because saveThemeItem writes the new id back into each element;
        // the name and the database's last error text tell which item failed.
        for (ThemeItem& it : items) {
            ASSERT_TRUE(m_ops->content.saveThemeItem(it))
                << qPrintable(it.name) << qPrintable(m_db->lastErrorText());
            ASSERT_GT(it.id, 0);
        }
        m_apple = items[0].id;
        m_banana = items[1].id;
        m_sentence = items[2].id;
        m_rolePlay = items[3].id;
        m_awkward = items[4].id;

        // The last two arguments are the contrasted phonemes 4 and 5, which LoadSoundLesson reads
        // back as "apple / banana:1:4:5".
        m_pair =
            m_ops->content.addMinimalPairLesson("apple / banana", m_us, 1, m_apple, m_banana, 4, 5);
        m_wordLesson = m_ops->content.addWordLesson("banana", m_us, 1, m_banana);
        ASSERT_GT(m_pair, 0);
        ASSERT_GT(m_wordLesson, 0);

        // Looked up before the users are created, since newUser copies m_english into each user.
        m_english = m_ops->content.findNationalityId("English");
        ASSERT_GT(m_english, 0);
        // Ann is saved before Bob; ListLogons and ListUsersWithAccentAndLanguage expect that
        // order.
        m_ann = newUser("Ann", "ANN", "pw-ann");
        m_bob = newUser("Bob", "BOB", "pw-bob");
    }
    // The repositories are released before the base tear-down, and the iteration count returns to
    // 0, which the PasswordHash test shows restores the full-strength default.
    void TearDown() override {
        m_ops.reset();
        Passwords::setIterationsForTesting(0);
        DatabaseTest::TearDown();
    }

    // Uses EXPECT rather than ASSERT because gtest's fatal assertions only work in functions
    // returning void. Mode 0 with -1 creates the user, and the save writes the new id into u.
    int newUser(const QString& name, const QString& logon, const QString& password) {
        User u;
        u.name = name;
        u.logon = logon;
        u.password = password;
        u.email = name + "@example.org";
        u.male = 1;
        u.accentId = m_us;
        u.nationalityId = m_english;
        EXPECT_TRUE(m_ops->users.saveUserServer(0, u, -1)) << qPrintable(m_db->lastErrorText());
        EXPECT_GT(u.id, 0);
        return u.id;
    }

    // Every id starts at -1, the value the repositories return for "not found" throughout these
    // tests.
    std::unique_ptr<Repositories> m_ops;
    int m_us = -1, m_theme = -1, m_english = -1;
    int m_apple = -1, m_banana = -1, m_sentence = -1, m_rolePlay = -1, m_awkward = -1;
    int m_pair = -1, m_wordLesson = -1;
    int m_ann = -1, m_bob = -1;
};

// ---- ContentRepository: the content tree
// -----------------------------------------------------

TEST_P(RepositoryTest, ContentTreeRoundTripsWithTimingSpans) {
    // The item's accent comes back as m_us even though item() never set one, so the load takes it
    // from elsewhere.
    const ThemeItem a = m_ops->content.loadThemeItem(m_apple);
    ASSERT_EQ(a.id, m_apple);
    EXPECT_EQ(a.themeId, m_theme);
    EXPECT_EQ(a.accentId, m_us);
    EXPECT_EQ(a.fileName, "apple.mp3");
    // The word's span runs from its first phoneme's start to its last phoneme's stop, 10 to 50,
    // and syllable "ple" spans its phonemes 30–35 and 35–50, giving 30 to 50.
    ASSERT_EQ(a.words.size(), 1);
    const Word& w = a.words[0];
    EXPECT_EQ(w.itemId, m_apple);
    ASSERT_EQ(w.syllables.size(), 2);
    EXPECT_EQ(w.start, 10);
    EXPECT_EQ(w.stop, 50);
    EXPECT_EQ(w.syllables[1].name, "ple");
    EXPECT_EQ(w.syllables[1].start, 30);
    EXPECT_EQ(w.syllables[1].stop, 50);
    ASSERT_EQ(w.syllables[1].phonemes.size(), 2);
    EXPECT_EQ(w.syllables[1].phonemes[1].phonemeValue, -29);
    EXPECT_EQ(w.syllables[1].phonemes[1].display, 1);

    // A word without syllables spans nothing.
    const ThemeItem s = m_ops->content.loadThemeItem(m_sentence);
    // The sentence's single word has no syllables, so both ends are 0; loading an id that does not
    // exist returns id -1 instead of failing loudly.
    ASSERT_EQ(s.words.size(), 1);
    EXPECT_EQ(s.words[0].start, 0);
    EXPECT_EQ(s.words[0].stop, 0);
    EXPECT_EQ(m_ops->content.loadThemeItem(99999).id, -1);

    // Saving a stored item again updates it in place; a failing child undoes the whole save.
    ThemeItem changed = a;
    // One phoneme stop moves from 20 to 21; saving an item that already has an id must rewrite the
    // stored tree, not add a second one.
    changed.definition = kAwkward;
    changed.words[0].syllables[0].phonemes[0].stop = 21;
    ASSERT_TRUE(m_ops->content.saveThemeItem(changed));
    EXPECT_EQ(m_ops->content.itemDefinition(m_apple), kAwkward);
    EXPECT_EQ(m_ops->content.loadThemeItem(m_apple).words[0].syllables[0].phonemes[0].stop, 21);

    // The appended word reuses index 0, so storing it clashes with the first word and the save
    // must fail partway through its children.
    ThemeItem broken = changed;
    broken.definition = "never stored";
    Word clash = wrd("again", {syl("a", {phon(1, 0, 1)})});
    clash.index = 0;  // the index the first word holds
    broken.words.append(clash);
    EXPECT_FALSE(m_ops->content.saveThemeItem(broken));
    // The failed word gets no id, the definition change is undone, and no "again" row remains: the
    // item and its children are written as one unit.
    EXPECT_EQ(broken.words[1].id, -1);
    EXPECT_EQ(m_ops->content.itemDefinition(m_apple), kAwkward);
    EXPECT_EQ(m_db->query("SELECT COUNT(*) FROM WORDS WHERE WRD_WORD = ?", {"again"}).firstInt(),
              0);
}

TEST_P(RepositoryTest, ContentFindsALoadedItemsRecordingInTheSpeakerFolders) {
    // The temporary QFile objects create empty files on open and close when destroyed;
    // QTemporaryDir removes everything when the test ends.
    QTemporaryDir dirs;
    QDir(dirs.path()).mkpath("m");
    QDir(dirs.path()).mkpath("f");
    QFile(dirs.path() + "/f/banana.mp3").open(QIODevice::WriteOnly);
    QFile(dirs.path() + "/m/apple.mp3").open(QIODevice::WriteOnly);
    // Speakers come from the seeded data for values 1 and 0, then their folders are redirected
    // into the temporary directories so the test controls which files exist.
    m_ops->content.primarySpeaker = m_ops->content.loadSpeaker(m_us, 1);
    m_ops->content.secondarySpeaker = m_ops->content.loadSpeaker(m_us, 0);
    m_ops->content.primarySpeaker.fileDir = dirs.path() + "/m";
    m_ops->content.secondarySpeaker.fileDir = dirs.path() + "/f";
    // The stored bare file name is resolved against the folders: apple exists only in the primary
    // folder, banana only in the secondary one.
    EXPECT_EQ(m_ops->content.loadThemeItem(m_apple).fileName, dirs.path() + "/m/apple.mp3");
    EXPECT_EQ(m_ops->content.loadThemeItem(m_banana).fileName, dirs.path() + "/f/banana.mp3");
    // Missing in both: the secondary folder's path.
    EXPECT_EQ(m_ops->content.loadThemeItem(m_rolePlay).fileName, dirs.path() + "/f/hi.mp3");
}

// Lookups ignore case: "APPLE" and "aPPle" both match. The item type picks between the word and
// the sentence that share the text, and a role-play lookup finds nothing (-1).
TEST_P(RepositoryTest, ContentItemLookupsMatchTheKindOfItem) {
    // "Apple" is both a word and a sentence of the theme.
    struct Case {
        int type;
        int expected;
    };
    for (const Case& c :
         {Case{ItWord, m_apple}, Case{ItSentence, m_sentence}, Case{ItRolePlay, -1}}) {
        EXPECT_EQ(m_ops->content.findItemInTheme(m_us, m_theme, 1, "APPLE", c.type), c.expected)
            << c.type;
        EXPECT_EQ(m_ops->content.findItemForAccent(m_us, 1, "aPPle", c.type), c.expected) << c.type;
    }
    // The awkward item has male 0, so a lookup with 1 misses it; changing its case while keeping
    // the quotes and wildcards must still match with 0.
    EXPECT_EQ(m_ops->content.findItemInTheme(m_us, m_theme, 1, kAwkward.toUpper(), ItWord),
              -1);  // female only
    EXPECT_EQ(m_ops->content.findItemInTheme(m_us, m_theme, 0, kAwkward.toLower(), ItWord),
              m_awkward);
}

// ---- AssessmentRepository
// --------------------------------------------------------------------

TEST_P(RepositoryTest, AssessmentsRefuseAnUnknownAccent) {
    // An accent name that is not found and an id with no accent are both refused with -1, and
    // neither attempt leaves a row behind, as the count checks.
    EXPECT_EQ(
        m_ops->assessments.addAssessment("Check", 1, m_ops->content.findAccentId("Martian"), 1),
        -1);
    EXPECT_EQ(m_ops->assessments.addAssessment("Check", 1, m_us + 1000, 1), -1);
    EXPECT_EQ(m_db->query("SELECT COUNT(*) FROM ASSESSMENTS").firstInt(), 0);
    // The first item of an assessment takes position 1.
    const int check = m_ops->assessments.addAssessment("Check", 1, m_us, 1);
    // The first item of an assessment is stored at index 1, not 0.
    ASSERT_TRUE(m_ops->assessments.addAssessmentItem(check, m_apple));
    EXPECT_EQ(m_db->query("SELECT ASI_INDEX FROM ASSESSMENT_ITEMS WHERE ASI_ASS_ID = ?", {check})
                  .firstInt(),
              1);
}

// ---- ProgressRepository: scores
// --------------------------------------------------------------

TEST_P(RepositoryTest, ProgressScoresOfOneUserDoNotHideItemsFromAnother) {
    // Only Ann gets scores. Band follows the score in these expectations: 59 and 40 show band 2,
    // 90 shows band 1; without a score, band 0 and overall -1.
    ASSERT_TRUE(m_ops->progress.saveThemeItemScore(m_ann, m_theme, m_banana, ItWord, "Food",
                                                   "banana", {59, 0, 0, 0, 0}));
    ASSERT_TRUE(m_ops->progress.saveSoundLessonScore(m_ann, m_pair, LtMinimalPair, "apple / banana",
                                                     {90, 0, 0, 0, 0}, 4));
    ASSERT_TRUE(m_ops->progress.saveSoundLessonScore(m_ann, m_wordLesson, LtWord, "banana",
                                                     {40, 0, 0, 0, 0}, 11));
    using Mode = Database::LikeMode;
    // Each case holds a std::function so the same query runs once for each user; forAnn and forBob
    // are the whole joined results.
    struct Case {
        const char* what;
        std::function<QString(int user)> list;
        QString forAnn, forBob;
    };
    const Case cases[] = {
        {"SearchDictionary",
         [&](int u) {
             // "AN" with Contains matches banana in any case; apple lacks it, and the awkward item
             // is male 0 while this search passes 1.
             return scored(m_ops->progress.searchDictionary("AN", Mode::Contains, 1, m_us, u));
         },
         "banana:2:59", "banana:0:-1"},
        {"ListMinimalPairLessons",
         [&](int u) { return lessons(m_ops->progress.listMinimalPairLessons(m_us, 1, u, 4)); },
         "apple / banana:1:90", "apple / banana:0:-1"},
        {"ListWordLessons",
         [&](int u) { return lessons(m_ops->progress.listWordLessons(m_us, 1, u, 11)); },
         "banana:2:40", "banana:0:-1"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.list(m_ann), c.forAnn) << c.what;
        EXPECT_EQ(c.list(m_bob), c.forBob) << c.what;
    }
}

TEST_P(RepositoryTest, ProgressScoreSavesKeepOneRowPerKey) {
    // Each save runs twice, with 30 then 45; one row holding a maximum of 45 shows the second save
    // replaced the first instead of adding a row.
    struct Save {
        const char* what;
        std::function<bool(int overall)> save;
        const char* countSql;
    };
    const Save saves[] = {
        {"theme item",
         [&](int o) {
             return m_ops->progress.saveThemeItemScore(m_ann, m_theme, m_apple, ItWord, "Food",
                                                       "apple", {o, 1, 2, 3, 4});
         },
         "SELECT COUNT(*), MAX(UTP_OVERALL) FROM USER_THEME_PROGRESS"},
        // Phoneme codes are numbers, negative ones included.
        {"sound lesson",
         [&](int o) {
             return m_ops->progress.saveSoundLessonScore(m_ann, m_wordLesson, LtWord, "banana",
                                                         {o, 1, 2, 3, 4}, -24);
         },
         "SELECT COUNT(*), MAX(USP_OVERALL) FROM USER_SL_PROGRESS WHERE USP_PHNM_VAL = -24"},
        {"assessment item",
         [&](int o) {
             // Assessment 77 was never created in this fixture, and the save still succeeds.
             return m_ops->progress.saveAssessmentItemScore(m_ann, 77, 1, kAwkward,
                                                            {o, 1, 2, 3, 4});
         },
         "SELECT COUNT(*), MAX(UAP_OVERALL) FROM USER_ASSESSMENT_PROGRESS"},
    };
    for (const Save& s : saves) {
        ASSERT_TRUE(s.save(30)) << s.what;
        ASSERT_TRUE(s.save(45)) << s.what;
        // Row 0 of each count query holds COUNT(*) in column 0 and the highest overall in column
        // 1.
        const SqlRows r = m_db->query(s.countSql);
        EXPECT_EQ(r.integer(0, 0), 1) << s.what;
        EXPECT_EQ(r.integer(0, 1), 45) << s.what;
    }

    // Two connections saving the same row at once still leave one row.
    std::atomic<int> failures{0};
    // Each thread opens its own Database under a name of its own, built from base ("saver10",
    // "saver50"), and its own Repositories over it. A failed connection counts as a failure, so
    // the final count check is not passed by a thread that never saved.
    const auto saver = [&](int base) {
        Database own(QStringLiteral("saver%1").arg(base));
        if (!reconnect(own)) {
            ++failures;
            return;
        }
        Repositories o(own);
        // Fifteen saves per thread of the same user, theme and item with different overalls, so
        // the two threads race on inserting one key.
        for (int i = 0; i < 15; ++i)
            if (!o.progress.saveThemeItemScore(m_bob, m_theme, m_banana, ItWord, "Food", "banana",
                                               {base + i, 0, 0, 0, 0}))
                ++failures;
        own.disconnect();
    };
    // The failures counter is atomic because both threads increment it; joining both threads
    // before checking makes the counts final.
    std::thread first(saver, 10), second(saver, 50);
    first.join();
    second.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(m_db->query("SELECT COUNT(*) FROM USER_THEME_PROGRESS WHERE UTP_USER_ID = ?", {m_bob})
                  .firstInt(),
              1);
}

// ---- ReportQueries
// ---------------------------------------------------------------------------

TEST_P(RepositoryTest, ReportsCountLessonsUnderEveryPhonemeTheyTeach) {
    // The pair contrasts 4 and 5 (5 is in neither word); the word lesson "banana" holds -2, 11
    // (twice), -24 (twice) and 4.
    EXPECT_EQ(counts(m_ops->reports.countLessonsByPhoneme(m_us, 1)),
              "-24:2:1;-2:2:1;4:1:1;4:2:1;5:1:1;11:2:1");
    // Both lessons were added with 1, so asking with 0 gives an ok but empty result.
    EXPECT_EQ(counts(m_ops->reports.countLessonsByPhoneme(m_us, 0)), "");
}

// ---- UserRepository: names, passwords, records
// -----------------------------------------------

TEST_P(RepositoryTest, UsersRoundTripAnAwkwardNameThroughUserAndDictionary) {
    // Every text field carries the quotes, pipe, tilde and LIKE wildcards, so quoting in insert,
    // lookup by logon and password hashing all see the awkward text.
    User odd;
    odd.name = kAwkward;
    odd.logon = kAwkward;
    odd.password = kAwkward;
    odd.email = kAwkward + "@example.org";
    odd.male = 0;
    odd.accentId = m_us;
    odd.nationalityId = m_english;
    ASSERT_TRUE(m_ops->users.saveUserServer(0, odd, -1)) << qPrintable(m_db->lastErrorText());
    const User loaded = m_ops->users.loadUserByLogon(kAwkward);
    ASSERT_EQ(loaded.id, odd.id);
    EXPECT_EQ(loaded.name, kAwkward);
    EXPECT_EQ(loaded.logon, kAwkward);
    EXPECT_EQ(loaded.email, odd.email);
    EXPECT_TRUE(m_ops->users.listLogons().rows.contains(kAwkward));
    User check = loaded;
    // checkUserPassword takes the user by non-const reference and can rewrite its password, hence
    // the copy.
    EXPECT_TRUE(m_ops->users.checkUserPassword(check, kAwkward));

    using Mode = Database::LikeMode;
    struct Search {
        QString typed;
        Mode mode;
        QString expected;
    };
    // % and _ must match only themselves: "%" with Contains finds the name because it holds a
    // literal %, while "_" or "%" as a prefix would match any first character if they still acted
    // as wildcards. The lower-case BeginsWith case shows matching ignores case.
    const Search searches[] = {
        {kAwkward, Mode::Exactly, kAwkward},  {"o'brien \"BOB\"", Mode::BeginsWith, kAwkward},
        {"| ~ %_", Mode::EndsWith, kAwkward}, {"%", Mode::Contains, kAwkward},
        {"_", Mode::BeginsWith, ""},  // no name starts with an underscore
        {"%", Mode::BeginsWith, ""},
    };
    for (const Search& s : searches) {
        const QueryResult<ScoredItemRow> rows =
            m_ops->progress.searchDictionary(s.typed, s.mode, 0, m_us, m_ann);
        ASSERT_TRUE(rows.ok) << qPrintable(s.typed);
        EXPECT_EQ(join(rows, [](const ScoredItemRow& r) { return r.name; }), s.expected)
            << qPrintable(s.typed);
        // The definition is checked only when a row came back, since the last two searches expect
        // none.
        if (!rows.isEmpty()) {
            EXPECT_EQ(rows.rows[0].definition, kAwkward);
        }
    }
}

TEST_P(RepositoryTest, UsersStorePasswordsHashedAndRehashLegacyValuesOnce) {
    User a = m_ops->users.loadUser(m_ann);
    // The prefix carries the 1000 iterations SetUp set, and the plain password appears nowhere in
    // the stored value.
    EXPECT_TRUE(a.password.startsWith("pbkdf2-sha256$1000$")) << qPrintable(a.password);
    EXPECT_FALSE(a.password.contains("pw-ann"));
    struct Try {
        QString typed;
        bool accepted;
    };
    // Refused: a case change, an empty password, the stored hash typed as if it were the password,
    // and another user's password. Each try works on a fresh copy because a check can rewrite the
    // user's password field.
    for (const Try& t : {Try{"pw-ann", true}, Try{"PW-ANN", false}, Try{"", false},
                         Try{a.password, false}, Try{"pw-bob", false}}) {
        User copy = a;
        EXPECT_EQ(m_ops->users.checkUserPassword(copy, t.typed), t.accepted) << qPrintable(t.typed);
    }

    // Saving the user unchanged keeps the stored hash; a new password replaces it.
    a.name = "Ann B";
    // Mode 1 saves an existing user; a.password still holds the stored hash, and the save keeps
    // that hash instead of hashing it again.
    ASSERT_TRUE(m_ops->users.saveUserServer(1, a, -1));
    EXPECT_EQ(m_ops->users.loadUser(m_ann).password, a.password);
    // A new plain-text password replaces the stored hash; the old password is refused afterwards.
    a.password = "new secret";
    ASSERT_TRUE(m_ops->users.saveUserServer(1, a, -1));
    User renewed = m_ops->users.loadUser(m_ann);
    EXPECT_TRUE(m_ops->users.checkUserPassword(renewed, "new secret"));
    EXPECT_FALSE(m_ops->users.checkUserPassword(renewed, "pw-ann"));

    // An older database holds the plain text: accepted once, then only the hash remains.
    ASSERT_TRUE(
        m_db->command("UPDATE USERS SET USR_PASSWORD = ? WHERE USR_ID = ?", {"plain pw", m_bob}));
    User b = m_ops->users.loadUser(m_bob);
    // A wrong-case attempt is refused and leaves the plain text as it was; the correct password is
    // accepted and the stored value becomes a hash, which is also written into b.
    EXPECT_FALSE(m_ops->users.checkUserPassword(b, "plain PW"));
    EXPECT_EQ(m_ops->users.loadUser(m_bob).password, "plain pw");
    EXPECT_TRUE(m_ops->users.checkUserPassword(b, "plain pw"));
    const QString stored = m_ops->users.loadUser(m_bob).password;
    EXPECT_TRUE(stored.startsWith("pbkdf2-sha256$")) << qPrintable(stored);
    EXPECT_EQ(b.password, stored);
    // A second check verifies against that hash and leaves it unchanged, because it already has
    // the current iteration count.
    User again = m_ops->users.loadUser(m_bob);
    EXPECT_TRUE(m_ops->users.checkUserPassword(again, "plain pw"));
    EXPECT_EQ(m_ops->users.loadUser(m_bob).password, stored);
}

TEST_P(RepositoryTest, UsersAtHomeGetThePlaceholderFromTheSetting) {
    UserRules rules;
    rules.location = ProgressLocation::Home;
    rules.homePassword = "HOMEPASS";
    // A second Repositories over the same database with Home rules; m_ops still uses the server
    // rules from SetUp.
    Repositories home(*m_db, rules);
    User kid;
    kid.name = "Kid";
    kid.logon = "KID";
    kid.password = "typed but ignored";
    kid.accentId = m_us;
    // Mode 0 creates the local profile; the typed password is not what gets stored, and the stored
    // hash verifies against homePassword instead.
    ASSERT_TRUE(home.users.saveUserLocal(0, kid));
    User loaded = home.users.loadUser(kid.id);
    EXPECT_TRUE(Passwords::isTagged(loaded.password));
    EXPECT_EQ(Passwords::verify(loaded.password, "HOMEPASS"), Passwords::Verdict::Accepted);
    // Deleting the profile removes it and its class.
    ASSERT_TRUE(m_ops->users.setUserClass(kid.id, 5));
    ASSERT_TRUE(home.users.saveUserLocal(2, loaded));
    EXPECT_EQ(home.users.loadUser(kid.id).id, -1);
    EXPECT_EQ(
        m_db->query("SELECT COUNT(*) FROM USER_CLASSES WHERE UCL_USR_ID = ?", {kid.id}).firstInt(),
        0);
}

TEST_P(RepositoryTest, UsersKeepRecordsKeysLevelsAndServerCalls) {
    // The server learns the password as typed, never the stored hash.
    QStringList calls;
    // The hooks record each call; the create hook gets the nationality and accent names, not their
    // ids, as the expected "English:US" shows.
    m_ops->users.server.createServerUser = [&](const User& u, const QString& nat,
                                               const QString& acc) {
        calls.append("create " + u.logon + ':' + u.password + ':' + nat + ':' + acc);
        return 1;
    };
    m_ops->users.server.updateServerUser = [&](const User& u, const QString&, const QString&) {
        calls.append("update " + n(u.id) + ':' + u.password);
    };
    User cy;
    cy.name = "Cy";
    cy.logon = "CY";
    cy.password = "pw-cy";
    cy.accentId = m_us;
    cy.nationalityId = m_english;
    ASSERT_TRUE(m_ops->users.saveUserServer(0, cy, -1));
    cy.password = "pw-cy2";
    ASSERT_TRUE(m_ops->users.saveUserServer(1, cy, -1));
    // The server sees exactly one create and one update, each with the password as typed.
    EXPECT_EQ(calls, QStringList({"create CY:pw-cy:English:US", "update " + n(cy.id) + ":pw-cy2"}));

    // A user whose id the server gave keeps it.
    User keyed = cy;
    // A mode 0 save with an id set keeps that id instead of taking a new one.
    keyed.id = cy.id + 100;
    keyed.logon = "KEYED";
    ASSERT_TRUE(m_ops->users.saveUserKeyed(0, keyed));
    EXPECT_EQ(m_ops->users.loadUserByLogon("KEYED").id, cy.id + 100);
    // Lookup by logon is case-sensitive: "keyed" does not find "KEYED".
    EXPECT_EQ(m_ops->users.loadUserByLogon("keyed").id, -1);

    // The level columns are read only where the edition has them.
    ASSERT_TRUE(
        m_db->command("UPDATE USERS SET USR_LEVEL = 3, USR_LEVEL2_COUNT = 4, USR_LEVEL5_TIME = "
                      "600, USR_LASTLOGIN = ? WHERE USR_ID = ?",
                      {Database::dateTimeValue(QDateTime(QDate(2024, 5, 6), QTime(7, 8))), m_ann}));
    // Before schema features are detected the level columns are not read, so level stays 0 despite
    // the update.
    EXPECT_EQ(m_ops->users.loadUser(m_ann).level, 0);
    m_db->detectSchemaFeatures(Edition::PellucanChina);
    const User a = m_ops->users.loadUser(m_ann);
    // After detection the levels array is zero-based: USR_LEVEL2_COUNT lands in levels[1] and
    // USR_LEVEL5_TIME in levels[4]. The start date was never written, so it is invalid.
    EXPECT_EQ(a.level, 3);
    EXPECT_EQ(a.levels[1].count, 4);
    EXPECT_EQ(a.levels[4].time, 600);
    EXPECT_EQ(a.lastLogin, QDateTime(QDate(2024, 5, 6), QTime(7, 8)));
    EXPECT_FALSE(a.startDate.isValid());
}

// ---- every repository: the main paths in one table, no partial answers
// -----------------------

TEST_P(RepositoryTest, EveryRepositoryAnswersOnTheFixture) {
    // Apple scores below banana, so weakest-first lists put apple first, and apple shows band 2
    // while banana shows band 1.
    const Scores annApple{55, 50, 40, 30, 20}, annBanana{80, 70, 60, 50, 40};
    ASSERT_TRUE(m_ops->progress.saveThemeItemScore(m_ann, m_theme, m_apple, ItWord, "Food", "apple",
                                                   annApple));
    ASSERT_TRUE(m_ops->progress.saveThemeItemScore(m_ann, m_theme, m_banana, ItWord, "Food",
                                                   "banana", annBanana));
    // Phoneme 4 gets two readings, 40 and 61, averaging 50.5; the reports expect 51, so halves
    // round up. The middle value marks vowels (1) and consonants (0).
    for (const auto& [phoneme, vowel, pron] :
         {std::tuple{4, 1, 40}, {4, 1, 61}, {-1, 0, 90}, {-20, 0, 10}})
        ASSERT_TRUE(m_ops->progress.savePhonemeScore(m_ann, phoneme, vowel, pron));
    // The same pair lesson is scored under phoneme 4 and phoneme 5, giving one averages row for
    // each.
    ASSERT_TRUE(m_ops->progress.saveSoundLessonScore(m_ann, m_pair, LtMinimalPair, "apple / banana",
                                                     {65, 0, 0, 0, 0}, 4));
    ASSERT_TRUE(m_ops->progress.saveSoundLessonScore(m_ann, m_pair, LtMinimalPair, "apple / banana",
                                                     {65, 0, 0, 0, 0}, 5));
    const int check = m_ops->assessments.addAssessment("Check 1", 1, m_us, 1);
    ASSERT_GT(check, 0);
    ASSERT_TRUE(m_ops->assessments.addAssessmentItem(check, m_banana));
    ASSERT_TRUE(m_ops->assessments.addAssessmentItem(check, m_apple));
    // Assessment overalls 70 and 81 average 75.5, reported as 76; pron 60 and 61 round to 61 the
    // same way.
    ASSERT_TRUE(
        m_ops->progress.saveAssessmentItemScore(m_ann, check, 1, "Check 1", {70, 60, 50, 40, 30}));
    ASSERT_TRUE(
        m_ops->progress.saveAssessmentItemScore(m_ann, check, 2, "Check 1", {81, 61, 51, 41, 31}));
    // Inserted directly: two classes in group 3 and one in group 4, so the group filter and the
    // sort order can both be checked.
    ASSERT_TRUE(
        m_db->command("INSERT INTO CLASSES (CLS_GRP_ID, CLS_NAME) VALUES (3, '7B'), (3, "
                      "'7A'), (4, '8A')"));
    const LearnerClass class7b = m_ops->users.findClassByName(3, "7B");
    ASSERT_GT(class7b.id, 0);
    ASSERT_TRUE(m_ops->users.setUserClass(m_ann, class7b.id));

    // Loaded once before the table; the cases below only read these values.
    const Theme food = m_ops->content.loadTheme(m_theme);
    const SoundLesson lesson = m_ops->content.loadSoundLesson(m_pair);
    const Assessment assessment = m_ops->assessments.loadAssessment(check);
    const VowelRange range = m_ops->content.accentVowelRange(m_us, 1);
    const QueryResult<PhonemeRow> phonemes = m_ops->content.listPhonemes();

    struct Case {
        const char* what;
        std::function<QString()> actual;
        QString expected;
    };
    // The lambdas capture by reference and run only in the loop at the end, after all fixture data
    // is in place; each is labelled by what.
    const Case cases[] = {
        {"LoadTheme",
         [&] {
             // The description was never set, which leaves the trailing colon in the expected
             // value.
             return food.name + ':' + n(food.level) + ':' + n(food.accentId) + ':' +
                    food.description;
         },
         "Food:1:" + n(m_us) + ':'},
        {"CountThemes", [&] { return n(m_ops->content.countThemes()); }, "1"},
        {"ListThemeIds", [&] { return join(m_ops->content.listThemeIds(), n); }, n(m_theme)},
        {"ListThemesForCatalogue",
         [&] {
             return join(m_ops->content.listThemesForCatalogue(), [](const CatalogueThemeRow& r) {
                 return r.name + ':' + n(r.level) + ':' + n(r.unitId);
             });
         },
         "Food:1:-1"},
        {"ListThemeItemsWithScores",
         [&] {
             // Only male 1 word items are listed: the sentence and role-play differ in type, and
             // the awkward item has male 0.
             return scored(m_ops->progress.listThemeItemsWithScores(m_theme, ItWord, 1, m_ann));
         },
         "apple:2:55;banana:1:80"},
        {"ListVocabularyItems of another user",
         [&] { return scored(m_ops->progress.listVocabularyItems(m_theme, ItWord, 1, m_bob)); },
         "apple:0:-1;banana:0:-1"},
        {"ListThemeItemsWithScoresById (female)",
         [&] {
             // With 0 only the awkward item qualifies, and Ann has no score for it.
             return scored(m_ops->progress.listThemeItemsWithScoresById(m_theme, ItWord, 0, m_ann));
         },
         kAwkward + ":0:-1"},
        {"ListRolePlayItemIds",
         [&] { return join(m_ops->content.listRolePlayItemIds(m_theme, 1), n); }, n(m_rolePlay)},
        {"GetItemDefinition", [&] { return m_ops->content.itemDefinition(m_banana); }, "yellow"},
        {"ListWeakestWords", [&] { return scored(m_ops->progress.listWeakestWords(m_ann)); },
         "apple:2:55;banana:1:80"},
        {"ListScoredWords of a user without scores",
         [&] { return scored(m_ops->progress.listScoredWords(m_bob)); }, ""},
        {"ListPhonemes",
         [&] { return n(phonemes.count()) + ':' + n(phonemes.rows.value(0).value); }, "53:1"},
        {"GetAccentVowelRange",
         [&] {
             return QString("%1:%2:%3:%4")
                 .arg(range.minX)
                 .arg(range.maxX)
                 .arg(range.minY)
                 .arg(range.maxY);
         },
         "741:2154:315:747"},
        {"GetAccentVowelRange without rows",
         [&] {
             // An accent with no vowel rows gives a range whose four bounds sum to 0.
             const VowelRange r = m_ops->content.accentVowelRange(m_us + 100, 1);
             return n(r.minX + r.maxX + r.minY + r.maxY);
         },
         "0"},
        {"ListAccentVowels",
         [&] {
             const auto v = m_ops->content.listAccentVowels(m_us, 0);
             return n(v.count()) + ':' + n(v.rows.value(0).y) + ':' + n(v.rows.value(0).x);
         },
         "12:389:2529"},
        {"LoadSpeaker",
         [&] {
             return m_ops->content.loadSpeaker(m_us, 1).name + ':' +
                    m_ops->content.loadSpeaker(m_us, 0).name;
         },
         "Torvin:Lessa"},
        {"ListAccentNamesWithThemes",
         [&] { return texts(m_ops->content.listAccentNamesWithThemes()); }, "US"},
        {"GetAccentName / FindAccentId exact",
         [&] {
             // Finding the accent needs the exact case: "us" gives -1.
             return m_ops->content.accentName(m_us) + ':' + n(m_ops->content.findAccentId("us"));
         },
         "US:-1"},
        {"GetNationalityName", [&] { return m_ops->content.nationalityName(m_english); },
         "English"},
        {"ListNationalities", [&] { return n(m_ops->content.listNationalities().count()); }, "18"},
        {"LoadSoundLesson",
         [&] {
             return lesson.name + ':' + n(lesson.lessonType) + ':' + n(lesson.phoneme1) + ':' +
                    n(lesson.phoneme2);
         },
         "apple / banana:1:4:5"},
        {"FindWordLessonForItem",
         [&] { return n(m_ops->content.findWordLessonForItem(m_us, 1, m_banana)); },
         n(m_wordLesson)},
        {"FindMinimalPairLesson",
         [&] {
             // The argument order matters: with the items swapped no lesson is found.
             return n(m_ops->content.findMinimalPairLesson(m_us, 1, m_apple, m_banana)) + ':' +
                    n(m_ops->content.findMinimalPairLesson(m_us, 1, m_banana, m_apple));
         },
         n(m_pair) + ":-1"},
        {"LoadSoundLessonByName",
         [&] { return n(m_ops->content.loadSoundLessonByName("banana", LtWord, m_us, 1).id); },
         n(m_wordLesson)},
        {"ListMinimalPairLessons",
         [&] { return lessons(m_ops->progress.listMinimalPairLessons(m_us, 1, m_ann, 5)); },
         "apple / banana:1:65"},
        {"ListWordLessons",
         [&] {
             // Ann has no banana lesson score under 11, so the row shows as unscored; under -29 no
             // word lesson matches, because only apple holds -29 and no apple lesson exists.
             return lessons(m_ops->progress.listWordLessons(m_us, 1, m_ann, 11)) + '|' +
                    lessons(m_ops->progress.listWordLessons(m_us, 1, m_ann, -29));
         },
         "banana:0:-1|"},
        {"ListLogons", [&] { return texts(m_ops->users.listLogons()); }, "ANN;BOB"},
        {"CountUsers", [&] { return n(m_ops->users.countUsers()); }, "2"},
        {"ListUsersWithAccentAndLanguage",
         [&] {
             return join(m_ops->users.listUsersWithAccentAndLanguage(), [](const UserListRow& r) {
                 return r.name + ':' + r.logon + ':' + r.accentName + ':' + r.language;
             });
         },
         "Ann:ANN:US:English;Bob:BOB:US:English"},
        {"ListClassNames",
         [&] {
             // Group 3 lists "7A" before "7B"; -1 gives all three classes.
             return texts(m_ops->users.listClassNames(3)) + '|' +
                    n(m_ops->users.listClassNames(-1).count());
         },
         "7A;7B|3"},
        {"GetUserClassName",
         [&] {
             // Bob has no class, so his name comes back empty.
             return m_ops->users.userClassName(m_ann, 3) + ':' +
                    m_ops->users.userClassName(m_bob, 3);
         },
         "7B:"},
        {"LoadAssessment",
         [&] {
             // The assessment's item ids keep the order they were added in, banana then apple.
             return assessment.name + ':' + join(QueryResult<int>{true, assessment.items}, n);
         },
         "Check 1:" + n(m_banana) + ';' + n(m_apple)},
        {"FindAssessment / FindAssessmentItem",
         [&] {
             // The sentence was never added to the check, so it is not found.
             return n(m_ops->assessments.findAssessment("Check 1", m_us, 1)) + ':' +
                    n(m_ops->assessments.findAssessmentItem(check, m_sentence));
         },
         n(check) + ":-1"},
        {"ListAssessmentsForLevel",
         [&] {
             return join(m_ops->assessments.listAssessmentsForLevel(1, m_us, 1),
                         [](const AssessmentListRow& r) { return r.name; });
         },
         "Check 1"},
        {"CountAssessmentsByAccent",
         [&] {
             // The count is the number of items in the assessment, 2.
             return join(m_ops->reports.countAssessmentsByAccent(m_us, 1),
                         [](const NamedCountRow& r) { return r.name + ':' + n(r.count); });
         },
         "Check 1:2"},
        {"CountLevelAssessmentItems",
         [&] { return n(m_ops->reports.countLevelAssessmentItems(1, 1)); }, "2"},
        {"UserAssessmentAverages",
         [&] { return averages(m_ops->reports.userAssessmentAverages(m_ann)); },
         n(check) + ":-1:2:76"},
        {"UserAssessmentLevelAverages",
         [&] { return levelAverages(m_ops->reports.userAssessmentLevelAverages(m_ann, 1)); },
         "1:2:76:61:51:41:31"},
        {"CountThemeItemsByTheme",
         [&] { return counts(m_ops->reports.countThemeItemsByTheme(m_us, 1)); },
         QString("%1:1:1;%1:2:2;%1:3:1").arg(m_theme)},
        // 55 and 80 average 67.5, which rounds up.
        {"UserThemeAverages", [&] { return averages(m_ops->reports.userThemeAverages(m_ann)); },
         n(m_theme) + ":2:2:68"},
        {"CountLevelItems",
         [&] {
             // No theme exists at level 2, and the count there is -1, not 0.
             return n(m_ops->reports.countLevelItems(1, 1)) + ':' +
                    n(m_ops->reports.countLevelItems(2, 1));
         },
         "3:-1"},
        {"UserLevelAverages",
         [&] { return levelAverages(m_ops->reports.userLevelAverages(m_ann, 1)); },
         "1:2:68:60:50:40:30"},
        {"UserPhonemeAverages", [&] { return averages(m_ops->reports.userPhonemeAverages(m_ann)); },
         "-20:-1:1:10;-1:-1:1:90;4:-1:2:51"},
        {"WeakestPhonemes (weight 20 or less left out)",
         [&] {
             // Phoneme -20, with average 10, is left out; the rest come weakest first, 51 before
             // 90.
             return join(m_ops->reports.weakestPhonemes(m_us, m_ann), [](const WeakPhonemeRow& r) {
                 return n(r.phonemeValue) + ':' + n(r.average);
             });
         },
         "4:51;-1:90"},
        {"WeakestVowels",
         [&] {
             // The vowel flag from the phoneme scores splits the lists: 4 was saved as a vowel, -1
             // as a consonant.
             return join(m_ops->reports.weakestVowels(m_us, m_ann),
                         [](const WeakPhonemeRow& r) { return n(r.phonemeValue); });
         },
         "4"},
        {"WeakestConsonants",
         [&] {
             return join(m_ops->reports.weakestConsonants(m_us, m_ann),
                         [](const WeakPhonemeRow& r) { return n(r.phonemeValue); });
         },
         "-1"},
        {"UserLessonAverages", [&] { return averages(m_ops->reports.userLessonAverages(m_ann)); },
         "4:1:1:65;5:1:1:65"},
        {"FindTheme",
         [&] {
             // The level must match as well as the name: level 2 gives -1.
             return n(m_ops->content.findTheme(m_us, "Food", 1)) + ':' +
                    n(m_ops->content.findTheme(m_us, "Food", 2));
         },
         n(m_theme) + ":-1"},
        {"FindThemeItem / ByFile / ByName",
         [&] {
             // Lookups by name, by file, and by upper-case name without a theme all find banana.
             return n(m_ops->content.findThemeItem(m_theme, "banana", ItWord, 1)) + ':' +
                    n(m_ops->content.findThemeItemByFile(m_theme, "banana", "banana.mp3", ItWord,
                                                         1)) +
                    ':' + n(m_ops->content.findThemeItemByName("BANANA", ItWord, 1));
         },
         QString("%1:%1:%1").arg(m_banana)},
    };
    for (const Case& c : cases) EXPECT_EQ(c.actual(), c.expected) << c.what;

    // Log-in bookkeeping.
    ASSERT_TRUE(m_ops->users.recordLogin(m_ann));
    ASSERT_TRUE(m_ops->users.recordLogout(m_ann));
    const SqlRows login = m_db->query(
        "SELECT USL_LOGIN_DTTM, USL_LOGOUT_DTTM FROM USER_LOGINS WHERE USL_USR_ID = ?", {m_ann});
    ASSERT_EQ(login.count(), 1);
    EXPECT_TRUE(login.dateTime(0, 0).isValid());
    EXPECT_TRUE(login.dateTime(0, 1).isValid());

    // The progress download starts from nothing.
    ASSERT_TRUE(m_ops->progress.deleteAllProgress());
    for (const char* table : {"USER_THEME_PROGRESS", "USER_SL_PROGRESS", "USER_ASSESSMENT_PROGRESS",
                              "USER_PHONEME_SCORE"})
        EXPECT_EQ(m_db->query(QString("SELECT COUNT(*) FROM ") + table).firstInt(), 0) << table;
}

TEST_P(RepositoryTest, FailedStatementsGiveNoPartialAnswers) {
    ASSERT_TRUE(m_ops->progress.saveThemeItemScore(m_ann, m_theme, m_apple, ItWord, "Food", "apple",
                                                   {70, 0, 0, 0, 0}));
    // Dropping one child table and one progress table makes later reads and writes fail; the WORDS
    // table stays, so the apple word id can still be read.
    ASSERT_TRUE(m_db->command("DROP TABLE SYLLABLE_PHONEMES"));
    ASSERT_TRUE(m_db->command("DROP TABLE USER_THEME_PROGRESS"));
    const int appleWord =
        m_db->query("SELECT WRD_ID FROM WORDS WHERE WRD_THI_ID = ?", {m_apple}).firstInt();
    // A load that fails on its children gives -1, not an item without phonemes, and list queries
    // report ok false instead of an empty list.
    EXPECT_EQ(m_ops->content.loadThemeItem(m_apple).id, -1);
    EXPECT_EQ(m_ops->content.loadWord(appleWord).id, -1);
    EXPECT_FALSE(m_ops->progress.listThemeItemsWithScores(m_theme, ItWord, 1, m_ann).ok);
    EXPECT_FALSE(
        m_ops->progress.searchDictionary("a", Database::LikeMode::Contains, 1, m_us, m_ann).ok);
    EXPECT_FALSE(m_ops->reports.userThemeAverages(m_ann).ok);
    EXPECT_FALSE(m_ops->progress.saveThemeItemScore(m_ann, m_theme, m_apple, ItWord, "Food",
                                                    "apple", {1, 0, 0, 0, 0}));
    // The bulk delete reports failure when one of its tables is missing.
    EXPECT_FALSE(m_ops->progress.deleteAllProgress());
    // With no connection at all, counts give -1, loads give id -1, and lists report ok false.
    m_db->disconnect();
    EXPECT_EQ(m_ops->content.countThemes(), -1);
    EXPECT_EQ(m_ops->users.loadUser(m_ann).id, -1);
    EXPECT_FALSE(m_ops->users.listLogons().ok);
}

VARNOLT_BOTH_BACKENDS(RepositoryTest);

// ---- the hash format, without a database
// --------------------------------------------------------------

TEST(PasswordHash, ProductStrengthTaggedSaltedAndStrict) {
    // A hash has four '$'-separated parts: tag, iterations, salt and key. At full strength the key
    // decodes to 32 bytes and there are at least 600000 iterations. No iteration override is in
    // effect here, because TearDown resets it to 0.
    const QString first = Passwords::hash("secret");
    const QStringList parts = first.split('$');
    ASSERT_EQ(parts.size(), 4);
    EXPECT_EQ(parts[0], "pbkdf2-sha256");
    EXPECT_GE(parts[1].toInt(), 600000);
    EXPECT_EQ(QByteArray::fromBase64(parts[3].toLatin1()).size(), 32);
    EXPECT_EQ(Passwords::verify(first, "secret"), Passwords::Verdict::Accepted);
    EXPECT_EQ(Passwords::verify(first, "Secret"), Passwords::Verdict::Refused);

    // Two hashes of the same password differ, so a new salt is drawn each time.
    Passwords::setIterationsForTesting(1000);
    const QString weak = Passwords::hash("secret");
    EXPECT_NE(Passwords::hash("secret"), weak);  // a fresh salt each time
    // Back at full strength, a 1000-iteration hash still verifies but asks to be replaced; this
    // verdict is what makes checkUserPassword rewrite stored values.
    Passwords::setIterationsForTesting(0);
    // A weaker hash still verifies, and asks to be replaced.
    EXPECT_EQ(Passwords::verify(weak, "secret"), Passwords::Verdict::AcceptedNeedsRehash);
    // A zero iteration count, a replaced key, a salt that is not base64, empty fields and an empty
    // string are all refused instead of raising an error.
    const QString damaged[] = {"pbkdf2-sha256$0$" + parts[2] + '$' + parts[3],
                               "pbkdf2-sha256$1000$" + parts[2] + "$AAAA",
                               "pbkdf2-sha256$1000$!!$" + parts[3], "pbkdf2-sha256$$$", ""};
    for (const QString& d : damaged)
        EXPECT_EQ(Passwords::verify(d, "secret"), Passwords::Verdict::Refused) << qPrintable(d);
}

}  // namespace varnolt
