/*
 * Draws a clickable picture that swaps between a normal and a hover file, scaled down to fit and
 * shifted one pixel while pressed. setImages and setHovered both pass through showFile, which
 * settles the shown file and asks for a relayout only when the picture's size changes; paintEvent
 * draws whatever showFile settled on. A left release inside the widget, or Enter, Return or Space,
 * goes through click, which calls onClick before emitting clicked. Disabling the widget drops the
 * pressed and hover state.
 */
#include "widgets/PictureButton.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFocusRect>

#include "widgets/SkinPictures.h"

namespace varnolt {

PictureButton::PictureButton(QWidget* parent) : QWidget(parent) {
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
}

void PictureButton::setImages(const QString& normal, const QString& hover) {
    m_normalFile = normal;
    m_hoverFile = hover;
    // If the mouse is already over the button when the files change, the new hover picture shows
    // at once; an empty hover file falls back to the normal one.
    showFile(m_hovered && !m_hoverFile.isEmpty() ? m_hoverFile : m_normalFile);
}

void PictureButton::setSkinImages(const Skin& skin, const QString& normalKey,
                                  const QString& hoverKey) {
    setImages(skinPictureFile(skin, normalKey),
              hoverKey.isEmpty() ? QString() : skinPictureFile(skin, hoverKey));
}

void PictureButton::showFile(const QString& file) {
    // A file that is missing or unreadable clears the picture rather than keeping a stale one.
    const QString shown = (!file.isEmpty() && !pictureSize(file).isEmpty()) ? file : QString();
    // The same file as before needs neither a relayout nor a repaint.
    if (shown == m_shownFile) return;
    // Only a size change needs updateGeometry so layouts ask sizeHint again; swapping between
    // equal-sized pictures just repaints.
    const bool sizeChanged = pictureSize(shown) != pictureSize(m_shownFile);
    m_shownFile = shown;
    if (sizeChanged) updateGeometry();
    update();
}

void PictureButton::setHovered(bool on) {
    // A disabled button does not hover, so a hover request while disabled acts as leaving.
    if (on && !isEnabled()) on = false;
    m_hovered = on;
    showFile(on && !m_hoverFile.isEmpty() ? m_hoverFile : m_normalFile);
}

void PictureButton::click() {
    if (!isEnabled()) return;
    if (onClick) onClick(this);
    emit clicked();
}

QSize PictureButton::sizeHint() const {
    // Before any picture is shown, the normal file still sizes the button; with no readable
    // picture the hint is 32x32 plus the 4-pixel ring margin, i.e. 36x36.
    QSize size = pictureSize(m_shownFile.isEmpty() ? m_normalFile : m_shownFile);
    if (size.isEmpty()) size = QSize(32, 32);
    return size + QSize(4, 4);  // room for the focus ring
}

void PictureButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (!m_shownFile.isEmpty()) {
        QSize natural = pictureSize(m_shownFile);
        const QSize room = size() - QSize(4, 4);
        // Never larger than the room, never blown up past its own size.
        QSize target = natural;
        // Example: a 64x64 picture in a 40x30 widget has a 36x26 room and is drawn at 26x26; a
        // 16x16 picture in the same widget stays 16x16.
        if (target.width() > room.width() || target.height() > room.height())
            target = natural.scaled(room, Qt::KeepAspectRatio);
        const QPixmap pixmap = loadPicture(m_shownFile, devicePixelRatioF(), target);
        if (!pixmap.isNull()) {
            QPoint at((width() - target.width()) / 2, (height() - target.height()) / 2);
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

void PictureButton::enterEvent(QEnterEvent*) {
    setHovered(true);
}

void PictureButton::leaveEvent(QEvent*) {
    // Clearing the press here means that pressing, leaving, coming back and releasing does not
    // click.
    m_pressed = false;
    setHovered(false);
}

void PictureButton::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    m_pressed = true;
    update();
}

void PictureButton::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(event);
    const bool wasPressed = m_pressed;
    m_pressed = false;
    update();
    // A press dragged off the button and released elsewhere is no click.
    if (wasPressed && rect().contains(event->position().toPoint())) click();
}

void PictureButton::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Space:
            // Holding a key would otherwise click repeatedly; the repeats are still accepted so
            // they do not reach the parent.
            if (!event->isAutoRepeat()) click();
            event->accept();
            return;
        default:
            QWidget::keyPressEvent(event);
    }
}

void PictureButton::changeEvent(QEvent* event) {
    // A button disabled while pressed or hovered would otherwise keep the pressed offset or the
    // hover picture.
    if (event->type() == QEvent::EnabledChange && !isEnabled()) {
        m_pressed = false;
        setHovered(false);
    }
    QWidget::changeEvent(event);
}

}  // namespace varnolt
