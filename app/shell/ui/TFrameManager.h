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

struct TFrameRegistration {
    QString Name;  // the frame's object name, e.g. "fmeMain"
    std::function<QWidget*(QWidget* parent)> Create;
    // Run each time the frame is placed ("fmeMain" reloads its lists).
    std::function<void(QWidget* frame)> Refresh;
    // Run before the frame is freed (screens that play or record stop here).
    std::function<void(QWidget* frame)> Stop;
};

class TFrameManager : public QObject {
    Q_OBJECT
  public:
    // owner: the widget that owns frames not placed in a holder (the main window).
    explicit TFrameManager(QWidget* owner, QObject* parent = nullptr);
    ~TFrameManager() override;

    // A second registration of the same name replaces the first.
    void RegisterFrame(const TFrameRegistration& registration);
    bool IsRegistered(const QString& name) const { return registry.contains(name); }

    // The live frame of that name, or null.
    QWidget* FindFrame(const QString& name) const;
    // Makes the frame when none of that name lives; null when the name is not registered or
    // the factory gave nothing.
    QWidget* EnsureFrame(const QString& name);
    // Puts the frame into the holder, filling it, in front. With freeOthers every other frame
    // in the holder except the previous one is stopped and freed. Null when the frame could
    // not be made (nothing else changes then).
    QWidget* PlaceFrame(QWidget* holder, const QString& name, bool freeOthers);
    // Stops and frees one frame now (the log-on frame after a database change).
    void FreeFrame(const QString& name);

    QString PreviousFrameName() const { return previousName; }
    // The names of the frames that live, oldest first.
    QStringList LiveFrameNames() const;

    // The trace line sink (debug mode writes it to the trace log).
    std::function<void(const QString& line)> Trace;

  signals:
    void FrameCreated(const QString& name, QWidget* frame);

  private:
    void stopAndFree(QWidget* frame);

    QWidget* owner;
    QHash<QString, TFrameRegistration> registry;
    QList<QPointer<QWidget>> frames;
    QString previousName;
};
