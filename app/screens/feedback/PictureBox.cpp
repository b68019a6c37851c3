/*
 * Paints either an in-memory image or a picture file, fitted into the widget with its aspect ratio
 * kept and centred. The two sources rule each other out: each setter clears the other, and
 * paintEvent draws the image when both could apply. A left click runs onClick when it is set.
 */
#include "screens/feedback/PictureBox.h"

#include <QMouseEvent>
#include <QPainter>

#include "widgets/SkinPictures.h"

namespace varnolt {

PictureBox::PictureBox(QWidget* parent) : QWidget(parent) {}

void PictureBox::setImage(const QImage& i) {
    m_image = i;
    m_file.clear();
    update();
}

void PictureBox::setPictureFile(const QString& f) {
    m_image = QImage();
    // A file whose size cannot be read is stored as empty, so hasPicture is false and nothing is
    // drawn.
    m_file = pictureSize(f).isEmpty() ? QString() : f;
    update();
}

void PictureBox::clear() {
    m_image = QImage();
    m_file.clear();
    update();
}

QRectF PictureBox::target(const QSizeF& size) const {
    // An empty source size gives a null rectangle, so nothing is drawn.
    if (size.isEmpty()) return {};
    // For example, a 260x200 picture in a 100x100 box fits to 100x76.9 and is offset 11.5 px down.
    const QSizeF fitted = size.scaled(QSizeF(this->size()), Qt::KeepAspectRatio);
    return {(width() - fitted.width()) / 2, (height() - fitted.height()) / 2, fitted.width(),
            fitted.height()};
}

void PictureBox::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (!m_image.isNull()) {
        // The size is divided by the device pixel ratio, so a chart drawn at 3x is fitted at its
        // logical size.
        painter.drawImage(target(QSizeF(m_image.size()) / m_image.devicePixelRatio()), m_image);
    } else if (!m_file.isEmpty()) {
        const QRectF r = target(QSizeF(pictureSize(m_file)));
        // The file is loaded at the widget's pixel ratio and target size on every paint, so it
        // stays sharp when resized.
        painter.drawPixmap(r, loadPicture(m_file, devicePixelRatioF(), r.size().toSize()), QRectF());
    }
}

void PictureBox::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && onClick) onClick();
}

}  // namespace varnolt
