#include "data/ThemeCatalogue.h"

#include "data/DatabaseOperations.h"

// ---- units ------------------------------------------------------------------------------------

bool TVarnoltUnits::Reload(TDatabaseOperations& operations) {
    units.clear();
    const TRows<TUnitRow> rows = operations.ListUnits();
    if (!rows.Ok) return false;
    units.reserve(rows.Count());
    for (const TUnitRow& row : rows.Rows) {
        TVarnoltUnit unit;
        unit.Id = row.Id;
        unit.AccentId = row.AccentId;
        unit.Level = row.Level;
        unit.Name = row.Name;
        units.append(unit);
    }
    return true;
}

const TVarnoltUnit* TVarnoltUnits::FindUnit(int unitId) const {
    for (const TVarnoltUnit& unit : units)
        if (unit.Id == unitId) return &unit;
    return nullptr;
}

QString TVarnoltUnits::UnitName(int unitId) const {
    const TVarnoltUnit* unit = FindUnit(unitId);
    return unit ? unit->Name : QString();
}

const TVarnoltUnit* TVarnoltUnits::UnitAt(int index) const {
    return index >= 0 && index < units.size() ? &units[index] : nullptr;
}

QList<const TVarnoltUnit*> TVarnoltUnits::UnitsOfLevel(int level, int accentId) const {
    QList<const TVarnoltUnit*> out;
    for (const TVarnoltUnit& unit : units)
        if (unit.Level == level && unit.AccentId == accentId) out.append(&unit);
    return out;
}

// ---- theme catalogue --------------------------------------------------------------------------

bool TThemeCatalogue::RebuildCatalogue(TDatabaseOperations& operations) {
    entries.clear();
    const TRows<TCatalogueThemeRow> rows = operations.ListThemesForCatalogue();
    if (!rows.Ok) return false;
    for (const TCatalogueThemeRow& row : rows.Rows) {
        if (row.Id < 0) continue;
        TThemeCatalogueEntry entry;
        entry.Id = row.Id;
        entry.AccentId = row.AccentId;
        entry.Level = row.Level;
        entry.Name = row.Name;
        entry.UnitId = row.UnitId < 0 ? 0 : row.UnitId;
        entries.append(entry);
    }

    TdtmDatabase& db = operations.Database();
    if (db.UnitsMode) {
        const TSqlRows counts = db.Query(
            QStringLiteral("SELECT THI_THM_ID, THI_TIT_TYPE, COUNT(THI_TIT_TYPE) FROM THEME_ITEMS "
                           "GROUP BY THI_THM_ID, THI_TIT_TYPE"));
        if (!counts.Ok) {
            entries.clear();
            return false;
        }
        for (int i = 0; i < counts.Count(); ++i) {
            const int index = IndexOfTheme(counts.Int(i, 0));
            if (index < 0) continue;
            const int type = counts.Int(i, 1);
            if (type < 1 || type > 5) continue;
            // The counts are 16-bit; a theme never comes near that, but clamp rather than wrap.
            entries[index].ItemCounts[type - 1] = qint16(qMin(counts.Int(i, 2, 0), 32767));
        }
    }

    // Levels ascending, then names ascending without letter case. This exchange sort is kept on
    // purpose: it decides the order of themes whose names differ only in letter case, which the
    // learner sees.
    for (qsizetype i = 0; i < entries.size(); ++i)
        for (qsizetype j = i + 1; j < entries.size(); ++j) {
            const TThemeCatalogueEntry& a = entries[i];
            const TThemeCatalogueEntry& b = entries[j];
            if (b.Level < a.Level ||
                (b.Level == a.Level && a.Name.compare(b.Name, Qt::CaseInsensitive) > 0))
                entries.swapItemsAt(i, j);
        }
    return true;
}

int TThemeCatalogue::IndexOfTheme(int themeId) const {
    for (qsizetype i = 0; i < entries.size(); ++i)
        if (entries[i].Id == themeId) return int(i);
    return -1;
}

QString TThemeCatalogue::ThemeName(int themeId) const {
    const int index = IndexOfTheme(themeId);
    return index < 0 ? QString() : entries[index].Name;
}

int TThemeCatalogue::ThemeAccent(int themeId) const {
    const int index = IndexOfTheme(themeId);
    return index < 0 ? 0 : entries[index].AccentId;
}

int TThemeCatalogue::NextTheme(int unitId, int themeId) const {
    const int index = IndexOfTheme(themeId);
    if (index < 0 || index + 1 >= entries.size()) return 0;
    const TThemeCatalogueEntry& next = entries[index + 1];
    return next.UnitId == unitId ? next.Id : 0;
}

int TThemeCatalogue::PreviousTheme(int unitId, int themeId) const {
    const int index = IndexOfTheme(themeId);
    if (index <= 0) return 0;
    const TThemeCatalogueEntry& previous = entries[index - 1];
    return previous.UnitId == unitId ? previous.Id : 0;
}

const TThemeCatalogueEntry* TThemeCatalogue::find(int unitId, int themeId) const {
    for (const TThemeCatalogueEntry& entry : entries)
        if (entry.Id == themeId && entry.UnitId == unitId) return &entry;
    return nullptr;
}

int TThemeCatalogue::FirstExerciseType(int unitId, int themeId, int currentType) const {
    if (!find(unitId, themeId)) return 0;
    return currentType != 0 && currentType != 3 ? 3 : 1;
}

bool TThemeCatalogue::HasRolePlay(int unitId, int themeId) const {
    const TThemeCatalogueEntry* entry = find(unitId, themeId);
    return entry && entry->ItemCounts[2] > 0;
}

bool TThemeCatalogue::ExtraLevelShown(int entryLevel, int requestedLevel, int currentUserLevel) {
    struct TRule {
        int EntryLevel, RequestedLevel, UserLevel;
    };
    static constexpr TRule kRules[] = {{4, 1, 1}, {5, 2, 2}, {6, 2, 3}, {7, 3, 4}, {8, 3, 5}};
    for (const TRule& rule : kRules)
        if (rule.EntryLevel == entryLevel)
            return rule.RequestedLevel == requestedLevel && rule.UserLevel == currentUserLevel;
    return false;
}

QList<const TThemeCatalogueEntry*> TThemeCatalogue::ThemesForLevel(int level, int accentId,
                                                                   TEdition edition,
                                                                   int currentUserLevel) const {
    QList<const TThemeCatalogueEntry*> out;
    if (edition == TEdition::PellucanIndia) return out;
    if (edition == TEdition::PellucanChina)
        for (const TThemeCatalogueEntry& entry : entries)
            if (entry.AccentId == accentId && ExtraLevelShown(entry.Level, level, currentUserLevel))
                out.append(&entry);
    for (const TThemeCatalogueEntry& entry : entries)
        if (entry.AccentId == accentId && entry.Level == level) out.append(&entry);
    return out;
}

// ---- accent cache -----------------------------------------------------------------------------

int TAccentCache::AccentIdOf(TDatabaseOperations& operations, const QString& name, bool* failed) {
    if (failed) *failed = false;
    for (const auto& pair : pairs)
        if (pair.second == name) return pair.first;
    const int id = operations.FindAccentId(name);
    // A failed lookup is not an answer: asking again later may succeed.
    if (operations.Database().LastFailed()) {
        if (failed) *failed = true;
        return -1;
    }
    pairs.append({id, name});
    return id;
}
