// TDatabaseOperations: every read and write of content, users and scores, by role. Each
// operation is one or a few fixed statements with bound values, run through TdtmDatabase, and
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

#include "data/DDatabaseDataModule.h"
#include "data/Records.h"

// A list result: Ok false when a statement failed (Rows is then empty).
template <class T>
struct TRows {
    bool Ok = false;
    QList<T> Rows;
    int Count() const { return int(Rows.size()); }
    bool IsEmpty() const { return Rows.isEmpty(); }
};

// A scored line of an item list (practice, vocabulary, dictionary, suggested words).
struct TScoredItemRow {
    int ItemId = -1;
    int Band = 0;  // 0 never attempted, 1 passed, 2 below the pass mark
    QString Name;
    int Overall = -1;  // -1 never attempted
    QString Definition;
};

// A scored line of a sound-lesson list. For word lessons Id is the lesson's word item.
struct TScoredLessonRow {
    int Id = -1;
    int Band = 0;
    QString Name;
    int Overall = -1;
    QString Definition;  // word lessons only
    int LessonType = 0;
};

struct TCatalogueThemeRow {
    int Id = -1;
    int AccentId = -1;
    int Level = 0;
    QString Name;
    int UnitId = -1;  // -1 when the database has no unit column
};

struct TUnitRow {
    int Id = -1;
    int Level = 0;
    int AccentId = -1;
    QString Name;
};

struct TPhonemeRow {
    int Id = -1;
    int AccentId = -1;
    int Value = 0;
    QString Name;
    QString FileName;
    QString MouthImage;
    int Vowel = 0;
};

struct TAccentVowelRow {
    int PhonemeValue = 0;
    int Y = 0;
    int X = 0;
};

struct TVowelRange {
    int MinX = 0, MaxX = 0, MinY = 0, MaxY = 0;
};

struct TUserListRow {
    int Id = -1;
    QString Name;
    QString Logon;
    QString AccentName;
    QString Language;
};

struct TAssessmentListRow {
    int Level = 0;
    int Id = -1;
    QString Name;
};

// Report rows. Averages are rounded halves up to whole numbers.
struct TCountRow {
    int Key = -1;   // theme id or phoneme code
    int Type = -1;  // item type or lesson type
    int Count = 0;
};
struct TAverageRow {
    int Key = -1;   // theme, assessment or phoneme
    int Type = -1;  // item type or lesson type; -1 where the report has none
    int Count = 0;
    int Average = 0;
};
struct TScoreAveragesRow {
    int Level = 0;
    int Count = 0;
    int Overall = 0, Pron = 0, Pitch = 0, Timing = 0, Loudness = 0;
};
struct TNamedCountRow {
    int Id = -1;
    QString Name;
    int Count = 0;
};
struct TWeakPhonemeRow {
    int PhonemeId = -1;
    int PhonemeValue = 0;
    int Average = 0;
};

// The five scores of one attempt.
struct TScores {
    int Overall = 0, Pron = 0, Pitch = 0, Timing = 0, Loudness = 0;
};

// The progress server's part in user management, set by the server client. Unset members do
// nothing (and CreateServerUser gives -1). The user handed over carries the password as the
// caller gave it, never the stored hash.
struct TUserServerLink {
    std::function<TUser(int groupId, const QString& logon)> GetServerUser;
    std::function<int(const TUser& user, const QString& nationality, const QString& accent)>
        CreateServerUser;
    std::function<void(const TUser& user, const QString& nationality, const QString& accent)>
        UpdateServerUser;
    std::function<void(int userId)> DeleteServerUser;
};

class TDatabaseOperations {
  public:
    // The first instance becomes dtmOperations.
    explicit TDatabaseOperations(TdtmDatabase& database);
    ~TDatabaseOperations();
    TDatabaseOperations(const TDatabaseOperations&) = delete;
    TDatabaseOperations& operator=(const TDatabaseOperations&) = delete;

    TdtmDatabase& Database() const { return db; }

    // The progress location decides the user rules (HOME users get the placeholder password,
    // WEB users come from the server). By default the configuration's, or without one HOME on
    // SQLite and SERVER on PostgreSQL.
    TProgressLocation Location() const;
    void SetLocation(TProgressLocation location) {
        locationSet = true;
        location_ = location;
    }

    TUserServerLink Server;
    // The teacher voices of the logged-on user. When the primary one is set (Id >= 0), a loaded
    // item's FileName becomes the full path of its recording.
    TSpeaker PrimarySpeaker;
    TSpeaker SecondarySpeaker;

