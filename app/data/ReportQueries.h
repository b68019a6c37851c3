// ReportQueries: the counts and averages of the progress reports. Averages are rounded halves up
// to whole numbers; a failed statement gives ok false and no rows.
#pragma once

#include "data/Database.h"
#include "data/QueryRows.h"

namespace varnolt {

class ReportQueries {
  public:
    explicit ReportQueries(Database& database);
    ReportQueries(const ReportQueries&) = delete;
    ReportQueries& operator=(const ReportQueries&) = delete;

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
    // The stored name of a level (1 Beginner ..); empty when unknown.
    QString levelName(int level);

  private:
    QueryResult<WeakPhonemeRow> weakest(int accentId, int userId, const QString& vowelCondition);

    Database& m_db;
};

}  // namespace varnolt
