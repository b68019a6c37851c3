// DatabaseOperations: every read and write of content, users and scores, by role. Each
// operation is one or a few fixed statements with bound values, run through Database, and
// returns records or typed rows.
//
// Failures: a list whose statement failed comes back with Ok false and no rows (never a partial
// list); a record whose statements failed comes back with Id -1; a lookup that fails or finds
// nothing returns -1; a write that fails returns false (or -1 for a new id) and leaves nothing
// half-written. The layer logs the statement (never a value) in debug mode.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

#include "data/Database.h"
#include "data/Records.h"

namespace varnolt {

// A list result: Ok false when a statement failed (Rows is then empty).
template <class T>
struct QueryResult {
    bool ok = false;
    QList<T> rows;
    int count() const { return int(rows.size()); }
    bool isEmpty() const { return rows.isEmpty(); }
};

// A scored line of an item list (practice, vocabulary, dictionary, suggested words).
struct ScoredItemRow {
    int itemId = -1;
    int band = 0;  // 0 never attempted, 1 passed, 2 below the pass mark
    QString name;
    int overall = -1;  // -1 never attempted
    QString definition;
};

// A scored line of a sound-lesson list. For word lessons Id is the lesson's word item.
struct ScoredLessonRow {
    int id = -1;
    int band = 0;
    QString name;
    int overall = -1;
    QString definition;  // word lessons only
    int lessonType = 0;
};

struct CatalogueThemeRow {
    int id = -1;
    int accentId = -1;
    int level = 0;
    QString name;
    int unitId = -1;  // -1 when the database has no unit column
};

struct UnitRow {
    int id = -1;
    int level = 0;
    int accentId = -1;
    QString name;
};

struct PhonemeRow {
    int id = -1;
    int accentId = -1;
    int value = 0;
    QString name;
    QString fileName;
    QString mouthImage;
    int vowel = 0;
};

struct AccentVowelRow {
    int phonemeValue = 0;
    int y = 0;
    int x = 0;
};

struct VowelRange {
    int minX = 0, maxX = 0, minY = 0, maxY = 0;
};

struct UserListRow {
    int id = -1;
    QString name;
    QString logon;
    QString accentName;
    QString language;
};

struct AssessmentListRow {
    int level = 0;
    int id = -1;
    QString name;
};

// Report rows. Averages are rounded halves up to whole numbers.
struct CountRow {
    int key = -1;   // theme id or phoneme code
    int type = -1;  // item type or lesson type
    int count = 0;
};
struct AverageRow {
    int key = -1;   // theme, assessment or phoneme
    int type = -1;  // item type or lesson type; -1 where the report has none
    int count = 0;
    int average = 0;
};
struct ScoreAveragesRow {
    int level = 0;
    int count = 0;
    int overall = 0, pron = 0, pitch = 0, timing = 0, loudness = 0;
};
struct NamedCountRow {
    int id = -1;
    QString name;
    int count = 0;
};
struct WeakPhonemeRow {
    int phonemeId = -1;
    int phonemeValue = 0;
    int average = 0;
};

// The five scores of one attempt.
struct Scores {
    int overall = 0, pron = 0, pitch = 0, timing = 0, loudness = 0;
};

// The progress server's part in user management, set by the server client. Unset members do
// nothing (and CreateServerUser gives -1). The user handed over carries the password as the
// caller gave it, never the stored hash.
struct UserServerLink {
    std::function<User(int groupId, const QString& logon)> getServerUser;
    std::function<int(const User& user, const QString& nationality, const QString& accent)>
        createServerUser;
    std::function<void(const User& user, const QString& nationality, const QString& accent)>
        updateServerUser;
    std::function<void(int userId)> deleteServerUser;
};

class DatabaseOperations {
  public:
    // The first instance becomes appOperations.
    explicit DatabaseOperations(Database& database);
    ~DatabaseOperations();
    DatabaseOperations(const DatabaseOperations&) = delete;
    DatabaseOperations& operator=(const DatabaseOperations&) = delete;

    Database& database() const { return m_db; }

    // The progress location decides the user rules (HOME users get the placeholder password,
    // WEB users come from the server). By default the configuration's, or without one HOME on
    // SQLite and SERVER on PostgreSQL.
    ProgressLocation location() const;
    void setLocation(ProgressLocation location) {
        m_locationSet = true;
        m_location = location;
    }

    UserServerLink server;
    // The teacher voices of the logged-on user. When the primary one is set (Id >= 0), a loaded
    // item's FileName becomes the full path of its recording.
    Speaker primarySpeaker;
    Speaker secondarySpeaker;

