#include "screens/help/ProductsDialog.h"

#include <QGuiApplication>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include "config/Skin.h"

namespace varnolt {

namespace {

// The picture is drawn for 900 x 700; on a smaller screen it shrinks, keeping its shape, so the
// box and its close button stay on the screen.
QSize pictureSizeFor(const QWidget* parent) {
    const QSize designed(900, 700);
    const QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen();
    if (!screen) return designed;
    const QSize room = screen->availableSize() - QSize(60, 120);  // frame, margins, button
    if (room.width() <= 0 || room.height() <= 0) return designed;
    return designed.scaled(designed.boundedTo(room), Qt::KeepAspectRatio);
}

}  // namespace

ProductsDialog::ProductsDialog(const Skin& skin, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmAboutProducts"));
    setWindowTitle(skin.productName);
    auto* picture = new QLabel(this);
    picture->setObjectName(QStringLiteral("imgProducts"));
    picture->setAlignment(Qt::AlignCenter);
    const QSize size = pictureSizeFor(parent);
    picture->setFixedSize(size);
    picture->setAccessibleName(QStringLiteral("Products"));
    const QPixmap pixmap =
        QIcon(skin.skinString(QStringLiteral("PRODUCTS_IMAGE"), QString())).pixmap(size);
    if (!pixmap.isNull()) picture->setPixmap(pixmap);
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("btnOk"));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(picture, 1);
    layout->addWidget(ok, 0, Qt::AlignRight);
}

}  // namespace varnolt
