/*
 * Implements a picture button around one painted file, m_shownFile. showFile picks it from the
 * normal or hover file, validates it, relayouts when its size changes, and repaints. Enter, leave
 * and disabling all go through setHovered. Press and release track m_pressed, which nudges the
 * picture by one pixel and decides whether a click happened. Return, Enter and Space call click
 * directly, and click runs onClick before emitting clicked.
 */
#include "screens/components/ImageHover.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFocusRect>

#include "screens/components/SkinPictures.h"

TImageHover::TImageHover(QWidget* parent) : QWidget(parent) {
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
}

void TImageHover::setImages(const QString& normal, const QString& hover) {
    m_normalFile = normal;
    m_hoverFile = hover;
    // Keeps the hover picture showing if the mouse is already over the button when the files
    // change.
    showFile(m_hovered && !m_hoverFile.isEmpty() ? m_hoverFile : m_normalFile);
}

void TImageHover::setSkinImages(const QString& normalKey, const QString& hoverKey) {
    // An empty hover key passes an empty file, so hovering keeps the normal picture.
    setImages(skinPictureFile(normalKey),
              hoverKey.isEmpty() ? QString() : skinPictureFile(hoverKey));
}

void TImageHover::showFile(const QString& file) {
    // A file that is missing or unreadable clears the picture rather than keeping a stale one.
    const QString shown = (!file.isEmpty() && !pictureSize(file).isEmpty()) ? file : QString();
    if (shown == m_shownFile) return;
    // Sizes are compared before m_shownFile changes; only a size change needs updateGeometry,
    // because sizeHint depends on it.
    const bool sizeChanged = pictureSize(shown) != pictureSize(m_shownFile);
    m_shownFile = shown;
    if (sizeChanged) updateGeometry();
    update();
}

void TImageHover::setHovered(bool on) {
    // A disabled button is never shown hovered, whatever the caller asks.
    if (on && !isEnabled()) on = false;
    m_hovered = on;
    showFile(on && !m_hoverFile.isEmpty() ? m_hoverFile : m_normalFile);
}

void TImageHover::click() {
    if (!isEnabled()) return;
    if (onClick) onClick(this);
    emit clicked();
}

QSize TImageHover::sizeHint() const {
    // Falls back to the normal file when nothing is shown; 32x32 is used when neither gives a
    // readable size.
    QSize size = pictureSize(m_shownFile.isEmpty() ? m_normalFile : m_shownFile);
    if (size.isEmpty()) size = QSize(32, 32);
    return size + QSize(4, 4);  // room for the focus ring
}

void TImageHover::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (!m_shownFile.isEmpty()) {
        QSize natural = pictureSize(m_shownFile);
        // Example: a 64x40 picture in a 40x40 widget has 36x36 of room, scales to 36x22 and is
        // drawn at ((40-36)/2, (40-22)/2) = (2, 9).
        const QSize room = size() - QSize(4, 4);
        // Never larger than the room, never blown up past its own size.
        QSize target = natural;
        if (target.width() > room.width() || target.height() > room.height())
            target = natural.scaled(room, Qt::KeepAspectRatio);
        const QPixmap pixmap = loadPicture(m_shownFile, devicePixelRatioF(), target);
        if (!pixmap.isNull()) {
            QPoint at((width() - target.width()) / 2, (height() - target.height()) / 2);
            // Shifts the picture one pixel down-right while the left button is held, as pressed
            // feedback.
            if (m_pressed) at += QPoint(1, 1);
            painter.drawPixmap(at, pixmap);
        }
    }
    if (hasFocus()) {
        QStyleOptionFocusRect option;
        option.initFrom(this);
        option.rect = rect().adjusted(0, 0, -1, -1);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter, this);
    }
}

void TImageHover::enterEvent(QEnterEvent*) {
    setHovered(true);
}

void TImageHover::leaveEvent(QEvent*) {
    m_pressed = false;
    setHovered(false);
}

void TImageHover::mousePressEvent(QMouseEvent* event) {
    // Other buttons go to QWidget untouched and never set m_pressed.
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    m_pressed = true;
    update();
}

void TImageHover::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(event);
    const bool wasPressed = m_pressed;
    m_pressed = false;
    update();
    // A press dragged off the button and released elsewhere is no click.
    if (wasPressed && rect().contains(event->position().toPoint())) click();
}

void TImageHover::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Space:
            // Auto-repeat is ignored so a held key clicks once, but the event is still accepted.
            if (!event->isAutoRepeat()) click();
            event->accept();
            return;
        default:
            QWidget::keyPressEvent(event);
    }
}

void TImageHover::changeEvent(QEvent* event) {
    // Disabling mid-press drops both the press and the hover, so a later release cannot click.
    if (event->type() == QEvent::EnabledChange && !isEnabled()) {
        m_pressed = false;
        setHovered(false);
    }
    QWidget::changeEvent(event);
}
