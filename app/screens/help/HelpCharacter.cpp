/*
 * Runs the help parrot: a queue of script commands played one at a time in a floating window.
 * runNext takes the next command and starts a glide, fade, gesture animation or speech. Each one
 * reports back through commandDone when its animation, timer or speech ends. commandDone schedules
 * the next runNext through the event loop and checks a generation counter, so stopAll can cut the
 * chain at any point. paintEvent draws the balloon text and a vector parrot, posed by the current
 * gesture and its phase.
 */
#include "screens/help/HelpCharacter.h"

#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QTextToSpeech>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace varnolt {

namespace {

// The parrot box works out to x 250..370 and y 120..265 in this 380 by 270 window.
constexpr int kWidth = 380;
constexpr int kHeight = 270;
// The parrot's box inside the window; the balloon fills the space above and left of it.
const QRectF kParrotBox(kWidth - 130, kHeight - 150, 120, 145);
// Spans x 6..346 and y 6..106, ending above the parrot box's top at y 120.
const QRectF kBalloonBox(6, 6, kWidth - 40, kHeight - 170);
// A balloon stays this long after the queue has run empty.
constexpr int kBalloonLingerMs = 6000;

}  // namespace

HelpCharacter::HelpCharacter(QWidget* anchorWindow)
    // A tool window of the main window: it stays over that window (not over other programs),
    // goes with it when it is minimised, and never takes the keyboard from it.
    : QWidget(anchorWindow, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus),
      m_anchor(anchorWindow) {
    setObjectName(QStringLiteral("helpCharacter"));
    setAccessibleName(tr("Help character"));
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFixedSize(kWidth, kHeight);

    m_glide = new QPropertyAnimation(this, "pos", this);
    m_glide->setEasingCurve(QEasingCurve::InOutQuad);
    connect(m_glide, &QPropertyAnimation::finished, this, [this] { commandDone(); });

    m_fade = new QPropertyAnimation(this, "windowOpacity", this);
    m_fade->setDuration(300);
    // A fade to zero hides the window when it ends. A fade-in just finishes the Show command.
    connect(m_fade, &QPropertyAnimation::finished, this, [this] {
        if (m_fade->endValue().toDouble() <= 0.0) hide();
        commandDone();
    });

    m_gestureAnimation = new QVariantAnimation(this);
    m_gestureAnimation->setStartValue(0.0);
    m_gestureAnimation->setEndValue(1.0);
    connect(m_gestureAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_phase = v.toDouble();
        update();
    });
    // The gesture is cleared before moving on so the parrot is repainted in its rest pose.
    connect(m_gestureAnimation, &QVariantAnimation::finished, this, [this] {
        m_gesture.clear();
        m_phase = 0.0;
        update();
        commandDone();
    });

    m_speakTimer.setSingleShot(true);
    // A speech step ends only when both the minimum time is up and the voice has stopped.
    // Whichever of the two happens last calls commandDone.
    connect(&m_speakTimer, &QTimer::timeout, this, [this] {
        m_speakTimeUp = true;
        if (!m_speaking) commandDone();
    });
    m_balloonTimer.setSingleShot(true);
    m_balloonTimer.setInterval(kBalloonLingerMs);
    // Clears the balloon left after the last command of a queue, once the linger time has passed.
    connect(&m_balloonTimer, &QTimer::timeout, this, [this] {
        m_balloon.clear();
        update();
    });
}

HelpCharacter::~HelpCharacter() {
    // Stops timers, animations and speech while the members they touch still exist.
    stopAll();
}

QPoint HelpCharacter::characterPosition() const {
    // Adds the parrot box offset (250, 120) to the window position.
    return pos() + kParrotBox.topLeft().toPoint();
}

void HelpCharacter::enqueue(const QList<HelpCommand>& commands) {
    m_queue.append(commands);
    // A balloon left from the previous queue is not cleared while new commands run.
    m_balloonTimer.stop();
    if (!m_running) runNext();
}

