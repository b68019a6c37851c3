/*
 * Builds a fixed 420 by 420 frameless splash dialog that shows the skin's logo above the main
 * caption, on the skin's control colour. showFor is the usual way in: it shows a new splash that
 * deletes itself when closed, and closes it after the given number of milliseconds.
 */
#include "shell/SplashWindow.h"

#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

#include "config/Skin.h"
#include "widgets/SkinPictures.h"
#include "widgets/SkinStyle.h"

namespace varnolt {

SplashWindow::SplashWindow(const Skin& skin, QWidget* parent)
    : QDialog(parent, Qt::SplashScreen | Qt::FramelessWindowHint) {
    const QString caption = skin.mainCaption();
    setObjectName(QStringLiteral("frmSplash"));
    setWindowTitle(caption);
    paintBackground(this, skinColour(skin, SkinColour::Control));
    auto* logo = new QLabel(this);
    logo->setObjectName(QStringLiteral("imgLogo"));
    logo->setAlignment(Qt::AlignCenter);
    const QPixmap picture =
        skinPicture(skin, QStringLiteral("LOGO_IMAGE"), devicePixelRatioF(), QSize(320, 320));
    // When the skin gives no logo picture, the label stays empty and only the caption shows.
    if (!picture.isNull()) logo->setPixmap(picture);
    auto* title = new QLabel(caption, this);
    title->setObjectName(QStringLiteral("lblCaption"));
    title->setFont(toFont(skin.titleFont));
    title->setAlignment(Qt::AlignCenter);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(32, 32, 32, 24);
    layout->addWidget(logo, 1);
    layout->addWidget(title);
    setFixedSize(420, 420);
}

SplashWindow* SplashWindow::showFor(int ms, const Skin& skin, QWidget* parent) {
    auto* splash = new SplashWindow(skin, parent);
    splash->setAttribute(Qt::WA_DeleteOnClose);
    splash->show();
    // The splash is the timer's context object, so if the splash was closed and freed earlier, the
    // timer's call is dropped.
    QTimer::singleShot(ms, splash, &QWidget::close);
    return splash;
}

}  // namespace varnolt
