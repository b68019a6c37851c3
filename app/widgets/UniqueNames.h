// Unique child names: a component created at run time is named by its prefix plus the smallest
// free number, counting from 1, among the other children of its parent ("fmeItem1", "fmeItem2";
// after "fmeItem1" is freed, the next one is "fmeItem1" again).
#pragma once

#include <QString>

class QObject;

namespace varnolt {

// The smallest free name for prefix among parent's direct children (except `except`, the child
// being named, when given).
QString uniqueChildName(const QObject* parent, const QString& prefix,
                        const QObject* except = nullptr);

// Names the child with the smallest free name among its parent's children and returns it.
QString setUniqueName(QObject* child, const QString& prefix);

}  // namespace varnolt