    // ---- content reads ----------------------------------------------------------------------
    Theme loadTheme(int themeId);
    QueryResult<int> listThemeIds();
    QueryResult<CatalogueThemeRow> listThemesForCatalogue();
    int countThemes();
    // The item with its words, syllables and phonemes (Id -1 when absent or when any part of
    // the tree could not be read).
    ThemeItem loadThemeItem(int itemId);
    Word loadWord(int wordId);
    Syllable loadSyllable(int syllableId);
    SyllablePhoneme loadSyllablePhoneme(int id);
    QString getItemDefinition(int itemId);
    QueryResult<ScoredItemRow> listThemeItemsWithScores(int themeId, int itemType, int male, int userId);
    QueryResult<ScoredItemRow> listThemeItemsWithScoresById(int themeId, int itemType, int male,
                                                       int userId);
    QueryResult<ScoredItemRow> listVocabularyItems(int themeId, int itemType, int male, int userId);
    QueryResult<int> listRolePlayItemIds(int themeId, int male);
    // Words (type 2) of the accent and voice whose name matches the typed text in the given way,
    // without letter case; "%" and "_" in the text match only themselves.
    QueryResult<ScoredItemRow> searchDictionary(const QString& text, Database::LikeMode mode,
                                           int male, int accentId, int userId);
    QueryResult<ScoredItemRow> listWeakestWords(int userId);  // the five lowest-scored words
    QueryResult<ScoredItemRow> listScoredWords(int userId);   // all scored words, lowest first
    QueryResult<PhonemeRow> listPhonemes();
    VowelRange getAccentVowelRange(int accentId, int male);  // all 0 without rows
    QueryResult<AccentVowelRow> listAccentVowels(int accentId, int male);
    Speaker loadSpeaker(int accentId, int male);
    QueryResult<QString> listAccentNamesWithThemes();
    QString getAccentName(int accentId);
    int findAccentId(const QString& name);
    QString getNationalityName(int nationalityId);
    int findNationalityId(const QString& name);
    QueryResult<QString> listNationalities();
    // The level's name in the current language (levels 1 to 3); else empty.
    QString levelName(int level) const;
    QueryResult<UnitRow> listUnits();

    // ---- sound lessons -------------------------------------------------------------------------
    SoundLesson loadSoundLesson(int lessonId);
    // Minimal pairs contrasting the phoneme, with the user's score for them under that phoneme.
    QueryResult<ScoredLessonRow> listMinimalPairLessons(int accentId, int male, int userId, int phoneme);
    // Word lessons whose word holds the phoneme, with the user's score under that phoneme.
    QueryResult<ScoredLessonRow> listWordLessons(int accentId, int male, int userId, int phoneme);
    int findWordLessonForItem(int accentId, int male, int itemId);
    int findMinimalPairLesson(int accentId, int male, int itemId1, int itemId2);
    SoundLesson loadSoundLessonByName(const QString& name, int lessonType, int accentId, int male);
    // The new lesson's id, -1 on failure.
    int addMinimalPairLesson(const QString& name, int accentId, int male, int itemId1, int itemId2,
                             int phoneme1, int phoneme2);
    int addWordLesson(const QString& name, int accentId, int male, int itemId);

    // ---- users, classes and log-ins -------------------------------------------------------------
    User loadUser(int userId);  // Id -1 when absent
    User loadUserByLogon(const QString& logon);
    QueryResult<QString> listLogons();
    int countUsers();
    QueryResult<UserListRow> listUsersWithAccentAndLanguage();
    // mode 0 insert, 1 update, 2 delete (which also removes the user's class rows). A password
    // equal to the stored value is kept; any other text is a new password and is stored hashed.
    // In the location HOME the stored password is always the HOME_PASSWORD setting, hashed:
    // home users are never asked for one. On success user holds the stored values (a new
    // user's Id, the stored hash); on failure it is left as it was.
    // With the key given (the server's user id); an update tells the server.
    bool saveUserKeyed(int mode, User& user);
    // An update tells the server, a delete too.
    bool saveUserLocal(int mode, User& user);
    // Also files the user in the class (modes 0 and 1; a class below 0 takes him out of his
    // class); a new user is announced to the server, an update told.
    bool saveUserServer(int mode, User& user, int classId);
    // The log-on check of the locations with passwords. A legacy plain value that matches is
    // replaced by a hash at once (user.Password then holds the new stored value).
    bool checkUserPassword(User& user, const QString& typed);
    bool removeUserFromClasses(int userId);
    QueryResult<QString> listClassNames(int groupId);  // -1: all groups
    QString getUserClassName(int userId, int groupId);
    LearnerClass findClassByName(int groupId, const QString& name);  // groupId -1: any group
    bool setUserClass(int userId, int classId);
    bool recordLogin(int userId);
    bool recordLogout(int userId);

