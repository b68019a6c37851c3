/*
 * Maps a score to a skin picture key and a hint text, and draws that picture as a bar. setScore
 * resolves the key to a file through the skin, keeps the file only if its size can be read, and
 * schedules a repaint. paintEvent scales the file to fit and may write the number over it.
 */
#include "widgets/ScoreBar.h"

#include <QFileInfo>
#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

#include "widgets/SkinPictures.h"

namespace varnolt {

QString scoreImageKey(int score, bool neutral) {
    if (score > 100) return QString();
    int band = 0;
    // Rounds up to the next multiple of ten: 37 gives (37 + 9) / 10 * 10 = 40, so the key is
    // PB_COLOUR_040. Scores of 0 and below keep band 0 and give 000.
    if (score > 0) band = (score + 9) / 10 * 10;  // 1..10 -> 10, 11..20 -> 20, ...
    const QString prefix = neutral ? QStringLiteral("PB_NEUTRAL_") : QStringLiteral("PB_COLOUR_");
    return prefix + QStringLiteral("%1").arg(band, 3, 10, QLatin1Char('0'));
}

QString scoreImageHint(int score) {
    if (score <= 0) return QStringLiteral("0%");
    if (score >= 100) return QStringLiteral("100%");
    return QString::number(score) + '%';
}

ScoreBar::ScoreBar(const Skin& skin, QWidget* parent) : QWidget(parent), m_skin(skin) {
    setAttribute(Qt::WA_TranslucentBackground);
    setScore(0);
}

void ScoreBar::setScore(int value, bool asNeutral) {
    m_score = value;
    m_neutral = asNeutral;
    const QString key = scoreImageKey(m_score, m_neutral);
    m_file = key.isEmpty() ? QString() : skinPictureFile(m_skin, key);
    // A key that names a missing or unreadable file is treated like no picture, so hasPicture and
    // sizeHint report the fallback.
    if (!m_file.isEmpty() && pictureSize(m_file).isEmpty()) m_file.clear();
    setToolTip(scoreImageHint(m_score));
    // The size hint depends on the picture, so the layout is asked to query it again.
    updateGeometry();
    update();
}

QSize ScoreBar::sizeHint() const {
    const QSize size = m_file.isEmpty() ? QSize() : pictureSize(m_file);
    return size.isEmpty() ? QSize(120, 16) : size;
}

void ScoreBar::setShowNumber(bool on) {
    m_showNumber = on;
    update();
}

void ScoreBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The bar keeps its picture's proportions, centred in the widget.
    const QSize natural = m_file.isEmpty() ? QSize() : pictureSize(m_file);
    if (!natural.isEmpty()) {
        const QSize target = natural.scaled(size(), Qt::KeepAspectRatio);
        const QPixmap pixmap = loadPicture(m_file, devicePixelRatioF(), target);
        if (!pixmap.isNull())
            painter.drawPixmap(QPoint((width() - target.width()) / 2,
                                      (height() - target.height()) / 2),
                               pixmap);
    }
    if (!m_showNumber || m_score <= 0 || m_score > 100) return;
    // The number in bold over the bar, on a light halo so that it reads on every colour band.
    QFont font = this->font();
    font.setBold(true);
    // Two thirds of the height, never below 9 pixels: a 16-pixel bar gets 10.
    font.setPixelSize(std::max(9, height() * 2 / 3));
    QPainterPath text;
    const QString number = QString::number(m_score);
    const QFontMetrics metrics(font);
    // Centres horizontally by the text's advance. Vertically, the baseline goes half of ascent
    // minus descent below the middle.
    const QPointF at((width() - metrics.horizontalAdvance(number)) / 2.0,
                     (height() + metrics.ascent() - metrics.descent()) / 2.0);
    text.addText(at, font, number);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.strokePath(text, QPen(QColor(255, 255, 255, 220), 3.0));
    painter.fillPath(text, QColor(20, 20, 20));
}

}  // namespace varnolt
