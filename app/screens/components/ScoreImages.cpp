/*
 * Maps a score to a skin picture key in steps of ten and to a percentage tooltip. TScoreBar shows
 * that picture. SetScore resolves the key to a file, drops the file if unreadable, and relayouts;
 * paintEvent scales the picture to fit.
 */
#include "screens/components/ScoreImages.h"

#include <QFileInfo>
#include <QPainter>

#include "screens/components/SkinPictures.h"

QString ScoreImageKey(int score, bool neutral) {
    // Scores above 100 have no picture; the bar then falls back to its default size and paints
    // nothing.
    if (score > 100) return QString();
    int band = 0;
    // Example: 47 gives (47+9)/10*10 = 50, key "PB_COLOUR_050"; zero and negative scores give band
    // 0, "..._000".
    if (score > 0) band = (score + 9) / 10 * 10;  // 1..10 -> 10, 11..20 -> 20, ...
    const QString prefix = neutral ? QStringLiteral("PB_NEUTRAL_") : QStringLiteral("PB_COLOUR_");
    return prefix + QStringLiteral("%1").arg(band, 3, 10, QLatin1Char('0'));
}

QString ScoreImageHint(int score) {
    if (score <= 0) return QStringLiteral("0%");
    if (score >= 100) return QStringLiteral("100%");
    return QString::number(score) + '%';
}

TScoreBar::TScoreBar(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TranslucentBackground);
    SetScore(0);
}

void TScoreBar::SetScore(int value, bool asNeutral) {
    score = value;
    neutral = asNeutral;
    const QString key = ScoreImageKey(score, neutral);
    file = key.isEmpty() ? QString() : SkinPictureFile(key);
    // An unreadable file is dropped, so sizeHint uses 120x16 and paintEvent draws nothing.
    if (!file.isEmpty() && PictureSize(file).isEmpty()) file.clear();
    setToolTip(ScoreImageHint(score));
    updateGeometry();
    update();
}

QSize TScoreBar::sizeHint() const {
    const QSize size = file.isEmpty() ? QSize() : PictureSize(file);
    return size.isEmpty() ? QSize(120, 16) : size;
}

void TScoreBar::paintEvent(QPaintEvent*) {
    if (file.isEmpty()) return;
    // The bar keeps its picture's proportions, centred in the widget.
    QSize natural = PictureSize(file);
    if (natural.isEmpty()) return;
    // scaled fits the whole widget and may enlarge a small picture, unlike the picture button.
    QSize target = natural.scaled(size(), Qt::KeepAspectRatio);
    const QPixmap pixmap = LoadPicture(file, devicePixelRatioF(), target);
    if (pixmap.isNull()) return;
    QPainter painter(this);
    const QPoint at((width() - target.width()) / 2, (height() - target.height()) / 2);
    painter.drawPixmap(at, pixmap);
}