    // ---- score writes (one row per natural key, also under concurrent saves) ------------------
    bool saveThemeItemScore(int userId, int themeId, int itemId, int itemType,
                            const QString& themeName, const QString& itemName,
                            const Scores& scores);
    bool saveSoundLessonScore(int userId, int lessonId, int lessonType, const QString& lessonName,
                              const Scores& scores, int phoneme);
    bool saveAssessmentItemScore(int userId, int assessmentId, int itemIndex,
                                 const QString& assessmentName, const Scores& scores);
    bool savePhonemeScore(int userId, int phoneme, int isVowel, int pron);
    bool deleteAllProgress();

    // ---- assessments ---------------------------------------------------------------------------
    Assessment loadAssessment(int assessmentId);
    int findAssessment(const QString& name, int accentId, int male);
    int canonicalAssessmentId(int assessmentId);
    // -1 for an accent that does not exist (nothing is stored).
    int addAssessment(const QString& name, int level, int accentId, int male);
    bool addAssessmentItem(int assessmentId, int itemId);  // appended at the end
    int findAssessmentItem(int assessmentId, int itemId);
    QueryResult<AssessmentListRow> listAssessmentsForLevel(int level, int accentId, int male);

    // ---- reports -------------------------------------------------------------------------------
    QueryResult<CountRow> countThemeItemsByTheme(int accentId, int male);
    QueryResult<AverageRow> userThemeAverages(int userId);
    int countLevelItems(int level, int male);  // sentences and words; -1 when none
    QueryResult<ScoreAveragesRow> userLevelAverages(int userId, int level);
    QueryResult<NamedCountRow> countAssessmentsByAccent(int accentId, int male);
    QueryResult<AverageRow> userAssessmentAverages(int userId);
    int countLevelAssessmentItems(int male, int level);
    QueryResult<ScoreAveragesRow> userAssessmentLevelAverages(int userId, int level);
    QueryResult<AverageRow> userPhonemeAverages(int userId);
    QueryResult<WeakPhonemeRow> weakestPhonemes(int accentId, int userId);
    QueryResult<WeakPhonemeRow> weakestVowels(int accentId, int userId);
    QueryResult<WeakPhonemeRow> weakestConsonants(int accentId, int userId);
    // Lessons per phoneme and lesson type: a minimal pair under both phonemes it contrasts, a
    // word lesson under every phoneme of its word.
    QueryResult<CountRow> countLessonsByPhoneme(int accentId, int male);
    QueryResult<AverageRow> userLessonAverages(int userId);

    // ---- content writes ------------------------------------------------------------------------
    int findTheme(int accentId, const QString& name, int level);
    int addTheme(const Theme& theme);  // the new id, -1 on failure
    bool updateTheme(const Theme& theme);
    int findThemeItem(int themeId, const QString& name, int itemType, int male);
    int findThemeItemByFile(int themeId, const QString& name, const QString& fileName, int itemType,
                            int male);
    // Without letter case; the first match.
    int findThemeItemByName(const QString& name, int itemType, int male);
    // Items of the kind with that name (without letter case) in the theme, or in any theme of
    // the accent.
    int findItemInTheme(int accentId, int themeId, int male, const QString& name, int itemType);
    int findItemForAccent(int accentId, int male, const QString& name, int itemType);
    // Stores the item and everything below it in one transaction; new rows get their ids.
    bool saveThemeItem(ThemeItem& item);
    bool saveWord(Word& word);
    bool saveSyllable(Syllable& syllable);
    bool saveSyllablePhoneme(SyllablePhoneme& phoneme);

  private:
    QueryResult<ScoredItemRow> themeItemsWithScores(int themeId, int itemType, int male, int userId,
                                               const QString& order);
    QueryResult<WeakPhonemeRow> weakest(int accentId, int userId, const QString& vowelCondition);
    bool saveUser(int mode, User& user, bool withKey);
    bool storedPassword(const User& user, QString* stored);
    QString recordingPath(const QString& fileName) const;

    Database& m_db;
    bool m_locationSet = false;
    ProgressLocation m_location = ProgressLocation::Home;
};

extern DatabaseOperations* appOperations;

}  // namespace varnolt
