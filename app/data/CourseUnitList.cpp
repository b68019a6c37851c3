/*
 * Copies the unit rows read through ContentRepository into an in-memory list and answers every
 * look-up from that copy. reload must run before the finders return anything. The pointers they
 * hand out point into the list and stay valid only until the next reload or clear.
 */
#include "data/CourseUnitList.h"

#include "data/ContentRepository.h"

namespace varnolt {

bool CourseUnitList::reload(ContentRepository& content) {
    m_units.clear();
    const QueryResult<UnitRow> rows = content.listUnits();
    if (!rows.ok) return false;
    m_units.reserve(rows.count());
    for (const UnitRow& row : rows.rows) {
        CourseUnit unit;
        unit.id = row.id;
        unit.accentId = row.accentId;
        unit.level = row.level;
        unit.name = row.name;
        m_units.append(unit);
    }
    return true;
}

// A linear search; with duplicate ids, the first in list order wins.
const CourseUnit* CourseUnitList::findUnit(int unitId) const {
    for (const CourseUnit& unit : m_units)
        if (unit.id == unitId) return &unit;
    return nullptr;
}

QString CourseUnitList::unitName(int unitId) const {
    const CourseUnit* unit = findUnit(unitId);
    return unit ? unit->name : QString();
}

const CourseUnit* CourseUnitList::unitAt(int index) const {
    return index >= 0 && index < m_units.size() ? &m_units[index] : nullptr;
}

QList<const CourseUnit*> CourseUnitList::unitsOfLevel(int level, int accentId) const {
    QList<const CourseUnit*> out;
    for (const CourseUnit& unit : m_units)
        if (unit.level == level && unit.accentId == accentId) out.append(&unit);
    return out;
}

}  // namespace varnolt
