/*
 * rebuildCatalogue loads every theme from the content repository into one in-memory list, adds
 * per-type item counts in units mode and sorts the list. Every lookup afterwards scans that list
 * linearly by id, and next and previous rely on its sorted order. themesForLevel hands out
 * pointers into the list, which hold only until the next rebuild or clear.
 */
#include "data/ThemeCatalogue.h"

#include "data/ContentRepository.h"

namespace varnolt {

bool ThemeCatalogue::rebuildCatalogue(ContentRepository& content) {
    m_entries.clear();
    const QueryResult<CatalogueThemeRow> rows = content.listThemesForCatalogue();
    if (!rows.ok) return false;
    for (const CatalogueThemeRow& row : rows.rows) {
        if (row.id < 0) continue;
        ThemeCatalogueEntry entry;
        entry.id = row.id;
        entry.accentId = row.accentId;
        entry.level = row.level;
        entry.name = row.name;
        // A negative unit id is stored as 0, the same as a database without units.
        entry.unitId = row.unitId < 0 ? 0 : row.unitId;
        m_entries.append(entry);
    }

    Database& db = content.database();
    if (db.features().unitsMode) {
        const SqlRows counts = db.query(
            QStringLiteral("SELECT THI_THM_ID, THI_TIT_TYPE, COUNT(THI_TIT_TYPE) FROM THEME_ITEMS "
                           "GROUP BY THI_THM_ID, THI_TIT_TYPE"));
        // A failed count clears the themes already loaded, so the catalogue is never half built.
        if (!counts.ok) {
            m_entries.clear();
            return false;
        }
        for (int i = 0; i < counts.count(); ++i) {
            const int index = indexOfTheme(counts.integer(i, 0));
            if (index < 0) continue;
            const int type = counts.integer(i, 1);
            // Type t goes to index t - 1 and other types are ignored; type 3 is index 2, the one
            // hasRolePlay reads.
            if (type < 1 || type > 5) continue;
            // The counts are 16-bit; a theme never comes near that, but clamp rather than wrap.
            m_entries[index].itemCounts[type - 1] = qint16(qMin(counts.integer(i, 2, 0), 32767));
        }
    }

    // Levels ascending, then names ascending without letter case. This exchange sort is kept on
    // purpose: it decides the order of themes whose names differ only in letter case, which the
    // learner sees.
    for (qsizetype i = 0; i < m_entries.size(); ++i)
        for (qsizetype j = i + 1; j < m_entries.size(); ++j) {
            const ThemeCatalogueEntry& a = m_entries[i];
            const ThemeCatalogueEntry& b = m_entries[j];
            // Swaps whenever the later entry belongs first; for example, level 1 "b" at i and
            // level 1 "A" at j swap, since "b" sorts after "A" ignoring case.
            if (b.level < a.level ||
                (b.level == a.level && a.name.compare(b.name, Qt::CaseInsensitive) > 0))
                m_entries.swapItemsAt(i, j);
        }
    return true;
}

int ThemeCatalogue::indexOfTheme(int themeId) const {
    for (qsizetype i = 0; i < m_entries.size(); ++i)
        if (m_entries[i].id == themeId) return int(i);
    return -1;
}

QString ThemeCatalogue::themeName(int themeId) const {
    const int index = indexOfTheme(themeId);
    return index < 0 ? QString() : m_entries[index].name;
}

int ThemeCatalogue::themeAccent(int themeId) const {
    const int index = indexOfTheme(themeId);
    return index < 0 ? 0 : m_entries[index].accentId;
}

int ThemeCatalogue::nextTheme(int unitId, int themeId) const {
    const int index = indexOfTheme(themeId);
    if (index < 0 || index + 1 >= m_entries.size()) return 0;
    const ThemeCatalogueEntry& next = m_entries[index + 1];
    // Crossing a unit boundary gives 0: with units 1, 1, 2, the second entry has no next theme.
    return next.unitId == unitId ? next.id : 0;
}

int ThemeCatalogue::previousTheme(int unitId, int themeId) const {
    const int index = indexOfTheme(themeId);
    // index <= 0 covers both an unknown theme and the first entry.
    if (index <= 0) return 0;
    const ThemeCatalogueEntry& previous = m_entries[index - 1];
    return previous.unitId == unitId ? previous.id : 0;
}

// Returns the first entry matching both id and unit; when every unit is 0, any theme id matches
// with unit 0.
const ThemeCatalogueEntry* ThemeCatalogue::find(int unitId, int themeId) const {
    for (const ThemeCatalogueEntry& entry : m_entries)
        if (entry.id == themeId && entry.unitId == unitId) return &entry;
    return nullptr;
}

int ThemeCatalogue::firstExerciseType(int unitId, int themeId, int currentType) const {
    if (!find(unitId, themeId)) return 0;
    return currentType != 0 && currentType != 3 ? 3 : 1;
}

bool ThemeCatalogue::hasRolePlay(int unitId, int themeId) const {
    const ThemeCatalogueEntry* entry = find(unitId, themeId);
    return entry && entry->itemCounts[2] > 0;
}

bool ThemeCatalogue::extraLevelShown(int entryLevel, int requestedLevel, int currentUserLevel) {
    struct Rule {
        int entryLevel, requestedLevel, userLevel;
    };
    // Each extra level belongs to one requested level and one user level, so extraLevelShown(6, 2,
    // 3) is true and (6, 2, 2) false; levels outside 4 to 8 are never shown.
    static constexpr Rule kRules[] = {{4, 1, 1}, {5, 2, 2}, {6, 2, 3}, {7, 3, 4}, {8, 3, 5}};
    for (const Rule& rule : kRules)
        if (rule.entryLevel == entryLevel)
            return rule.requestedLevel == requestedLevel && rule.userLevel == currentUserLevel;
    return false;
}

QList<const ThemeCatalogueEntry*> ThemeCatalogue::themesForLevel(int level, int accentId,
                                                                   Edition edition,
                                                                   int currentUserLevel) const {
    QList<const ThemeCatalogueEntry*> out;
    if (edition == Edition::PellucanIndia) return out;
    if (edition == Edition::PellucanChina)
        for (const ThemeCatalogueEntry& entry : m_entries)
            if (entry.accentId == accentId && extraLevelShown(entry.level, level, currentUserLevel))
                out.append(&entry);
    for (const ThemeCatalogueEntry& entry : m_entries)
        if (entry.accentId == accentId && entry.level == level) out.append(&entry);
    return out;
}

}  // namespace varnolt
