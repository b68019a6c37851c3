// The frame manager: every screen is a frame made on demand from a registered factory and shown
// alone in the main window's frame holder. At most the current frame and the previous one stay
// alive, so going back one step is instant while memory stays bounded.
//
// Screens plug in by registering their frame name with a factory (and, when they need them, a
// refresh run each time the frame is placed and a stop run before the frame is freed). A frame
// name nobody registered cannot be placed, and the main window leaves its section out.
#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>

namespace varnolt {

struct ScreenRegistration {
    QString name;  // the frame's object name, e.g. "fmeMain"
    std::function<QWidget*(QWidget* parent)> create;
    // Run each time the frame is placed ("fmeMain" reloads its lists).
    std::function<void(QWidget* frame)> refresh;
    // Run before the frame is freed (screens that play or record stop here).
    std::function<void(QWidget* frame)> stop;
};

class ScreenManager : public QObject {
    Q_OBJECT
  public:
    // owner: the widget that owns frames not placed in a holder (the main window).
    explicit ScreenManager(QWidget* owner, QObject* parent = nullptr);
    ~ScreenManager() override;

    // A second registration of the same name replaces the first.
    void registerFrame(const ScreenRegistration& registration);
    bool isRegistered(const QString& name) const { return m_registry.contains(name); }

    // The live frame of that name, or null.
    QWidget* findFrame(const QString& name) const;
    // Makes the frame when none of that name lives; null when the name is not registered or
    // the factory gave nothing.
    QWidget* ensureFrame(const QString& name);
    // Puts the frame into the holder, filling it, in front. With freeOthers every other frame
    // in the holder except the previous one is stopped and freed. Null when the frame could
    // not be made (nothing else changes then).
    QWidget* placeFrame(QWidget* holder, const QString& name, bool freeOthers);
    // Stops and frees one frame now (the log-on frame after a database change).
    void freeFrame(const QString& name);

    QString previousFrameName() const { return m_previousName; }
    // The names of the frames that live, oldest first.
    QStringList liveFrameNames() const;

    // The trace line sink (debug mode writes it to the trace log).
    std::function<void(const QString& line)> trace;

  signals:
    void frameCreated(const QString& name, QWidget* frame);

  private:
    void stopAndFree(QWidget* frame);

    QWidget* m_owner;
    QHash<QString, ScreenRegistration> m_registry;
    QList<QPointer<QWidget>> m_frames;
    QString m_previousName;
};

}  // namespace varnolt
