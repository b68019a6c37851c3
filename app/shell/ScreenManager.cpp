/*
 * Keeps a registry of screen factories and a list of live frames, and shows one frame at a time in
 * a holder widget. placeFrame goes through ensureFrame, which makes a frame from its registration
 * the first time its name is asked for. It then runs the registration's refresh, fits the frame
 * into the holder and hides the holder's other frames. With freeOthers it also stops and deletes
 * every other frame there except the previous one. Frames are held by QPointer, so frames deleted
 * elsewhere become null entries that lookups skip.
 */
#include "shell/ScreenManager.h"

#include <QApplication>
#include <QLayout>

#include <malloc.h>


namespace varnolt {

namespace {

// The frame fills the holder. Holders get a margin-free layout the first time, so the frame
// follows the holder's size without a resize handler.
void fillHolder(QWidget* holder, QWidget* frame) {
    // Only a holder with no layout gets the grid. A holder that already has another kind of layout
    // makes the cast below null, and the frame is then not added to it.
    if (!holder->layout()) {
        auto* layout = new QGridLayout(holder);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
    }
    auto* grid = qobject_cast<QGridLayout*>(holder->layout());
    // indexOf keeps a frame placed again in the same holder from being added to the grid twice.
    if (grid && grid->indexOf(frame) < 0) grid->addWidget(frame, 0, 0);
}

}  // namespace

ScreenManager::ScreenManager(QWidget* owner, QObject* parent) : QObject(parent), m_owner(owner) {}

ScreenManager::~ScreenManager() = default;

void ScreenManager::registerFrame(const ScreenRegistration& registration) {
    m_registry.insert(registration.name, registration);
}

QWidget* ScreenManager::findFrame(const QString& name) const {
    for (const QPointer<QWidget>& frame : m_frames)
        if (frame && frame->objectName() == name) return frame;
    return nullptr;
}

QStringList ScreenManager::liveFrameNames() const {
    QStringList names;
    for (const QPointer<QWidget>& frame : m_frames)
        if (frame) names << frame->objectName();
    return names;
}

QWidget* ScreenManager::ensureFrame(const QString& name) {
    // An existing frame is returned as it is, so the factory runs at most once per live frame. Its
    // object name, set below, is the lookup key.
    if (QWidget* existing = findFrame(name)) return existing;
    const auto found = m_registry.constFind(name);
    // A registration without a factory counts here as unregistered.
    if (found == m_registry.constEnd() || !found->create) return nullptr;
    QWidget* frame = found->create(m_owner);
    if (!frame) return nullptr;
    frame->setObjectName(name);
    frame->hide();
    // Entries whose frames were deleted elsewhere are dropped before appending, so the list holds
    // live frames, oldest first.
    m_frames.removeAll(nullptr);
    m_frames.append(frame);
    emit frameCreated(name, frame);
    return frame;
}

QWidget* ScreenManager::placeFrame(QWidget* holder, const QString& name, bool freeOthers) {
    // Every return below restores this cursor, including the early one when the frame cannot be
    // made.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    if (trace) trace(name + QLatin1Char(':') + holder->objectName());
    QWidget* frame = ensureFrame(name);
    if (!frame) {
        QApplication::restoreOverrideCursor();
        return nullptr;
    }
    // Hidden before refresh, so the screen is not seen while its content reloads.
    frame->hide();
    const auto registration = m_registry.constFind(name);
    if (registration != m_registry.constEnd() && registration->refresh) registration->refresh(frame);
    if (frame->parentWidget() != holder) frame->setParent(holder);
    fillHolder(holder, frame);
    frame->lower();
    frame->show();
    frame->raise();
    // Hide the other frames of the holder: only one screen shows at a time.
    for (const QPointer<QWidget>& other : m_frames)
        if (other && other != frame && other->parentWidget() == holder) other->hide();

    if (freeOthers) {
        // Iterates over a copy because stopAndFree removes entries from m_frames.
        const QList<QPointer<QWidget>> snapshot = m_frames;
        for (const QPointer<QWidget>& other : snapshot) {
            if (!other || other->parentWidget() != holder) continue;
            const QString otherName = other->objectName();
            // Example: placing B after A with freeOthers keeps A (the previous name) and B and
            // frees any C in the holder; m_previousName then becomes B.
            if (otherName == name || otherName == m_previousName) continue;
            if (trace) trace(QStringLiteral("Killing Frame ") + otherName);
            stopAndFree(other);
        }
    }
    m_previousName = name;
    QApplication::restoreOverrideCursor();
    // Give memory freed by the old frames back to the system.
    malloc_trim(0);
    return frame;
}

void ScreenManager::freeFrame(const QString& name) {
    if (QWidget* frame = findFrame(name)) stopAndFree(frame);
    // Clearing the name means the freed frame's name is no longer spared as the previous one by a
    // later placeFrame.
    if (m_previousName == name) m_previousName.clear();
}

void ScreenManager::stopAndFree(QWidget* frame) {
    const auto registration = m_registry.constFind(frame->objectName());
    // The screen's stop runs first, while the frame is still whole and in its holder.
    if (registration != m_registry.constEnd() && registration->stop) registration->stop(frame);
    m_frames.removeAll(frame);
    // The frame is taken out of its holder's layout and parent before it is deleted.
    if (frame->parentWidget() && frame->parentWidget()->layout())
        frame->parentWidget()->layout()->removeWidget(frame);
    frame->hide();
    frame->setParent(nullptr);
    delete frame;
}

}  // namespace varnolt
