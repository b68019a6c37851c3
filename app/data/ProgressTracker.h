// ProgressTracker: turns the learner's score tables into progress figures per theme level, theme
// and item kind, assessment level and assessment, phoneme and sound-lesson phoneme, and the
// derived values the reports show (the learner's level, the skill to focus on, proficiency and
// time texts). One tracker lives for the whole run; its tables are replaced by every build, so a
// reader builds first. Figures are whole percentages 0..100; an average over nothing is 0.
#pragma once

#include <QList>
#include <QPair>
#include <QString>

#include <array>
#include <functional>

#include "data/QueryRows.h"
#include "data/Records.h"
#include "data/ReportValue.h"

namespace varnolt {

class ReportQueries;
class ThemeCatalogue;
class LanguageTexts;

// The display conversion of every figure: a value strictly between 0 and 1 becomes 1 (any
// progress shows as at least 1 %), anything else loses its fraction; negative values (the -1 of
// an empty average) become 0.
int pct(double value);

// Completion and the five average scores of one theme or assessment level.
struct LevelFigures {
    int level = 0;
    int completion = 0;
    int overall = 0, pron = 0, pitch = 0, timing = 0, loudness = 0;
};

// One item kind (1 sentences .. 5 listening) of a theme.
struct KindFigures {
    int itemCount = 0;
    int completion = 0;
    int averageOverall = 0;
};

struct ThemeFigures {
    static constexpr int kKindCount = 5;
    int themeId = -1;
    int unitId = 0;
    std::array<KindFigures, kKindCount> kinds{};
};

struct AssessmentFigures {
    int assessmentId = -1;
    QString name;
    int itemCount = 0;
    int completion = 0;
    int averageOverall = 0;
};

// What the tracker needs to know of a phoneme (from the program's phoneme table).
struct PhonemeFacts {
    int value = 0;
    QString name;
    QString pictureFile;
    QString kind;  // "Vowel" or "Consonant"
};

struct PhonemeFigures {
    int phonemeValue = 0;
    QString name;
    QString pictureFile;
    QString kind;
    int scoreCount = 0;
    int averageScore = 0;
};

struct LessonKindFigures {
    int lessonCount = 0;
    int completion = 0;
    int average = 0;
};

struct SoundLessonFigures {
    int phonemeValue = 0;
    LessonKindFigures minimalPairs;
    LessonKindFigures wordLessons;
};

// One of the weakest sounds: its value, picture and name.
struct WeakSound {
    int phonemeValue = 0;
    QString pictureFile;
    QString name;
    int average = 0;
};

struct WeakestSounds {
    QList<WeakSound> all, vowels, consonants;  // at most five each, weakest first
};

// Which placeholders a report template is filled with: the standard set, the level set of the
// units edition, or the user-level set of the edition that tracks the learner's own levels.
enum class ReportFiller { Standard, Levels, UserLevels };

class ProgressTracker {
  public:
    // The accent's phonemes in the phoneme table's order.
    using PhonemeSource = std::function<QList<PhonemeFacts>(int accentId)>;

    ProgressTracker(ReportQueries& reports, LanguageTexts& texts, PhonemeSource phonemes);
    ProgressTracker(const ProgressTracker&) = delete;
    ProgressTracker& operator=(const ProgressTracker&) = delete;

    // Theme levels 1..themeLevelCount, then userLevelCount more entries (the user-level
    // edition); assessment levels 1..themeLevelCount.
    void setLevelCounts(int themeLevelCount, int userLevelCount);
    int themeLevelCount() const { return m_themeLevelCount; }

    // ---- builds (each replaces its table) ----------------------------------------------------
    void buildThemeLevels(int userId, int male);
    void buildAssessmentLevels(int userId, int male);
    void buildThemeProgress(int userId, int accentId, int male);       // also the theme levels
    void buildAssessmentProgress(int userId, int accentId, int male);  // also assessment levels
    void buildPhonemeProgress(int userId, int accentId);
    void buildSoundLessonProgress(int userId, int accentId, int male);
    void buildWeakestPhonemes(int userId, int accentId);

    // ---- tables -----------------------------------------------------------------------------
    const QList<LevelFigures>& themeLevels() const { return m_themeLevels; }
    const QList<LevelFigures>& assessmentLevels() const { return m_assessmentLevels; }
    const QList<ThemeFigures>& themes() const { return m_themes; }
    const QList<AssessmentFigures>& assessments() const { return m_assessments; }
    const QList<PhonemeFigures>& phonemes() const { return m_phonemes; }
    const QList<SoundLessonFigures>& soundLessons() const { return m_soundLessons; }
    const WeakestSounds& weakest() const { return m_weakest; }

    // ---- queries ----------------------------------------------------------------------------
    // (averageScore, completion); (0, 0) for an unknown theme or one without items.
    QPair<int, int> themeScore(int themeId) const;
    // (averageScore, averageCompletion) over the catalogue's themes of the unit.
    QPair<int, int> unitScore(const ThemeCatalogue& catalogue, int unitId) const;
    // (average, completion) of one kind (index 0..4) of a theme; zeros when unknown.
    QPair<int, int> themeKindProgress(int themeId, int kindIndex) const;
    // (average, completion); zeros when unknown.
    QPair<int, int> assessmentProgress(int assessmentId) const;
    // Null when the phoneme has no entry.
    const SoundLessonFigures* soundLessonProgress(int phoneme) const;
    bool phonemeHasLessons(int phoneme) const;
    // value~index~name~picture~count~average% rows joined by "|" (all phonemes, or only those
    // with lessons).
    QString phonemeListText(bool all) const;

    // ---- derived values ---------------------------------------------------------------------
    int userLevel() const { return userLevelOf(m_themeLevels); }
    // 2 when level 3 is over 40 % done with an average over 60; else 0 when level 2 is 40 % or
    // less done or its average is 60 or less; else 1.
    static int userLevelOf(const QList<LevelFigures>& themeLevels);
    QString userLevelName() const;  // the stored name of level userLevel() + 1
    QString levelName(int level) const;  // the stored name of a level (1 Beginner ..)
    QString focusSkill() const;
    QString proficiencyText(int value) const;
    static QString timeText(qint64 seconds);
    // The mean completion of the first themeLevelCount theme levels.
    int overallCompletion() const;

    // ---- reports ----------------------------------------------------------------------------
    // The placeholders of the filler and their values from the last builds (theme and
    // assessment progress and the weakest phonemes). learner gives the name (and, for the
    // user-level filler, the dates and level use); dateText is the report's date.
    QList<ReportValue> reportValues(ReportFiller filler, const User& learner,
                                    const QString& dateText) const;

  private:
    const ThemeFigures* findTheme(int themeId) const;
    LevelFigures levelFigures(int level, int total, const QueryResult<ScoreAveragesRow>& averages) const;

    ReportQueries& m_reports;
    LanguageTexts& m_texts;
    PhonemeSource m_phonemeSource;
    int m_themeLevelCount = 3;
    int m_userLevelCount = 0;
    int m_lastAccent = -1;

    QList<LevelFigures> m_themeLevels;
    QList<LevelFigures> m_assessmentLevels;
    QList<ThemeFigures> m_themes;
    QList<AssessmentFigures> m_assessments;
    QList<PhonemeFigures> m_phonemes;
    QList<SoundLessonFigures> m_soundLessons;
    WeakestSounds m_weakest;
};

}  // namespace varnolt
