/*
 * Names a run-time child by its prefix plus the smallest positive number not already taken by a
 * sibling with that prefix, so freed numbers are reused. uniqueChildName gathers the numbers in
 * use among the parent's direct children, and setUniqueName applies the result to the child,
 * leaving the child's own current name out of the count.
 */
#include "widgets/UniqueNames.h"

#include <QObject>
#include <QSet>

namespace varnolt {

QString uniqueChildName(const QObject* parent, const QString& prefix, const QObject* except) {
    QSet<int> used;
    if (parent) {
        for (const QObject* child : parent->children()) {
            // The child being renamed is skipped so that its old name does not block its own
            // number.
            if (child == except) continue;
            const QString name = child->objectName();
            if (!name.startsWith(prefix)) continue;
            bool ok = false;
            const QStringView rest = QStringView(name).mid(prefix.size());
            // "fmeItem01" is not number 1: only plain numbers count.
            if (rest.isEmpty() || rest.startsWith(u'0') || rest.startsWith(u'+')) continue;
            const int number = rest.toInt(&ok);
            // toInt fails on trailing letters, so "fmeItemCaption3" takes no number; a "-2" is
            // dropped by the positive check.
            if (ok && number > 0) used.insert(number);
        }
    }
    // With no parent or no matching siblings, the answer is prefix plus 1.
    int number = 1;
    while (used.contains(number)) ++number;
    return prefix + QString::number(number);
}

QString setUniqueName(QObject* child, const QString& prefix) {
    if (!child) return QString();
    const QString name = uniqueChildName(child->parent(), prefix, child);
    child->setObjectName(name);
    return name;
}

}  // namespace varnolt
