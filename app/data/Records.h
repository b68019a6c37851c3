// The content and user records that the database operations fill and that the screens, the
// progress code and the server client pass around. Plain values: lists own their elements,
// texts are kept exactly as stored. An id below 0 means "not stored (yet)" or "not found".
#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

#include <array>

namespace varnolt {

// Item kinds (THI_TIT_TYPE).
enum ItemType : int {
    ItSentence = 1,
    ItWord = 2,
    ItRolePlay = 3,
    ItVocabulary = 4,  // vocabulary copy of a word
    ItListening = 5,   // listening copy of a word
};

// Sound lesson kinds (SOL_SLT_ID).
enum LessonType : int {
    LtMinimalPair = 1,
    LtWord = 2,
};

struct Theme {
    int id = -1;
    int accentId = -1;
    QString name;
    int level = 0;
    QString description;  // empty for a theme the importer made
};

struct SyllablePhoneme {
    int id = -1;
    int syllableId = -1;
    int index = 0;
    int phonemeValue = 0;  // phoneme code of the PHONEMES table
    int display = 0;       // display flag as stored
    int start = 0;         // positions in the teacher recording
    int stop = 0;
};
using SyllablePhonemes = QList<SyllablePhoneme>;

struct Syllable {
    int id = -1;
    int wordId = -1;
    int index = 0;
    QString name;
    int pitch = 0;
    int stress = 0;
    int start = 0;  // first phoneme's Start, 0 without phonemes
    int stop = 0;   // last phoneme's Stop
    SyllablePhonemes phonemes;
};
using Syllables = QList<Syllable>;

struct Word {
    int id = -1;
    int itemId = -1;
    QString word;
    int index = 0;
    Syllables syllables;
    int start = 0;  // first syllable's Start, 0 without syllables
    int stop = 0;   // last syllable's Stop
};
using Words = QList<Word>;

struct ThemeItem {
    int id = -1;
    int themeId = -1;
    QString name;      // the sentence, word or line as written
    int itemType = 0;  // ItemType
    int male = 1;      // 1 male recording, 0 female
    int index = 0;
    int accentId = 0;  // accent of the item's theme
    QString fileName;  // stored: relative to a speaker folder; loaded: the full path when known
    QString kind;      // THI_TYPE; role-play lines "T" (teacher) or "S" (learner)
    QString definition;
    Words words;
};

struct Speaker {
    int id = -1;
    QString name;
    int accentId = -1;
    int male = 0;
    QString fileDir;  // folder of the speaker's recordings
};

struct UserLevelUse {
    int count = 0;  // log-ons at the level
    int time = 0;   // seconds worked at the level
};

struct User {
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
    std::array<UserLevelUse, 5> levels{};  // levels 1 to 5
};

struct Assessment {
    int id = -1;
    QString name;
    int level = 0;
    int accentId = -1;
    int male = 0;
    QList<int> items;  // THI_ID values in position order
};

struct SoundLesson {
    int id = -1;
    QString name;
    int lessonType = 0;  // LessonType
    int accentId = -1;
    int male = 0;
    int itemId1 = -1;
    int itemId2 = -1;
    int phoneme1 = 0;
    int phoneme2 = 0;
};

struct LearnerClass {
    int id = -1;
    int groupId = 0;
    QString name;
};

}  // namespace varnolt
