/*
 * Draws one polyline series stretched to fill the widget, with no axes or margins. setSeries
 * stores the points and, unless setRange has fixed the vertical range, takes low and high from the
 * points' own y values. clear drops the points and returns to the automatic range, so a fixed
 * range must be set after clear and before setSeries. paintEvent scales x from the points' own
 * extent and y from the stored range, and a left press calls onClick when one is set.
 */
#include "screens/feedback/WordChart.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace varnolt {

namespace {
const QColor kSeriesColour(0, 131, 215);
}

WordChart::WordChart(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("chrt"));
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::white);
    setPalette(p);
    setCursor(Qt::PointingHandCursor);
}

void WordChart::clear() {
    m_points.clear();
    m_fixedRange = false;
    update();
}

void WordChart::setSeries(QList<QPointF> values, int width) {
    m_points = std::move(values);
    m_penWidth = width;
    if (!m_fixedRange && !m_points.isEmpty()) {
        // Starting from the first point makes low and high come from the data and not from an
        // earlier series.
        m_low = m_high = m_points.first().y();
        for (const QPointF& p : m_points) {
            m_low = std::min(m_low, p.y());
            m_high = std::max(m_high, p.y());
        }
        // If every point has the same height, such as y = 5, high − low would be zero and
        // paintEvent would divide by it, so the range becomes 4..6.
        if (m_high <= m_low) {
            m_low -= 1;
            m_high += 1;
        }
    }
    update();
}

void WordChart::setRange(double lo, double hi) {
    m_fixedRange = true;
    m_low = lo;
    // An empty or inverted range such as setRange(3, 2) becomes 3..4, which keeps high − low
    // positive for paintEvent.
    m_high = hi > lo ? hi : lo + 1;
    update();
}

void WordChart::paintEvent(QPaintEvent*) {
    if (m_points.size() < 2) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, m_penWidth > 1);
    double minX = m_points.first().x(), maxX = minX;
    for (const QPointF& p : m_points) {
        minX = std::min(minX, p.x());
        maxX = std::max(maxX, p.x());
    }
    // Points that share one x are given a one-unit width so the x scaling never divides by zero.
    if (maxX <= minX) maxX = minX + 1;
    // The last pixel column and row are used so both ends land inside the widget; y is flipped so
    // low sits on row h: height 101, range 0..10, y = 5 gives 100 − 50 = 50.
    const double w = width() - 1, h = height() - 1;
    QPolygonF line;
    line.reserve(m_points.size());
    for (const QPointF& p : m_points)
        line.append({(p.x() - minX) / (maxX - minX) * w, h - (p.y() - m_low) / (m_high - m_low) * h});
    painter.setPen(QPen(kSeriesColour, m_penWidth));
    painter.drawPolyline(line);
}

void WordChart::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && onClick) onClick();
}

}  // namespace varnolt
