/*
 * Turns report query rows into progress tables, and reads them back as scores, placeholder values
 * and display texts. Each build method clears its own table and refills it from ReportQueries:
 * first the counts of items, lessons or phonemes, then the learner's averages matched to them by
 * key. The query methods, derived values and reportValues only read these tables, so a build must
 * run before them. setLevelCounts must come before the level builds, because it fixes how many
 * levels they loop over. buildThemeProgress and buildAssessmentProgress also rebuild their level
 * tables.
 */
#include "data/ProgressTracker.h"

#include <QStringList>

#include <algorithm>
#include <cmath>

#include "config/LanguageTexts.h"
#include "data/ReportQueries.h"
#include "data/ThemeCatalogue.h"

namespace varnolt {

// The negated comparison also catches NaN, because every comparison with NaN is false. For
// example, 0.4 gives 1, 57.9 gives 57, and -1 gives 0.
int pct(double value) {
    if (!(value > 0.0)) return 0;  // negative, zero and NaN
    if (value < 1.0) return 1;
    return int(std::trunc(value));
}

namespace {

// Percent of done out of total, 0 when there is nothing to do.
int completionOf(int done, int total) {
    // A zero total returns 0 instead of dividing by zero. For example, 3 done of 7 gives 42.857,
    // shown as 42; 1 done of 300 gives 0.33, which pct raises to 1.
    return total > 0 ? pct(double(done) / double(total) * 100.0) : 0;
}

// Turns negative scores into 0, so a figure never shows a negative value.
int nonNegative(int value) { return value < 0 ? 0 : value; }

}  // namespace

// The reports and texts objects are held by reference, so they must outlive the tracker.
ProgressTracker::ProgressTracker(ReportQueries& reports, LanguageTexts& texts,
                                 PhonemeSource phonemes)
    : m_reports(reports), m_texts(texts), m_phonemeSource(std::move(phonemes)) {}

// The counts take effect only at the next build, because the build loops read them.
void ProgressTracker::setLevelCounts(int themeLevelCount, int userLevelCount) {
    m_themeLevelCount = themeLevelCount;
    m_userLevelCount = userLevelCount;
}

// Only the first row is used. An empty result, which is also what a failed query gives, leaves
// every figure 0 except the level. Completion is the row's count of done items out of total.
LevelFigures ProgressTracker::levelFigures(int level, int total,
                                           const QueryResult<ScoreAveragesRow>& averages) const {
    LevelFigures f;
    f.level = level;
    if (averages.rows.isEmpty()) return f;
    const ScoreAveragesRow& row = averages.rows.first();
    f.completion = completionOf(row.count, total);
    f.overall = nonNegative(row.overall);
    f.pron = nonNegative(row.pron);
    f.pitch = nonNegative(row.pitch);
    f.timing = nonNegative(row.timing);
    f.loudness = nonNegative(row.loudness);
    return f;
}

// Entries run over the theme levels and then the user levels, so the entry at index i is level i +
// 1.
void ProgressTracker::buildThemeLevels(int userId, int male) {
    m_themeLevels.clear();
    for (int level = 1; level <= m_themeLevelCount + m_userLevelCount; ++level)
        m_themeLevels.append(levelFigures(level, m_reports.countLevelItems(level, male),
                                          m_reports.userLevelAverages(userId, level)));
}

// Assessment levels stop at the theme level count; user levels get no assessment entries.
void ProgressTracker::buildAssessmentLevels(int userId, int male) {
    m_assessmentLevels.clear();
    for (int level = 1; level <= m_themeLevelCount; ++level)
        m_assessmentLevels.append(
            levelFigures(level, m_reports.countLevelAssessmentItems(male, level),
                         m_reports.userAssessmentLevelAverages(userId, level)));
}

// A new theme entry starts whenever the key differs from the previous row's key. Rows of one theme
// must therefore come adjacent, or that theme gets two entries and findTheme sees only the first.
void ProgressTracker::buildThemeProgress(int userId, int accentId, int male) {
    buildThemeLevels(userId, male);
    m_themes.clear();
    for (const CountRow& row : m_reports.countThemeItemsByTheme(accentId, male).rows) {
        if (m_themes.isEmpty() || m_themes.last().themeId != row.key) {
            ThemeFigures theme;
            theme.themeId = row.key;
            m_themes.append(theme);
        }
        // An item type t from 1 to 5 fills kinds[t - 1]; rows with any other type are ignored.
        if (row.type >= 1 && row.type <= ThemeFigures::kKindCount)
            m_themes.last().kinds[row.type - 1].itemCount = row.count;
    }
    // Averages for a theme that is not in the count list find no entry and are dropped.
    for (const AverageRow& row : m_reports.userThemeAverages(userId).rows) {
        if (row.type < 1 || row.type > ThemeFigures::kKindCount) continue;
        for (ThemeFigures& theme : m_themes) {
            if (theme.themeId != row.key) continue;
            KindFigures& kind = theme.kinds[row.type - 1];
            // A kind with no items keeps completion 0, even when it has an average. Role-plays are
            // the exception. themeScore leaves zero-completion kinds out of its average.
            kind.averageOverall = nonNegative(row.average);
            // A role-play is done once any of its lines has been said.
            if (row.type == 3)
                kind.completion = 100;
            else if (kind.itemCount > 0)
                kind.completion = completionOf(row.count, kind.itemCount);
            // Only the first entry with a matching theme id is updated.
            break;
        }
    }
}

// The assessment level table is rebuilt first, then the per-assessment list.
void ProgressTracker::buildAssessmentProgress(int userId, int accentId, int male) {
    buildAssessmentLevels(userId, male);
    m_assessments.clear();
    for (const NamedCountRow& row : m_reports.countAssessmentsByAccent(accentId, male).rows) {
        // Rows with id -1 are skipped and get no entry.
        if (row.id == -1) continue;
        AssessmentFigures a;
        a.assessmentId = row.id;
        a.name = row.name;
        a.itemCount = row.count;
        m_assessments.append(a);
    }
    for (const AverageRow& row : m_reports.userAssessmentAverages(userId).rows) {
        for (AssessmentFigures& a : m_assessments) {
            if (a.assessmentId != row.key) continue;
            a.averageOverall = nonNegative(row.average);
            // An assessment with no items gets completion 0 through completionOf.
            a.completion = completionOf(row.count, a.itemCount);
            break;
        }
    }
}

// The accent is recorded and the table is refilled from the phoneme source. Without a source the
// table stays empty, and no average can match.
void ProgressTracker::buildPhonemeProgress(int userId, int accentId) {
    m_phonemes.clear();
    m_lastAccent = accentId;
    if (m_phonemeSource) {
        for (const PhonemeFacts& p : m_phonemeSource(accentId))
            m_phonemes.append(PhonemeFigures{p.value, p.name, p.pictureFile, p.kind, 0, 0});
    }
    // There is no break here, so every entry with the same phoneme value receives the row's count
    // and average.
    for (const AverageRow& row : m_reports.userPhonemeAverages(userId).rows) {
        for (PhonemeFigures& p : m_phonemes) {
            if (p.phonemeValue != row.key) continue;
            p.scoreCount = row.count;
            p.averageScore = nonNegative(row.average);
        }
    }
}

// As with themes, rows of one phoneme must come adjacent to share one entry.
void ProgressTracker::buildSoundLessonProgress(int userId, int accentId, int male) {
    m_soundLessons.clear();
    for (const CountRow& row : m_reports.countLessonsByPhoneme(accentId, male).rows) {
        if (m_soundLessons.isEmpty() || m_soundLessons.last().phonemeValue != row.key) {
            SoundLessonFigures entry;
            entry.phonemeValue = row.key;
            m_soundLessons.append(entry);
        }
        // Lesson type 1 counts as minimal pairs and every other type as word lessons. The += adds
        // up several rows of the same phoneme and kind.
        SoundLessonFigures& entry = m_soundLessons.last();
        (row.type == 1 ? entry.minimalPairs : entry.wordLessons).lessonCount += row.count;
    }
    for (const AverageRow& row : m_reports.userLessonAverages(userId).rows) {
        for (SoundLessonFigures& entry : m_soundLessons) {
            if (entry.phonemeValue != row.key) continue;
            // The same type mapping as in the count loop, so averages land in the kind that holds
            // the counts.
            LessonKindFigures& kind = row.type == 1 ? entry.minimalPairs : entry.wordLessons;
            kind.average = nonNegative(row.average);
            // A kind with no lessons keeps completion 0.
            if (kind.lessonCount > 0) kind.completion = completionOf(row.count, kind.lessonCount);
            break;
        }
    }
}

// The phoneme facts are fetched once and shared by the three lists. Each list keeps at most five
// sounds, in the order the rows arrive. A sound with no matching fact keeps an empty name and
// picture.
void ProgressTracker::buildWeakestPhonemes(int userId, int accentId) {
    m_weakest = WeakestSounds{};
    QList<PhonemeFacts> facts;
    if (m_phonemeSource) facts = m_phonemeSource(accentId);
    const auto fill = [&facts](const QueryResult<WeakPhonemeRow>& rows, QList<WeakSound>& out) {
        for (const WeakPhonemeRow& row : rows.rows) {
            if (out.size() >= 5) break;
            WeakSound sound;
            sound.phonemeValue = row.phonemeValue;
            sound.average = nonNegative(row.average);
            for (const PhonemeFacts& f : facts) {
                if (f.value != row.phonemeValue) continue;
                sound.pictureFile = f.pictureFile;
                sound.name = f.name;
                break;
            }
            out.append(sound);
        }
    };
    fill(m_reports.weakestPhonemes(accentId, userId), m_weakest.all);
    fill(m_reports.weakestVowels(accentId, userId), m_weakest.vowels);
    fill(m_reports.weakestConsonants(accentId, userId), m_weakest.consonants);
}

// ---- queries ------------------------------------------------------------------------------------

const ThemeFigures* ProgressTracker::findTheme(int themeId) const {
    for (const ThemeFigures& theme : m_themes)
        if (theme.themeId == themeId) return &theme;
    return nullptr;
}

// Completion is weighted by item count. For example, kinds with 10 items at 50 % and 30 items at
// 100 % give (5 + 30) / 40 = 87.5, shown as 87. The average is a plain mean over the kinds with
// completion above 0; averages of 70 and 90 give 80.
QPair<int, int> ProgressTracker::themeScore(int themeId) const {
    const ThemeFigures* theme = findTheme(themeId);
    if (!theme) return {0, 0};
    double completed = 0.0, scoreSum = 0.0;
    int items = 0, scored = 0;
    for (const KindFigures& kind : theme->kinds) {
        completed += kind.completion / 100.0 * kind.itemCount;
        items += kind.itemCount;
        // Only the kinds that count as scored add to the sum: a kind with scores but no items
        // of this voice (or a role-play that counts as done) would otherwise lift the average
        // over 100.
        if (kind.completion > 0) {
            scoreSum += kind.averageOverall;
            ++scored;
        }
    }
    // A theme with no items of any kind returns zeros, even when it has averages.
    if (items == 0) return {0, 0};
    const int completion = pct(completed / items * 100.0);
    const int average = scored > 0 ? pct(scoreSum / scored) : 0;
    return {average, completion};
}

// Every theme of the unit counts toward the divisor, including themes with no figures, which score
// (0, 0). For example, (80, 50) and (0, 0) give (40, 25).
QPair<int, int> ProgressTracker::unitScore(const ThemeCatalogue& catalogue, int unitId) const {
    double scoreSum = 0.0, completionSum = 0.0;
    int themes = 0;
    for (const ThemeCatalogueEntry& entry : catalogue.entries()) {
        if (entry.unitId != unitId) continue;
        const QPair<int, int> score = themeScore(entry.id);
        scoreSum += score.first;
        completionSum += score.second;
        ++themes;
    }
    if (themes == 0) return {0, 0};
    return {pct(scoreSum / themes), pct(completionSum / themes)};
}

// kindIndex is zero-based, so it equals the item type minus 1.
QPair<int, int> ProgressTracker::themeKindProgress(int themeId, int kindIndex) const {
    const ThemeFigures* theme = findTheme(themeId);
    if (!theme || kindIndex < 0 || kindIndex >= ThemeFigures::kKindCount) return {0, 0};
    return {theme->kinds[kindIndex].averageOverall, theme->kinds[kindIndex].completion};
}

QPair<int, int> ProgressTracker::assessmentProgress(int assessmentId) const {
    for (const AssessmentFigures& a : m_assessments)
        if (a.assessmentId == assessmentId) return {a.averageOverall, a.completion};
    return {0, 0};
}

const SoundLessonFigures* ProgressTracker::soundLessonProgress(int phoneme) const {
    for (const SoundLessonFigures& entry : m_soundLessons)
        if (entry.phonemeValue == phoneme) return &entry;
    return nullptr;
}

bool ProgressTracker::phonemeHasLessons(int phoneme) const {
    const SoundLessonFigures* entry = soundLessonProgress(phoneme);
    return entry && (entry->minimalPairs.lessonCount > 0 || entry->wordLessons.lessonCount > 0);
}

// The second field is the entry's position in the phoneme table. It is kept when rows are filtered
// out, so it can skip numbers. An example row is "12~3~name~pic.png~4~75%".
QString ProgressTracker::phonemeListText(bool all) const {
    QStringList rows;
    for (int i = 0; i < m_phonemes.size(); ++i) {
        const PhonemeFigures& p = m_phonemes[i];
        if (!all && !phonemeHasLessons(p.phonemeValue)) continue;
        rows.append(QStringList{QString::number(p.phonemeValue), QString::number(i), p.name,
                                p.pictureFile, QString::number(p.scoreCount),
                                QString::number(p.averageScore) + QLatin1Char('%')}
                        .join(QLatin1Char('~')));
    }
    return rows.join(QLatin1Char('|'));
}

// ---- derived values -------------------------------------------------------------------------------

int ProgressTracker::userLevelOf(const QList<LevelFigures>& themeLevels) {
    // level() takes a 1-based level number and returns zero figures when the entry is missing, so
    // a missing level never passes the thresholds. For example, level 3 at 45 % with overall 61
    // gives 2. Otherwise, level 2 at 40 % gives 0.
    const auto level = [&themeLevels](int number) {
        return number <= themeLevels.size() ? themeLevels[number - 1] : LevelFigures{};
    };
    const LevelFigures third = level(3), second = level(2);
    if (third.completion > 40 && third.overall > 60) return 2;
    if (second.completion <= 40 || second.overall <= 60) return 0;
    return 1;
}

// userLevel is 0, 1 or 2, so the name asked for is that of level 1, 2 or 3.
QString ProgressTracker::userLevelName() const { return m_reports.levelName(userLevel() + 1); }

QString ProgressTracker::levelName(int level) const { return m_reports.levelName(level); }

// Reads the assessment level at index userLevel(), that is, level userLevel() + 1. Missing figures
// are all 0, which gives Pronunciation. For example, pron 70, pitch 55, timing 55 and loudness 60
// give Pitch.
QString ProgressTracker::focusSkill() const {
    const int index = userLevel();
    const LevelFigures f =
        index < m_assessmentLevels.size() ? m_assessmentLevels[index] : LevelFigures{};
    QString skill = m_texts.text(QStringLiteral("PRON"), QStringLiteral("Pronunciation"));
    int lowest = f.pron;
    // Ties keep the earlier skill.
    if (f.pitch < lowest) {
        skill = m_texts.text(QStringLiteral("PITCH"), QStringLiteral("Pitch"));
        lowest = f.pitch;
    }
    if (f.timing < lowest) {
        skill = m_texts.text(QStringLiteral("TIMING"), QStringLiteral("Timing"));
        lowest = f.timing;
    }
    if (f.loudness < lowest)
        skill = m_texts.text(QStringLiteral("LOUDNESS"), QStringLiteral("Loudness"));
    return skill;
}

// Below 30 is limited, 30 to 74 is average, and 75 or more is good.
QString ProgressTracker::proficiencyText(int value) const {
    if (value < 30) return m_texts.text(QStringLiteral("PROGRESS_LIMITED"), QStringLiteral("limited"));
    if (value < 75) return m_texts.text(QStringLiteral("PROGRESS_AVERAGE"), QStringLiteral("average"));
    return m_texts.text(QStringLiteral("PROGRESS_GOOD"), QStringLiteral("good"));
}

// Leftover seconds are dropped. For example, 3725 gives "1 hour 2 minutes", 7200 gives "2 hours",
// and anything under 60 gives an empty text.
QString ProgressTracker::timeText(qint64 seconds) {
    if (seconds < 0) seconds = 0;
    const qint64 hours = seconds / 3600, minutes = (seconds % 3600) / 60;
    QString out;
    if (hours > 0) out = QString::number(hours) + (hours == 1 ? QStringLiteral(" hour") : QStringLiteral(" hours"));
    if (minutes > 0) {
        if (!out.isEmpty()) out += QLatin1Char(' ');
        out += QString::number(minutes) +
               (minutes == 1 ? QStringLiteral(" minute") : QStringLiteral(" minutes"));
    }
    return out;
}

// Only the first themeLevelCount entries count, not the user-level entries. The mean is truncated
// to a whole number.
int ProgressTracker::overallCompletion() const {
    const int count = std::min<int>(m_themeLevelCount, int(m_themeLevels.size()));
    if (count <= 0) return 0;
    double sum = 0.0;
    for (int i = 0; i < count; ++i) sum += m_themeLevels[i].completion;
    return int(sum / count);
}

}  // namespace varnolt

