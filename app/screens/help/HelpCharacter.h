// HelpCharacter: the animated helper. A frameless, translucent window that floats over the main
// window: a small parrot drawn from vector shapes, with a speech balloon above it. It takes
// script commands (HelpScript) into a queue and carries them out one after the other: a move
// glides to its place, a gesture plays, a speech shows in the balloon and is spoken through the
// system's speech synthesis when there is one. Nothing waits: every step ends on a timer or an
// animation's end, so the main window never blocks. stopAll() empties the queue and ends what is
// running at once.
#pragma once

#include <QList>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include "screens/help/HelpScript.h"

class QPropertyAnimation;
class QTextToSpeech;
class QVariantAnimation;

namespace varnolt {

class HelpCharacter : public QWidget {
    Q_OBJECT
  public:
    // The window whose frame the moves are measured on; it owns the character.
    explicit HelpCharacter(QWidget* anchorWindow);
    ~HelpCharacter() override;

    // Adds commands to the end of the queue and starts the queue when it is idle.
    void enqueue(const QList<HelpCommand>& commands);
    // Empties the queue and ends the running command, its animation and its speech.
    void stopAll();
    // stopAll, and hides at once (no gesture).
    void hideNow();

    bool busy() const { return m_running; }
    int queuedCount() const { return int(m_queue.size()); }
    QString balloonText() const { return m_balloon; }
    QString gesture() const { return m_gesture; }
    // Where the character's top left corner is on the screen (moves are aimed at it).
    QPoint characterPosition() const;

    // Speaks with the system's speech synthesis when one exists (off: balloon only).
    bool speechEnabled = true;
    // Glide speed, and how long a balloon stays per character of text (at least minimumSpeakMs).
    int pixelsPerSecond = 700;
    int msPerCharacter = 55;
    int minimumSpeakMs = 1500;
    int gestureMs = 900;

  signals:
    // Each command as it starts, in queue order.
    void commandStarted(const HelpCommand& command);
    // The queue ran empty.
    void queueFinished();

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    void runNext();
    void commandDone();
    void startMove(const HelpCommand& command);
    void startSpeech(const QString& text);
    void startGesture(const QString& name);
    void setShown(bool shown);
    bool speechReady();
    void paintParrot(QPainter& painter, const QRectF& box) const;
    void paintBalloon(QPainter& painter) const;

    QPointer<QWidget> m_anchor;
    QList<HelpCommand> m_queue;
    bool m_running = false;
    QString m_balloon;
    QString m_gesture;
    double m_phase = 0.0;  // 0..1 through the running gesture
    QPropertyAnimation* m_glide;
    QPropertyAnimation* m_fade;
    QVariantAnimation* m_gestureAnimation;
    QTimer m_speakTimer;
    QTimer m_balloonTimer;
    QTextToSpeech* m_speech = nullptr;
    bool m_speechTried = false;
    bool m_speaking = false;
    bool m_speakTimeUp = false;
    // Changes at every stopAll, so that a step that ended before it starts nothing after it.
    quint64 m_generation = 0;
};

}  // namespace varnolt
