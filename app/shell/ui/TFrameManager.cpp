/*
 * Keeps a registry of frame factories by name and a list of the frames they have made, and shows
 * one frame at a time in a holder widget. PlaceFrame makes the frame through EnsureFrame when none
 * is alive, refreshes it, makes it fill the holder and hides its siblings. With freeOthers it also
 * stops and deletes every other frame in that holder except the previous one. Frames are tracked
 * by QPointer, so a frame deleted elsewhere reads as null and is skipped. The previous frame name
 * is stored both here and in the shared navigation state.
 */
#include "shell/ui/TFrameManager.h"

#include <QApplication>
#include <QLayout>

#include <malloc.h>

#include "shell/ui/ShellState.h"

namespace {

// The frame fills the holder. Holders get a margin-free layout the first time, so the frame
// follows the holder's size without a resize handler.
void fillHolder(QWidget* holder, QWidget* frame) {
    // Only a holder with no layout gets a new grid; an existing layout that is not a grid is left
    // as it is, and the frame is not added to it.
    if (!holder->layout()) {
        auto* layout = new QGridLayout(holder);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
    }
    auto* grid = qobject_cast<QGridLayout*>(holder->layout());
    // indexOf prevents the same frame from being added a second time when it is placed again.
    if (grid && grid->indexOf(frame) < 0) grid->addWidget(frame, 0, 0);
}

}  // namespace

TFrameManager::TFrameManager(QWidget* owner_, QObject* parent) : QObject(parent), owner(owner_) {}

TFrameManager::~TFrameManager() = default;

void TFrameManager::RegisterFrame(const TFrameRegistration& registration) {
    registry.insert(registration.Name, registration);
}

QWidget* TFrameManager::FindFrame(const QString& name) const {
    for (const QPointer<QWidget>& frame : frames)
        if (frame && frame->objectName() == name) return frame;
    return nullptr;
}

QStringList TFrameManager::LiveFrameNames() const {
    QStringList names;
    for (const QPointer<QWidget>& frame : frames)
        if (frame) names << frame->objectName();
    return names;
}

QWidget* TFrameManager::EnsureFrame(const QString& name) {
    if (QWidget* existing = FindFrame(name)) return existing;
    const auto found = registry.constFind(name);
    if (found == registry.constEnd() || !found->Create) return nullptr;
    // The factory gets the owner as parent; PlaceFrame moves the frame into a holder later.
    QWidget* frame = found->Create(owner);
    if (!frame) return nullptr;
    frame->setObjectName(name);
    frame->hide();
    // Null entries left by deleted frames are dropped before the new frame is appended, which
    // keeps the list in oldest-first order.
    frames.removeAll(nullptr);
    frames.append(frame);
    emit FrameCreated(name, frame);
    return frame;
}

QWidget* TFrameManager::PlaceFrame(QWidget* holder, const QString& name, bool freeOthers) {
    // The wait cursor is restored on both the failure path and the success path.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    if (Trace) Trace(name + QLatin1Char(':') + holder->objectName());
    QWidget* frame = EnsureFrame(name);
    if (!frame) {
        QApplication::restoreOverrideCursor();
        return nullptr;
    }
    // The frame stays hidden while it is refreshed and reparented, and is shown only afterwards.
    frame->hide();
    const auto registration = registry.constFind(name);
    if (registration != registry.constEnd() && registration->Refresh) registration->Refresh(frame);
    if (frame->parentWidget() != holder) frame->setParent(holder);
    fillHolder(holder, frame);
    frame->lower();
    frame->show();
    frame->raise();
    // Hide the other frames of the holder: only one screen shows at a time.
    for (const QPointer<QWidget>& other : frames)
        if (other && other != frame && other->parentWidget() == holder) other->hide();

    if (freeOthers) {
        // The loop walks a copy because stopAndFree removes entries from frames.
        const QList<QPointer<QWidget>> snapshot = frames;
        for (const QPointer<QWidget>& other : snapshot) {
            if (!other || other->parentWidget() != holder) continue;
            const QString otherName = other->objectName();
            // Example: placing A, then B, then C with freeOthers frees A but keeps B, because B is
            // previousName at the time C is placed.
            if (otherName == name || otherName == previousName) continue;
            if (Trace) Trace(QStringLiteral("Killing Frame ") + otherName);
            stopAndFree(other);
        }
    }
    previousName = name;
    Navigation.PreviousFrameName = name;
    QApplication::restoreOverrideCursor();
    // Give memory freed by the old frames back to the system.
    malloc_trim(0);
    return frame;
}

void TFrameManager::FreeFrame(const QString& name) {
    if (QWidget* frame = FindFrame(name)) stopAndFree(frame);
    // Clearing previousName means a frame of that name is no longer spared by the previous-frame
    // rule when a later PlaceFrame frees others.
    if (previousName == name) previousName.clear();
}

void TFrameManager::stopAndFree(QWidget* frame) {
    const auto registration = registry.constFind(frame->objectName());
    // The registered Stop runs first, while the frame is still in the list and in its holder's
    // layout.
    if (registration != registry.constEnd() && registration->Stop) registration->Stop(frame);
    frames.removeAll(frame);
    if (frame->parentWidget() && frame->parentWidget()->layout())
        frame->parentWidget()->layout()->removeWidget(frame);
    frame->hide();
    frame->setParent(nullptr);
    delete frame;
}
