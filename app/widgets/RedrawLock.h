// The redraw lock: stops a control from repainting while a long list is rebuilt.
//
// Locks are counted per control for the whole process: the first lock stops updates, the last
// unlock starts them again and repaints once. A control destroyed while locked is forgotten.
#pragma once

class QWidget;

namespace varnolt {

void lockRedraw(QWidget* control);
void unlockRedraw(QWidget* control);
// How many locks the control holds now (0 when none).
int redrawLockCount(const QWidget* control);

// Holds one lock for its lifetime.
class RedrawLock {
  public:
    explicit RedrawLock(QWidget* control) : m_control(control) { lockRedraw(control); }
    ~RedrawLock() { unlockRedraw(m_control); }
    RedrawLock(const RedrawLock&) = delete;
    RedrawLock& operator=(const RedrawLock&) = delete;

  private:
    QWidget* m_control;
};

}  // namespace varnolt
