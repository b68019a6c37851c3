#include "screens/help/ProductsDialog.h"

#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "config/Skin.h"

namespace varnolt {

ProductsDialog::ProductsDialog(const Skin& skin, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmAboutProducts"));
    setWindowTitle(skin.productName);
    auto* picture = new QLabel(this);
    picture->setObjectName(QStringLiteral("imgProducts"));
    picture->setAlignment(Qt::AlignCenter);
    picture->setMinimumSize(900, 700);
    picture->setAccessibleName(QStringLiteral("Products"));
    const QPixmap pixmap =
        QIcon(skin.skinString(QStringLiteral("PRODUCTS_IMAGE"), QString())).pixmap(QSize(900, 700));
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
