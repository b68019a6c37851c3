// The theme catalogue that drives theme appNavigation, the list of units of the units edition, and
// the accent-name cache. Non-visual: the screens turn the rows these classes pick into list rows
// (caption, scores) themselves.
#pragma once

#include <QList>
#include <QString>

#include <array>

#include "config/AppConfig.h"

namespace varnolt {

class ContentRepository;

// ---- units ------------------------------------------------------------------------------------

class CourseData {
  public:
    virtual ~CourseData() = default;
    int tag = 0;  // set to 0 on creation, read by nothing
};

class CourseUnit : public CourseData {
  public:
    int id = -1;
    int accentId = -1;
    int level = 0;
    QString name;
};

class CourseUnitList {
  public:
    // Clears the list and reads the units, ordered by level, then id. False when the read failed
    // (the list is then empty).
    bool reload(ContentRepository& content);
    void clear() { m_units.clear(); }

    // Null when unknown.
    const CourseUnit* findUnit(int unitId) const;
    // Empty when unknown.
    QString unitName(int unitId) const;
    // Null for an index outside 0..UnitCount()-1.
    const CourseUnit* unitAt(int index) const;
    int unitCount() const { return int(m_units.size()); }

    // The units of one level and accent, in list order.
    QList<const CourseUnit*> unitsOfLevel(int level, int accentId) const;

  private:
    QList<CourseUnit> m_units;
};

// ---- theme catalogue --------------------------------------------------------------------------

struct ThemeCatalogueEntry {
    int id = -1;
    int accentId = -1;
    int level = 0;
    int unitId = 0;  // 0 when the database has no unit column
    // Items of types 1 to 5 (index 0 to 4); filled only in units mode.
    std::array<qint16, 5> itemCounts{};
    QString name;
};

class ThemeCatalogue {
  public:
    // Empties the catalogue and reads every theme (and, in units mode, the item counts per
    // type), then orders it by level and, within a level, by name without letter case. False
    // when a read failed; the catalogue is then empty.
    bool rebuildCatalogue(ContentRepository& content);
    void clear() { m_entries.clear(); }

    int count() const { return int(m_entries.size()); }
    const ThemeCatalogueEntry& at(int index) const { return m_entries[index]; }
    const QList<ThemeCatalogueEntry>& entries() const { return m_entries; }

    // -1 when unknown.
    int indexOfTheme(int themeId) const;
    // Empty when unknown.
    QString themeName(int themeId) const;
    // 0 when unknown.
    int themeAccent(int themeId) const;
    // The theme directly after (before) the theme's entry when that entry belongs to the same
    // unit; else 0.
    int nextTheme(int unitId, int themeId) const;
    int previousTheme(int unitId, int themeId) const;
    // 0 when no entry has that id and unit; otherwise 3 when currentType is neither 0 nor 3,
    // else 1.
    int firstExerciseType(int unitId, int themeId, int currentType) const;
    // The entry with that id and unit has role-play items.
    bool hasRolePlay(int unitId, int themeId) const;

    // The entries the theme list of one level shows, in catalogue order. Standard edition: the
    // themes of the accent at that level. User-level edition: first the accent's themes of the
    // extra levels 4 to 8 that belong to the requested level at the learner's user level, then
    // those of the level itself. Units edition: none (the units are listed instead).
    QList<const ThemeCatalogueEntry*> themesForLevel(int level, int accentId, Edition edition,
                                                      int currentUserLevel) const;

    // Whether an entry of the extra levels 4 to 8 is shown with the requested level at the
    // learner's user level.
    static bool extraLevelShown(int entryLevel, int requestedLevel, int currentUserLevel);

  private:
    const ThemeCatalogueEntry* find(int unitId, int themeId) const;

    QList<ThemeCatalogueEntry> m_entries;
};

// ---- accent cache -----------------------------------------------------------------------------

// Accent names and their ids, asked of the database once per name. A name the database does not
// know is remembered with -1.
class AccentCache {
  public:
    // Exact, case-sensitive match. -1 for an unknown accent, and when the lookup failed (then
    // *failed, when given, is set and nothing is remembered).
    int accentIdOf(ContentRepository& content, const QString& name, bool* failed = nullptr);
    void clear() { m_pairs.clear(); }
    int count() const { return int(m_pairs.size()); }

  private:
    QList<QPair<int, QString>> m_pairs;
};

}  // namespace varnolt
