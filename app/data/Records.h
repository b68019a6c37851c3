// The content and user records that the database operations fill and that the screens, the
// progress code and the server client pass around. Plain values: lists own their elements,
// texts are kept exactly as stored. An id below 0 means "not stored (yet)" or "not found".
#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

#include <array>

// Item kinds (THI_TIT_TYPE).
enum TItemType : int {
    itSentence = 1,
    itWord = 2,
    itRolePlay = 3,
    itVocabulary = 4,  // vocabulary copy of a word
    itListening = 5,   // listening copy of a word
};

// Sound lesson kinds (SOL_SLT_ID).
enum TLessonType : int {
    ltMinimalPair = 1,
    ltWord = 2,
};

struct TTheme {
    int Id = -1;
    int AccentId = -1;
    QString Name;
    int Level = 0;
    QString Description;  // empty for a theme the importer made
};

struct TSyllablePhoneme {
    int Id = -1;
    int SyllableId = -1;
    int Index = 0;
    int PhonemeValue = 0;  // phoneme code of the PHONEMES table
    int Display = 0;       // display flag as stored
    int Start = 0;         // positions in the teacher recording
    int Stop = 0;
};
using TSyllablePhonemes = QList<TSyllablePhoneme>;

struct TSyllable {
    int Id = -1;
    int WordId = -1;
    int Index = 0;
    QString Name;
    int Pitch = 0;
    int Stress = 0;
    int Start = 0;  // first phoneme's Start, 0 without phonemes
    int Stop = 0;   // last phoneme's Stop
    TSyllablePhonemes Phonemes;
};
using TSyllables = QList<TSyllable>;

struct TWrd {
    int Id = -1;
    int ItemId = -1;
    QString Word;
    int Index = 0;
    TSyllables Syllables;
    int Start = 0;  // first syllable's Start, 0 without syllables
    int Stop = 0;   // last syllable's Stop
};
using TWrds = QList<TWrd>;

struct TThemeItem {
    int Id = -1;
    int ThemeId = -1;
    QString Name;      // the sentence, word or line as written
    int ItemType = 0;  // TItemType
    int Male = 1;      // 1 male recording, 0 female
    int Index = 0;
    int AccentId = 0;  // accent of the item's theme
    QString FileName;  // stored: relative to a speaker folder; loaded: the full path when known
    QString Kind;      // THI_TYPE; role-play lines "T" (teacher) or "S" (student)
    QString Definition;
    TWrds Words;
};

struct TSpeaker {
    int Id = -1;
    QString Name;
    int AccentId = -1;
    int Male = 0;
    QString FileDir;  // folder of the speaker's recordings
};

struct TUserLevelUse {
    int Count = 0;  // log-ons at the level
    int Time = 0;   // seconds worked at the level
};

struct TUser {
    int Id = -1;
    QString Name;
    QString Logon;
    // As loaded: the stored value (a tagged hash, or a legacy plain text until its first
    // successful log-on). To change it, put the new plain password here before saving.
    QString Password;
    QString Email;
    int Male = 0;
    int AccentId = -1;
    int NationalityId = -1;
    int GroupId = 0;
    bool ConnectionError = false;  // the progress server could not be asked for the user
    // Filled only when the database has the user-level columns.
    int Level = 0;
    QDateTime LastLogin;
    QDateTime StartDate;
    std::array<TUserLevelUse, 5> Levels{};  // levels 1 to 5
};

struct TAssessment {
    int Id = -1;
    QString Name;
    int Level = 0;
    int AccentId = -1;
    int Male = 0;
    QList<int> Items;  // THI_ID values in position order
};

struct TSoundLesson {
    int Id = -1;
    QString Name;
    int LessonType = 0;  // TLessonType
    int AccentId = -1;
    int Male = 0;
    int ItemId1 = -1;
    int ItemId2 = -1;
    int Phoneme1 = 0;
    int Phoneme2 = 0;
};

struct TClassRec {
    int Id = -1;
    int GroupId = 0;
    QString Name;
};
