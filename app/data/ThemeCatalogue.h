// The theme catalogue that drives theme navigation: every theme in list order, and the themes a
// level, unit or learner sees. Non-visual: the screens turn the entries it picks into list rows
// (caption, scores) themselves. The units of the units edition are in CourseUnitList.h, the
// accent-name cache in AccentCache.h.
#pragma once

#include <QList>
#include <QString>

#include <array>

#include "config/AppConfig.h"

namespace varnolt {

class ContentRepository;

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

}  // namespace varnolt