void HelpCharacter::stopAll() {
    // Bumping the generation drops any next-step call that commandDone has already scheduled.
    ++m_generation;
    m_queue.clear();
    // m_running is cleared before the stops, so any handler they trigger returns at once in
    // commandDone.
    m_running = false;
    // Checked before stopping, because a stopped fade never reaches its finished handler and so
    // would not hide the window.
    const bool fadingOut = m_fade->state() == QAbstractAnimation::Running &&
                           m_fade->endValue().toDouble() <= 0.0;
    // Stopping an animation does not emit finished; nothing runs on after this.
    m_glide->stop();
    m_fade->stop();
    m_gestureAnimation->stop();
    m_speakTimer.stop();
    m_balloonTimer.stop();
    // Stopping the voice may report a state change; the handler then finds m_running false and
    // runs nothing on.
    if (m_speech && m_speaking) m_speech->stop();
    m_speaking = false;
    m_gesture.clear();
    m_phase = 0.0;
    m_balloon.clear();
    if (fadingOut) hide();
    // Resets opacity so an interrupted fade does not leave the window partly transparent.
    setWindowOpacity(1.0);
    update();
}

void HelpCharacter::hideNow() {
    stopAll();
    hide();
}

void HelpCharacter::runNext() {
    if (m_queue.isEmpty()) {
        m_running = false;
        // Only starts the linger timer when a balloon is showing.
        if (!m_balloon.isEmpty()) m_balloonTimer.start();
        emit queueFinished();
        return;
    }
    m_running = true;
    const HelpCommand command = m_queue.takeFirst();
    // Emitted before the command starts, so listeners see it even for commands that finish
    // immediately.
    emit commandStarted(command);
    if (command.isMove())
        startMove(command);
    else if (command.kind == HelpCommand::Kind::Speak)
        startSpeech(command.text);
    else if (command.kind == HelpCommand::Kind::Action)
        startGesture(command.text);
    else
        setShown(command.show);
}

void HelpCharacter::commandDone() {
    if (!m_running) return;
    // The next command starts from the event loop, never inside the one that just ended.
    QTimer::singleShot(0, this, [this, generation = m_generation] {
        if (m_running && generation == m_generation) runNext();
    });
}

void HelpCharacter::startMove(const HelpCommand& command) {
    // Without an anchor window the targets are measured on a fixed 1024 by 768 frame.
    const QRect frame = m_anchor ? m_anchor->frameGeometry() : QRect(0, 0, 1024, 768);
    // Subtracting the parrot box offset lands the parrot itself, not the window corner, on the
    // target.
    const QPoint to = command.target(frame) - kParrotBox.topLeft().toPoint();
    const QPoint from = pos();
    const double distance = std::hypot(double(to.x() - from.x()), double(to.y() - from.y()));
    // A hidden window or a move under one pixel is made in one step, without animation.
    if (!isVisible() || distance < 1.0) {
        move(to);
        commandDone();
        return;
    }
    m_glide->setStartValue(from);
    m_glide->setEndValue(to);
    // Duration is distance over speed, at least 150 ms. Example: 350 px at 700 px/s gives 500 ms;
    // 70 px gives 100 ms, raised to 150 ms. The speed is clamped to at least 1 so it never divides
    // by zero.
    m_glide->setDuration(std::max(150, int(distance * 1000.0 / std::max(1, pixelsPerSecond))));
    m_glide->start();
}

bool HelpCharacter::speechReady() {
    if (!speechEnabled) return false;
    // The engine lookup runs once. If no engine exists, m_speech stays null and speech is never
    // retried.
    if (!m_speechTried) {
        m_speechTried = true;
        // Without an engine there is nothing to create; the balloon carries the words alone.
        if (!QTextToSpeech::availableEngines().isEmpty()) {
            m_speech = new QTextToSpeech(this);
            connect(m_speech, &QTextToSpeech::stateChanged, this, [this](QTextToSpeech::State s) {
                // Any state other than Speaking ends the utterance. The step finishes here only if
                // the speak timer has already run out.
                if (s != QTextToSpeech::Speaking && m_speaking) {
                    m_speaking = false;
                    if (m_speakTimeUp) commandDone();
                }
            });
        }
    }
    // An engine in the Error state falls back to balloon-only speech.
    return m_speech && m_speech->state() != QTextToSpeech::Error;
}

