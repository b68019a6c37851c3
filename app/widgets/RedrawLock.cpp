/*
 * Counts redraw locks per widget in one process-wide hash. The first lockRedraw turns updates off,
 * and later calls only add to the count. The unlockRedraw that brings the count to zero restores
 * updates and repaints. The widget's destroyed signal drops its entry.
 */
#include "widgets/RedrawLock.h"

#include <QHash>
#include <QObject>
#include <QWidget>

namespace varnolt {

namespace {

struct LockEntry {
    int count = 0;
    bool wasEnabled = true;
    QMetaObject::Connection destroyed;
};

// Per control, for the whole process (everything runs on the user interface thread).
QHash<const QWidget*, LockEntry>& locks() {
    static QHash<const QWidget*, LockEntry> table;
    return table;
}

}  // namespace

void lockRedraw(QWidget* control) {
    if (!control) return;
    auto& table = locks();
    auto it = table.find(control);
    if (it == table.end()) {
        LockEntry entry;
        entry.count = 1;
        // Remembered so that a control whose updates were already off stays off after the last
        // unlock.
        entry.wasEnabled = control->updatesEnabled();
        // Without this, a destroyed control would leave its count behind, and a new control at the
        // same address would start out locked.
        entry.destroyed =
            QObject::connect(control, &QObject::destroyed, [control] { locks().remove(control); });
        table.insert(control, entry);
        control->setUpdatesEnabled(false);
        return;
    }
    ++it->count;
}

void unlockRedraw(QWidget* control) {
    if (!control) return;
    auto& table = locks();
    auto it = table.find(control);
    if (it == table.end()) return;  // an unlock without a lock changes nothing
    if (--it->count > 0) return;
    // Copied before erase, which invalidates the iterator.
    const LockEntry entry = *it;
    table.erase(it);
    QObject::disconnect(entry.destroyed);
    if (entry.wasEnabled) {
        control->setUpdatesEnabled(true);
        control->update();
    }
}

int redrawLockCount(const QWidget* control) {
    const auto it = locks().constFind(control);
    return it == locks().constEnd() ? 0 : it->count;
}

}  // namespace varnolt
