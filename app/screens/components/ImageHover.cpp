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

void TImageHover::SetImages(const QString& normal, const QString& hover) {
    normalFile = normal;
    hoverFile = hover;
    showFile(hovered && !hoverFile.isEmpty() ? hoverFile : normalFile);
}

void TImageHover::SetSkinImages(const QString& normalKey, const QString& hoverKey) {
    SetImages(SkinPictureFile(normalKey),
              hoverKey.isEmpty() ? QString() : SkinPictureFile(hoverKey));
}

void TImageHover::showFile(const QString& file) {
    // A file that is missing or unreadable clears the picture rather than keeping a stale one.
    const QString shown = (!file.isEmpty() && !PictureSize(file).isEmpty()) ? file : QString();
    if (shown == shownFile) return;
    const bool sizeChanged = PictureSize(shown) != PictureSize(shownFile);
    shownFile = shown;
    if (sizeChanged) updateGeometry();
    update();
}

void TImageHover::SetHovered(bool on) {
    if (on && !isEnabled()) on = false;
    hovered = on;
    showFile(on && !hoverFile.isEmpty() ? hoverFile : normalFile);
}

void TImageHover::Click() {
    if (!isEnabled()) return;
    if (OnClick) OnClick(this);
    emit clicked();
}

QSize TImageHover::sizeHint() const {
    QSize size = PictureSize(shownFile.isEmpty() ? normalFile : shownFile);
    if (size.isEmpty()) size = QSize(32, 32);
    return size + QSize(4, 4);  // room for the focus ring
}

void TImageHover::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (!shownFile.isEmpty()) {
        QSize natural = PictureSize(shownFile);
        const QSize room = size() - QSize(4, 4);
        // Never larger than the room, never blown up past its own size.
        QSize target = natural;
        if (target.width() > room.width() || target.height() > room.height())
            target = natural.scaled(room, Qt::KeepAspectRatio);
        const QPixmap pixmap = LoadPicture(shownFile, devicePixelRatioF(), target);
        if (!pixmap.isNull()) {
            QPoint at((width() - target.width()) / 2, (height() - target.height()) / 2);
            if (pressed) at += QPoint(1, 1);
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
    SetHovered(true);
}

void TImageHover::leaveEvent(QEvent*) {
    pressed = false;
    SetHovered(false);
}

void TImageHover::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    pressed = true;
    update();
}

void TImageHover::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(event);
    const bool wasPressed = pressed;
    pressed = false;
    update();
    // A press dragged off the button and released elsewhere is no click.
    if (wasPressed && rect().contains(event->position().toPoint())) Click();
}

void TImageHover::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Space:
            if (!event->isAutoRepeat()) Click();
            event->accept();
            return;
        default:
            QWidget::keyPressEvent(event);
    }
}

void TImageHover::changeEvent(QEvent* event) {
    if (event->type() == QEvent::EnabledChange && !isEnabled()) {
        pressed = false;
        SetHovered(false);
    }
    QWidget::changeEvent(event);
}