    // ---- content reads ----------------------------------------------------------------------
    TTheme LoadTheme(int themeId);
    TRows<int> ListThemeIds();
    TRows<TCatalogueThemeRow> ListThemesForCatalogue();
    int CountThemes();
    // The item with its words, syllables and phonemes (Id -1 when absent or when any part of
    // the tree could not be read).
    TThemeItem LoadThemeItem(int itemId);
    TWrd LoadWord(int wordId);
    TSyllable LoadSyllable(int syllableId);
    TSyllablePhoneme LoadSyllablePhoneme(int id);
    QString GetItemDefinition(int itemId);
    TRows<TScoredItemRow> ListThemeItemsWithScores(int themeId, int itemType, int male, int userId);
    TRows<TScoredItemRow> ListThemeItemsWithScoresById(int themeId, int itemType, int male,
                                                       int userId);
    TRows<TScoredItemRow> ListVocabularyItems(int themeId, int itemType, int male, int userId);
    TRows<int> ListRolePlayItemIds(int themeId, int male);
    // Words (type 2) of the accent and voice whose name matches the typed text in the given way,
    // without letter case; "%" and "_" in the text match only themselves.
    TRows<TScoredItemRow> SearchDictionary(const QString& text, TdtmDatabase::TLikeMode mode,
                                           int male, int accentId, int userId);
    TRows<TScoredItemRow> ListWeakestWords(int userId);  // the five lowest-scored words
    TRows<TScoredItemRow> ListScoredWords(int userId);   // all scored words, lowest first
    TRows<TPhonemeRow> ListPhonemes();
    TVowelRange GetAccentVowelRange(int accentId, int male);  // all 0 without rows
    TRows<TAccentVowelRow> ListAccentVowels(int accentId, int male);
    TSpeaker LoadSpeaker(int accentId, int male);
    TRows<QString> ListAccentNamesWithThemes();
    QString GetAccentName(int accentId);
    int FindAccentId(const QString& name);
    QString GetNationalityName(int nationalityId);
    int FindNationalityId(const QString& name);
    TRows<QString> ListNationalities();
    // The level's name in the current language (levels 1 to 3); else empty.
    QString LevelName(int level) const;
    TRows<TUnitRow> ListUnits();

    // ---- sound lessons -------------------------------------------------------------------------
    TSoundLesson LoadSoundLesson(int lessonId);
    // Minimal pairs contrasting the phoneme, with the user's score for them under that phoneme.
    TRows<TScoredLessonRow> ListMinimalPairLessons(int accentId, int male, int userId, int phoneme);
    // Word lessons whose word holds the phoneme, with the user's score under that phoneme.
    TRows<TScoredLessonRow> ListWordLessons(int accentId, int male, int userId, int phoneme);
    int FindWordLessonForItem(int accentId, int male, int itemId);
    int FindMinimalPairLesson(int accentId, int male, int itemId1, int itemId2);
    TSoundLesson LoadSoundLessonByName(const QString& name, int lessonType, int accentId, int male);
    // The new lesson's id, -1 on failure.
    int AddMinimalPairLesson(const QString& name, int accentId, int male, int itemId1, int itemId2,
                             int phoneme1, int phoneme2);
    int AddWordLesson(const QString& name, int accentId, int male, int itemId);

    // ---- users, classes and log-ins -------------------------------------------------------------
    TUser LoadUser(int userId);  // Id -1 when absent
    TUser LoadUserByLogon(const QString& logon);
    TRows<QString> ListLogons();
    int CountUsers();
    TRows<TUserListRow> ListUsersWithAccentAndLanguage();
    // mode 0 insert, 1 update, 2 delete (which also removes the user's class rows). A password
    // equal to the stored value is kept; any other text is a new password and is stored hashed.
    // In the location HOME the stored password is always the HOME_PASSWORD setting, hashed:
    // home users are never asked for one. On success user holds the stored values (a new
    // user's Id, the stored hash); on failure it is left as it was.
    // With the key given (the server's user id); an update tells the server.
    bool SaveUserKeyed(int mode, TUser& user);
    // An update tells the server, a delete too.
    bool SaveUserLocal(int mode, TUser& user);
    // Also files the user in the class (modes 0 and 1; a class below 0 takes him out of his
    // class); a new user is announced to the server, an update told.
    bool SaveUserServer(int mode, TUser& user, int classId);
    // The log-on check of the locations with passwords. A legacy plain value that matches is
    // replaced by a hash at once (user.Password then holds the new stored value).
    bool CheckUserPassword(TUser& user, const QString& typed);
    bool RemoveUserFromClasses(int userId);
    TRows<QString> ListClassNames(int groupId);  // -1: all groups
    QString GetUserClassName(int userId, int groupId);
    TClassRec FindClassByName(int groupId, const QString& name);  // groupId -1: any group
    bool SetUserClass(int userId, int classId);
    bool RecordLogin(int userId);
    bool RecordLogout(int userId);

