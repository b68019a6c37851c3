// AttemptHistory: every scored attempt of a learner with its time, its five scores and its
// phoneme scores. The score tables keep one (the latest) score per item, lesson and assessment
// position; the history keeps them all, so a bad last try does not hide a better earlier one and
// the reports can show how the learner improves week by week.
#pragma once

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QList>

#include <optional>

#include "data/Database.h"
#include "data/QueryRows.h"

namespace varnolt {

struct PhonemeScore;

// A minimal-pair test is a listening test: it has an overall score only (its right answers),
// kept under each sound of the pair as its score rows are, and stays out of the weekly figures
// of what the learner said. Tests saved before it had a kind of its own were carried over as
// sound-lesson attempts of unknown time.
enum class AttemptKind {
    PhonemesOnly = 0,
    ThemeItem = 1,
    SoundLesson = 2,
    AssessmentItem = 3,
    MinimalPair = 4
};

struct HistoryEntry {
    int userId = -1;
    QDateTime time;  // invalid: now
    AttemptKind kind = AttemptKind::PhonemesOnly;
    int themeId = -1;
    int itemId = -1;
    int lessonId = -1;
    int assessmentId = -1;
    int position = -1;  // the item's position in its assessment (0-based)
    // The sound a sound-lesson attempt was practised for (its score is kept per lesson and
    // sound); none: unknown.
    std::optional<int> lessonPhoneme;
    Scores scores;
};

// The learner's scores of one week (weeks start on Monday), averages rounded halves up.
struct WeekScores {
    QDate weekStart;
    int attempts = 0;
    Scores average;
};

// One phoneme's average pronunciation score in one week.
struct PhonemeWeek {
    int phoneme = 0;
    QDate weekStart;
    int count = 0;
    int average = 0;
};

// An item's best and latest overall score (-1: never tried) and how often it was tried.
struct ItemScoreHistory {
    int best = -1;
    int latest = -1;
    int attempts = 0;
};

class AttemptHistory {
  public:
    explicit AttemptHistory(Database& database);

    // Adds the attempt and its phonemes in the caller's transaction (or its own).
    bool record(const HistoryEntry& entry, const QList<PhonemeScore>& phonemes);

    // Best and latest overall score of every item of the theme the learner has tried: the
    // latest is the score table's, the best the history's (which holds the scores saved before
    // it existed too).
    QHash<int, ItemScoreHistory> themeItemScores(int userId, int themeId);
    ItemScoreHistory itemScores(int userId, int itemId);
    // Best and latest overall score of every sound lesson (word lesson or minimal pair) the
    // learner has tried for the sound, by lesson: both taken over that sound's attempts and score
    // rows only, since a word lesson reached from another sound of its word is scored apart.
    // Attempts of unknown sound (saved before the history kept it, and not settled by the upgrade)
    // count for no sound.
    QHash<int, ItemScoreHistory> soundLessonScores(int userId, int phoneme);

    // Weekly averages over every spoken attempt of known time, oldest week first; weeks without
    // attempts are left out (scores carried over from before the history have no time).
    QueryResult<WeekScores> weeklyScores(int userId);
    // Weekly averages of the given phonemes, by phoneme, then week.
    QueryResult<PhonemeWeek> phonemeWeeks(int userId, const QList<int>& phonemes);

    // The Monday of the date's week.
    static QDate weekStartOf(const QDate& date);

  private:
    Database& m_db;
};

}  // namespace varnolt