void HelpCharacter::startSpeech(const QString& text) {
    // The balloon always shows the text, spoken or not.
    m_balloon = text;
    update();
    m_speakTimeUp = false;
    m_speaking = false;
    // Speech is only voiced while the character is visible.
    if (isVisible() && speechReady()) {
        m_speaking = true;
        m_speech->say(text);
    }
    // Example: 40 characters at 55 ms give 2200 ms; 10 characters give 550 ms, raised to the 1500
    // ms minimum.
    m_speakTimer.start(std::max(minimumSpeakMs, int(text.size()) * msPerCharacter));
}

void HelpCharacter::startGesture(const QString& name) {
    // Upper-cased so paintParrot's comparisons are case-insensitive. The duration is kept at least
    // 1 ms.
    m_gesture = name.toUpper();
    m_gestureAnimation->setDuration(std::max(1, gestureMs));
    m_gestureAnimation->start();
}

void HelpCharacter::setShown(bool shown) {
    // Stops any fade in progress without running its finished handler, since stopping emits no
    // finished.
    m_fade->stop();
    if (shown) {
        // A hidden window starts from zero opacity so that it fades in.
        if (!isVisible()) setWindowOpacity(0.0);
        show();
        m_fade->setStartValue(windowOpacity());
        m_fade->setEndValue(1.0);
    } else {
        // Hiding an already hidden window has nothing to fade, so the command ends at once.
        if (!isVisible()) {
            commandDone();
            return;
        }
        m_balloon.clear();
        m_fade->setStartValue(windowOpacity());
        m_fade->setEndValue(0.0);
    }
    m_fade->start();
}

void HelpCharacter::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The parrot is painted after the balloon, so it sits over the tail's point.
    if (!m_balloon.isEmpty()) paintBalloon(painter);
    paintParrot(painter, kParrotBox);
}

void HelpCharacter::paintBalloon(QPainter& painter) const {
    QFont font = this->font();
    font.setPointSizeF(font.pointSizeF() * 1.1);
    painter.setFont(font);
    const QRectF area = kBalloonBox;
    const QRectF textArea = area.adjusted(14, 10, -14, -10);
    QRectF needed = painter.boundingRect(textArea, Qt::TextWordWrap | Qt::AlignLeft, m_balloon);
    QRectF bubble = area;
    // The bubble grows upward from the box's bottom, capped at the box's top. 20 is the 10 px top
    // and bottom padding. Example: text 40 px high gives top 106 − 60 = 46.
    bubble.setTop(std::max(area.top(), area.bottom() - needed.height() - 20));
    QPainterPath path;
    path.addRoundedRect(bubble, 14, 14);
    // The tail points down to the parrot's head.
    QPainterPath tail;
    // tx is 270. The tail runs from the bubble's bottom edge to (284, 142), near the parrot's
    // head.
    const double tx = kParrotBox.left() + 20;
    tail.moveTo(tx - 28, bubble.bottom() - 2);
    tail.lineTo(tx + 14, kParrotBox.top() + 22);
    tail.lineTo(tx - 6, bubble.bottom() - 2);
    tail.closeSubpath();
    // Uniting the paths draws the bubble and tail as one outline.
    path = path.united(tail);
    painter.setPen(QPen(QColor(60, 72, 88), 2));
    painter.setBrush(QColor(255, 253, 240));
    painter.drawPath(path);
    painter.setPen(QColor(30, 30, 30));
    painter.drawText(bubble.adjusted(14, 10, -14, -10), Qt::TextWordWrap | Qt::AlignLeft,
                     m_balloon);
}