    // ---- score writes (one row per natural key, also under concurrent saves) ------------------
    bool SaveThemeItemScore(int userId, int themeId, int itemId, int itemType,
                            const QString& themeName, const QString& itemName,
                            const TScores& scores);
    bool SaveSoundLessonScore(int userId, int lessonId, int lessonType, const QString& lessonName,
                              const TScores& scores, int phoneme);
    bool SaveAssessmentItemScore(int userId, int assessmentId, int itemIndex,
                                 const QString& assessmentName, const TScores& scores);
    bool SavePhonemeScore(int userId, int phoneme, int isVowel, int pron);
    bool DeleteAllProgress();

    // ---- assessments ---------------------------------------------------------------------------
    TAssessment LoadAssessment(int assessmentId);
    int FindAssessment(const QString& name, int accentId, int male);
    int CanonicalAssessmentId(int assessmentId);
    // -1 for an accent that does not exist (nothing is stored).
    int AddAssessment(const QString& name, int level, int accentId, int male);
    bool AddAssessmentItem(int assessmentId, int itemId);  // appended at the end
    int FindAssessmentItem(int assessmentId, int itemId);
    TRows<TAssessmentListRow> ListAssessmentsForLevel(int level, int accentId, int male);

    // ---- reports -------------------------------------------------------------------------------
    TRows<TCountRow> CountThemeItemsByTheme(int accentId, int male);
    TRows<TAverageRow> UserThemeAverages(int userId);
    int CountLevelItems(int level, int male);  // sentences and words; -1 when none
    TRows<TScoreAveragesRow> UserLevelAverages(int userId, int level);
    TRows<TNamedCountRow> CountAssessmentsByAccent(int accentId, int male);
    TRows<TAverageRow> UserAssessmentAverages(int userId);
    int CountLevelAssessmentItems(int male, int level);
    TRows<TScoreAveragesRow> UserAssessmentLevelAverages(int userId, int level);
    TRows<TAverageRow> UserPhonemeAverages(int userId);
    TRows<TWeakPhonemeRow> WeakestPhonemes(int accentId, int userId);
    TRows<TWeakPhonemeRow> WeakestVowels(int accentId, int userId);
    TRows<TWeakPhonemeRow> WeakestConsonants(int accentId, int userId);
    // Lessons per phoneme and lesson type: a minimal pair under both phonemes it contrasts, a
    // word lesson under every phoneme of its word.
    TRows<TCountRow> CountLessonsByPhoneme(int accentId, int male);
    TRows<TAverageRow> UserLessonAverages(int userId);

    // ---- content writes ------------------------------------------------------------------------
    int FindTheme(int accentId, const QString& name, int level);
    int AddTheme(const TTheme& theme);  // the new id, -1 on failure
    bool UpdateTheme(const TTheme& theme);
    int FindThemeItem(int themeId, const QString& name, int itemType, int male);
    int FindThemeItemByFile(int themeId, const QString& name, const QString& fileName, int itemType,
                            int male);
    // Without letter case; the first match.
    int FindThemeItemByName(const QString& name, int itemType, int male);
    // Items of the kind with that name (without letter case) in the theme, or in any theme of
    // the accent.
    int FindItemInTheme(int accentId, int themeId, int male, const QString& name, int itemType);
    int FindItemForAccent(int accentId, int male, const QString& name, int itemType);
    // Stores the item and everything below it in one transaction; new rows get their ids.
    bool SaveThemeItem(TThemeItem& item);
    bool SaveWord(TWrd& word);
    bool SaveSyllable(TSyllable& syllable);
    bool SaveSyllablePhoneme(TSyllablePhoneme& phoneme);

  private:
    TRows<TScoredItemRow> themeItemsWithScores(int themeId, int itemType, int male, int userId,
                                               const QString& order);
    TRows<TWeakPhonemeRow> weakest(int accentId, int userId, const QString& vowelCondition);
    bool saveUser(int mode, TUser& user, bool withKey);
    bool storedPassword(const TUser& user, QString* stored);
    QString recordingPath(const QString& fileName) const;

    TdtmDatabase& db;
    bool locationSet = false;
    TProgressLocation location_ = TProgressLocation::Home;
};

extern TDatabaseOperations* dtmOperations;
