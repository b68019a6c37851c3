/*
 * Builds a modal about box for the product. From top to bottom it shows the skin's logo, the
 * version, the learner's group and an OK button. The product name comes from the skin, the group
 * from the application config, and the version from a constant on AppConfig. OK accepts the
 * dialog.
 */
#include "screens/help/AboutDialog.h"

#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "config/AppConfig.h"
#include "config/Skin.h"

namespace varnolt {

AboutDialog::AboutDialog(const AppConfig& config, const Skin& skin, QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("frmAbout"));
    setWindowTitle(QStringLiteral("About ") + skin.productName);
    auto* logo = new QLabel(this);
    logo->setObjectName(QStringLiteral("imgLogo"));
    logo->setAlignment(Qt::AlignCenter);
    const QString logoFile = skin.skinString(QStringLiteral("LOGO_IMAGE"), QString());
    // If the skin names no logo or the file cannot be loaded, the pixmap is null. The label then
    // shows the product name as a heading instead, HTML-escaped so that markup in the name is
    // shown as text.
    const QPixmap picture = QIcon(logoFile).pixmap(QSize(320, 120));
    if (!picture.isNull())
        logo->setPixmap(picture);
    else
        logo->setText(QStringLiteral("<h2>%1</h2>").arg(skin.productName.toHtmlEscaped()));
    logo->setAccessibleName(skin.productName);
    auto* version = new QLabel(QStringLiteral("Version: ") + AppConfig::kVersionText, this);
    version->setObjectName(QStringLiteral("lblVersion"));
    auto* group = new QLabel(QStringLiteral("Group: %1").arg(config.group), this);
    group->setObjectName(QStringLiteral("lblGroup"));
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("btnOk"));
    // As the default button, OK is pressed by Enter.
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(logo);
    layout->addWidget(version);
    layout->addWidget(group);
    layout->addWidget(ok, 0, Qt::AlignRight);
}

}  // namespace varnolt
