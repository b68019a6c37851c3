// The units of the units edition: groups of themes at one level and accent, read from the
// content in list order (by level, then id). Non-visual: the screens list them themselves.
#pragma once

#include <QList>
#include <QString>

namespace varnolt {

class ContentRepository;

struct CourseUnit {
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
    // Null for an index outside 0..unitCount()-1.
    const CourseUnit* unitAt(int index) const;
    int unitCount() const { return int(m_units.size()); }

    // The units of one level and accent, in list order.
    QList<const CourseUnit*> unitsOfLevel(int level, int accentId) const;

  private:
    QList<CourseUnit> m_units;
};

}  // namespace varnolt