void HelpCharacter::paintParrot(QPainter& painter, const QRectF& box) const {
    // Drawing is done in a 120-unit-wide design space; s scales it to the box, which is 1 here.
    const double s = box.width() / 120.0;
    const double pi = 3.14159265358979;
    // Gestures: a hop lifts the bird, a nod tilts it, a wave lifts the wing, a blink shuts the eye.
    const double wave = std::sin(m_phase * pi * 4.0);
    double lift = 0.0;
    double tilt = 0.0;
    double wing = 0.0;
    bool eyesShut = false;
    if (m_gesture == QLatin1String("WAVE") || m_gesture == QLatin1String("GREET"))
        wing = 35.0 * std::abs(wave);
    else if (m_gesture == QLatin1String("NOD") || m_gesture == QLatin1String("EXPLAIN"))
        tilt = 8.0 * wave;
    else if (m_gesture == QLatin1String("BLINK") || m_gesture == QLatin1String("THINK"))
        eyesShut = m_phase > 0.3 && m_phase < 0.6;
    else if (!m_gesture.isEmpty())
        lift = 14.0 * std::abs(std::sin(m_phase * pi * 2.0));

    painter.save();
    painter.translate(box.left(), box.top() - lift * s);
    painter.scale(s, s);
    // The tilt turns about (60, 140), near the feet on the perch, so a nod rocks the bird on its
    // perch.
    painter.translate(60, 140);
    painter.rotate(tilt);
    painter.translate(-60, -140);

    // Perch.
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(121, 85, 61));
    painter.drawRoundedRect(QRectF(10, 132, 100, 9), 4, 4);
    // Tail feathers.
    painter.setBrush(QColor(30, 110, 190));
    QPainterPath tail;
    tail.moveTo(52, 110);
    tail.lineTo(40, 143);
    tail.lineTo(62, 143);
    tail.lineTo(70, 110);
    tail.closeSubpath();
    painter.drawPath(tail);
    // Body and head.
    painter.setBrush(QColor(46, 160, 84));
    painter.drawEllipse(QRectF(30, 44, 62, 82));
    painter.drawEllipse(QRectF(40, 8, 52, 50));
    // Belly.
    painter.setBrush(QColor(250, 204, 70));
    painter.drawEllipse(QRectF(48, 66, 36, 54));
    // Wing, raised by a wave about its shoulder.
    painter.save();
    // The wing turns about its shoulder at (40, 62), by up to 35 degrees during a wave.
    painter.translate(40, 62);
    painter.rotate(-wing);
    painter.setBrush(QColor(26, 120, 64));
    QPainterPath wingPath;
    wingPath.moveTo(0, 0);
    wingPath.cubicTo(-18, 16, -14, 46, 6, 58);
    wingPath.cubicTo(14, 40, 14, 16, 0, 0);
    painter.drawPath(wingPath);
    painter.setBrush(QColor(220, 60, 50));
    painter.drawEllipse(QRectF(-6, 44, 12, 14));
    painter.restore();
    // Cheek and beak.
    painter.setBrush(QColor(255, 255, 255));
    painter.drawEllipse(QRectF(62, 20, 26, 24));
    painter.setBrush(QColor(60, 60, 60));
    QPainterPath beak;
    beak.moveTo(84, 26);
    beak.cubicTo(104, 24, 106, 44, 94, 52);
    beak.cubicTo(96, 42, 92, 38, 84, 40);
    beak.closeSubpath();
    painter.drawPath(beak);
    // Eye.
    if (eyesShut) {
        painter.setPen(QPen(QColor(20, 20, 20), 2.5, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(QPointF(68, 30), QPointF(78, 30));
        painter.setPen(Qt::NoPen);
    } else {
        painter.setBrush(QColor(20, 20, 20));
        painter.drawEllipse(QRectF(69, 25, 9, 10));
        painter.setBrush(Qt::white);
        painter.drawEllipse(QRectF(74, 27, 3, 3));
    }
    // Crest.
    painter.setBrush(QColor(220, 60, 50));
    QPainterPath crest;
    crest.moveTo(56, 12);
    crest.cubicTo(50, -4, 66, -2, 66, 10);
    crest.cubicTo(70, -2, 84, 2, 74, 12);
    crest.closeSubpath();
    painter.drawPath(crest);
    // Feet.
    painter.setBrush(QColor(120, 120, 120));
    painter.drawEllipse(QRectF(50, 124, 10, 10));
    painter.drawEllipse(QRectF(66, 124, 10, 10));
    painter.restore();
}

}  // namespace varnolt
