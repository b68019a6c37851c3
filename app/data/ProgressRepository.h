// ProgressRepository: everything that reads or writes a learner's scores (items, sound lessons,
// assessment items, phonemes) and the scored lists built from them.
#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

#include "data/Database.h"
#include "data/QueryRows.h"

namespace varnolt {

class AssessmentRepository;

// The score of one phoneme heard in an attempt.
struct PhonemeScore {
    int phoneme = 0;
    int isVowel = 0;
    int pron = 0;
};

// One scored attempt as it is saved: the five scores under the theme item or the sound lesson
// it was made for (or under neither, when only its phonemes count), and every phoneme's score.
struct Attempt {
    struct ThemeItemTarget {
        int themeId = -1;
        int itemId = -1;
        int itemType = 0;
        QString themeName;
        QString itemName;
    };
    struct SoundLessonTarget {
        int lessonId = -1;
        int lessonType = 0;
        QString lessonName;
        int phoneme = 0;  // the phoneme the lesson list was opened for
    };
    struct AssessmentItemTarget {
        int assessmentId = -1;
        int position = 0;  // 0-based
        QString assessmentName;
    };

    int userId = -1;
    Scores scores;
    std::optional<ThemeItemTarget> themeItem;
    std::optional<SoundLessonTarget> soundLesson;
    std::optional<AssessmentItemTarget> assessmentItem;
    QList<PhonemeScore> phonemes;
    QDateTime time;  // when it was said; invalid: now
};

class ProgressRepository {
  public:
    // assessments maps an assessment to the id its scores are kept under.
    ProgressRepository(Database& database, AssessmentRepository& assessments);
    ProgressRepository(const ProgressRepository&) = delete;
    ProgressRepository& operator=(const ProgressRepository&) = delete;

    // ---- scored lists ---------------------------------------------------------------------------
    QueryResult<ScoredItemRow> listThemeItemsWithScores(int themeId, int itemType, int male,
                                                        int userId);
    QueryResult<ScoredItemRow> listThemeItemsWithScoresById(int themeId, int itemType, int male,
                                                            int userId);
    QueryResult<ScoredItemRow> listVocabularyItems(int themeId, int itemType, int male, int userId);
    // Words (type 2) of the accent and voice whose name matches the typed text in the given way,
    // without letter case; "%" and "_" in the text match only themselves.
    QueryResult<ScoredItemRow> searchDictionary(const QString& text, Database::LikeMode mode,
                                                int male, int accentId, int userId);
    QueryResult<ScoredItemRow> listWeakestWords(int userId);  // the five lowest-scored words
    QueryResult<ScoredItemRow> listScoredWords(int userId);   // all scored words, lowest first
    // Minimal pairs contrasting the phoneme, with the learner's score for them under that phoneme.
    QueryResult<ScoredLessonRow> listMinimalPairLessons(int accentId, int male, int userId,
                                                        int phoneme);
    // Word lessons whose word holds the phoneme, with the learner's score under that phoneme.
    QueryResult<ScoredLessonRow> listWordLessons(int accentId, int male, int userId, int phoneme);

    // ---- score writes (one row per natural key, also under concurrent saves) -------------------
    // The whole attempt in one transaction, its row in the attempt history included: after a
    // failure, or a crash at any point of the save, the database holds all of it or none of it.
    bool saveAttempt(const Attempt& attempt);
    bool saveThemeItemScore(int userId, int themeId, int itemId, int itemType,
                            const QString& themeName, const QString& itemName,
                            const Scores& scores);
    bool saveSoundLessonScore(int userId, int lessonId, int lessonType, const QString& lessonName,
                              const Scores& scores, int phoneme);
    bool saveAssessmentItemScore(int userId, int assessmentId, int itemIndex,
                                 const QString& assessmentName, const Scores& scores);
    bool savePhonemeScore(int userId, int phoneme, int isVowel, int pron);
    bool deleteAllProgress();

  private:
    QueryResult<ScoredItemRow> themeItemsWithScores(int themeId, int itemType, int male,
                                                    int userId, const QString& order);

    Database& m_db;
    AssessmentRepository& m_assessments;
};

}  // namespace varnolt
