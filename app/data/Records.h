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
    ItSentence = 1,
    ItWord = 2,
    ItRolePlay = 3,
    ItVocabulary = 4,  // vocabulary copy of a word
    ItListening = 5,   // listening copy of a word
};

// Sound lesson kinds (SOL_SLT_ID).
enum TLessonType : int {
    LtMinimalPair = 1,
    LtWord = 2,
};

struct TTheme {
    int id = -1;
    int accentId = -1;
    QString name;
    int level = 0;
    QString description;  // empty for a theme the importer made
};

struct TSyllablePhoneme {
    int id = -1;
    int syllableId = -1;
    int index = 0;
    int phonemeValue = 0;  // phoneme code of the PHONEMES table
    int display = 0;       // display flag as stored
    int start = 0;         // positions in the teacher recording
    int stop = 0;
};
using TSyllablePhonemes = QList<TSyllablePhoneme>;

struct TSyllable {
    int id = -1;
    int wordId = -1;
    int index = 0;
    QString name;
    int pitch = 0;
    int stress = 0;
    int start = 0;  // first phoneme's Start, 0 without phonemes
    int stop = 0;   // last phoneme's Stop
    TSyllablePhonemes phonemes;
};
using TSyllables = QList<TSyllable>;

struct TWrd {
    int id = -1;
    int itemId = -1;
    QString word;
    int index = 0;
    TSyllables syllables;
    int start = 0;  // first syllable's Start, 0 without syllables
    int stop = 0;   // last syllable's Stop
};
using TWrds = QList<TWrd>;

struct TThemeItem {
    int id = -1;
    int themeId = -1;
    QString name;      // the sentence, word or line as written
    int itemType = 0;  // TItemType
    int male = 1;      // 1 male recording, 0 female
    int index = 0;
    int accentId = 0;  // accent of the item's theme
    QString fileName;  // stored: relative to a speaker folder; loaded: the full path when known
    QString kind;      // THI_TYPE; role-play lines "T" (teacher) or "S" (student)
    QString definition;
    TWrds words;
};

struct TSpeaker {
    int id = -1;
    QString name;
    int accentId = -1;
    int male = 0;
    QString fileDir;  // folder of the speaker's recordings
};

struct TUserLevelUse {
    int count = 0;  // log-ons at the level
    int time = 0;   // seconds worked at the level
};

struct TUser {
    int id = -1;
    QString name;
    QString logon;
    // As loaded: the stored value (a tagged hash, or a legacy plain text until its first
    // successful log-on). To change it, put the new plain password here before saving.
    QString password;
    QString email;
    int male = 0;
    int accentId = -1;
    int nationalityId = -1;
    int groupId = 0;
    bool connectionError = false;  // the progress server could not be asked for the user
    // Filled only when the database has the user-level columns.
    int level = 0;
    QDateTime lastLogin;
    QDateTime startDate;
    std::array<TUserLevelUse, 5> levels{};  // levels 1 to 5
};

struct TAssessment {
    int id = -1;
    QString name;
    int level = 0;
    int accentId = -1;
    int male = 0;
    QList<int> items;  // THI_ID values in position order
};

struct TSoundLesson {
    int id = -1;
    QString name;
    int lessonType = 0;  // TLessonType
    int accentId = -1;
    int male = 0;
    int itemId1 = -1;
    int itemId2 = -1;
    int phoneme1 = 0;
    int phoneme2 = 0;
};

struct TClassRec {
    int id = -1;
    int groupId = 0;
    QString name;
};