// ---- report values --------------------------------------------------------------------------------

namespace varnolt {

namespace {

// Appends six values: completion, then the five averages, each keyed by prefix plus a suffix.
void addLevel(QList<ReportValue>& out, const QString& prefix, const LevelFigures& f,
              const QString& completionSuffix = QStringLiteral("COMP")) {
    out.append(percentValue(prefix + completionSuffix, f.completion));
    out.append(percentValue(prefix + QStringLiteral("OVERALL"), f.overall));
    out.append(percentValue(prefix + QStringLiteral("PRON"), f.pron));
    out.append(percentValue(prefix + QStringLiteral("PITCH"), f.pitch));
    out.append(percentValue(prefix + QStringLiteral("TIMING"), f.timing));
    out.append(percentValue(prefix + QStringLiteral("LOUDNESS"), f.loudness));
}

// Always writes five slots per list. Slots beyond the list's size get empty picture and name
// texts. For example, i = 0 with tag "V" gives the prefix "**PHNM1V_".
void addWeak(QList<ReportValue>& out, const QList<WeakSound>& sounds, const QString& tag) {
    for (int i = 0; i < 5; ++i) {
        const QString prefix = QStringLiteral("**PHNM%1%2_").arg(i + 1).arg(tag);
        const WeakSound sound = i < sounds.size() ? sounds[i] : WeakSound{};
        out.append(textValue(prefix + QStringLiteral("IMAGE"), sound.pictureFile));
        out.append(textValue(prefix + QStringLiteral("NAME"), sound.name));
    }
}

}  // namespace

// Reads only the built tables. Missing theme or assessment entries give zero figures through the
// two lambdas.
QList<ReportValue> ProgressTracker::reportValues(ReportFiller filler, const User& learner,
                                                 const QString& dateText) const {
    QList<ReportValue> out;
    const auto theme = [this](int index) {
        return index < m_themeLevels.size() ? m_themeLevels[index] : LevelFigures{};
    };
    const auto assessment = [this](int index) {
        return index < m_assessmentLevels.size() ? m_assessmentLevels[index] : LevelFigures{};
    };
    const auto proficiencies = [&](const QStringList& keys, const LevelFigures& f) {
        const int values[] = {f.overall, f.pron, f.pitch, f.timing, f.loudness};
        for (int i = 0; i < 5; ++i) out.append(textValue(keys[i], proficiencyText(values[i])));
    };
    const QStringList bands = {QStringLiteral("BEG"), QStringLiteral("INT"), QStringLiteral("ADV")};

    out.append(textValue(QStringLiteral("**NAME"), learner.name));
    out.append(textValue(QStringLiteral("**DATE"), dateText));

    // The sum runs over every entry of m_themeLevels, user-level entries included, but divides by
    // the theme level count, or by 1 when that count is 0.
    if (filler == ReportFiller::UserLevels) {
        double sum = 0.0;
        for (const LevelFigures& f : m_themeLevels) sum += f.completion;
        const int count = m_themeLevelCount > 0 ? m_themeLevelCount : 1;
        out.append(percentValue(QStringLiteral("**PERCENTAGE_COMPLETED"), int(sum / count)));
        out.append(textValue(QStringLiteral("**LASTLOGINDATE"),
                             learner.lastLogin.isValid()
                                 ? learner.lastLogin.toString(QStringLiteral("yyyy-MM-dd hh:mm"))
                                 : QStringLiteral("ERROR LastLoginDate")));
        out.append(textValue(QStringLiteral("**STARTDATE"),
                             learner.startDate.isValid()
                                 ? learner.startDate.toString(QStringLiteral("yyyy-MM-dd hh:mm"))
                                 : QStringLiteral("ERROR StartDate")));
        // learner.levels has exactly five entries, for levels 1 to 5.
        for (int i = 0; i < 5; ++i) {
            out.append(textValue(QStringLiteral("**L%1_LOGIN_COUNT").arg(i + 1),
                                 QString::number(nonNegative(learner.levels[i].count))));
            out.append(textValue(QStringLiteral("**L%1_LOGIN_TIME").arg(i + 1),
                                 timeText(learner.levels[i].time)));
        }
        // BEG, INT and ADV take the theme level entries 0, 1 and 2.
        for (int i = 0; i < 3; ++i)
            addLevel(out, QStringLiteral("**THEME_%1_").arg(bands[i]), theme(i));
        // learner.level also indexes the proficiency figures below; a value past the table gives
        // zero figures.
        out.append(textValue(QStringLiteral("**USER_LEVEL"),
                             QStringLiteral("Level ") + QString::number(learner.level)));
        proficiencies({QStringLiteral("**THEME_OVERALL_PROF"), QStringLiteral("**THEME_PRON_PROF"),
                       QStringLiteral("**THEME_PITCH_PROF"), QStringLiteral("**THEME_TIMING_PROF"),
                       QStringLiteral("**THEME_LOUDNESS_PROF")},
                      theme(learner.level));
        addWeak(out, m_weakest.all, QString());
        addWeak(out, m_weakest.vowels, QStringLiteral("V"));
        addWeak(out, m_weakest.consonants, QStringLiteral("C"));
        // LC1 to LC5 take the entries 3 to 7, that is, levels 4 to 8.
        for (int i = 0; i < 5; ++i)
            addLevel(out, QStringLiteral("**LC%1_").arg(i + 1), theme(3 + i));
        return out;
    }

    // The other fillers use overallCompletion, which averages the theme levels only.
    out.append(percentValue(QStringLiteral("**PERCENTAGE_COMPLETED"), overallCompletion()));
    const int level = userLevel();
    if (filler == ReportFiller::Levels) {
        // L1 to L4 take the theme level entries 0 to 3.
        for (int i = 0; i < 4; ++i) addLevel(out, QStringLiteral("**L%1_").arg(i + 1), theme(i));
        out.append(textValue(QStringLiteral("**USER_LEVEL"), userLevelName()));
        proficiencies({QStringLiteral("**OVERALL_PROF"), QStringLiteral("**LEVEL_PRON_PROF"),
                       QStringLiteral("**LEVEL_PITCH_PROF"), QStringLiteral("**LEVEL_TIMING_PROF"),
                       QStringLiteral("**LEVEL_LOUDNESS_PROF")},
                      theme(level));
        addWeak(out, m_weakest.all, QString());
        addWeak(out, m_weakest.vowels, QStringLiteral("V"));
        addWeak(out, m_weakest.consonants, QStringLiteral("C"));
        for (int i = 0; i < 4; ++i)
            addLevel(out, QStringLiteral("**L%1_ASS_").arg(i + 1), assessment(i));
        out.append(textValue(QStringLiteral("**ASS_FOCUS"), focusSkill()));
        return out;
    }

    // The standard filler uses the three bands for both theme and assessment levels.
    for (int i = 0; i < 3; ++i) addLevel(out, QStringLiteral("**THEME_%1_").arg(bands[i]), theme(i));
    out.append(textValue(QStringLiteral("**USER_LEVEL"), userLevelName()));
    proficiencies({QStringLiteral("**THEME_OVERALL_PROF"), QStringLiteral("**THEME_PRON_PROF"),
                   QStringLiteral("**THEME_PITCH_PROF"), QStringLiteral("**THEME_TIMING_PROF"),
                   QStringLiteral("**THEME_LOUDNESS_PROF")},
                  theme(level));
    addWeak(out, m_weakest.all, QString());
    addWeak(out, m_weakest.vowels, QStringLiteral("V"));
    addWeak(out, m_weakest.consonants, QStringLiteral("C"));
    for (int i = 0; i < 3; ++i)
        addLevel(out, QStringLiteral("**ASS_%1_").arg(bands[i]), assessment(i));
    out.append(textValue(QStringLiteral("**ASS_FOCUS"), focusSkill()));
    return out;
}

}  // namespace varnolt
