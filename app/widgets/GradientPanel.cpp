/*
 * Splits a colour gradient into solid bands and paints them inside a frame. gradientBands works in
 * channel values scaled by 100 and picks a band width so the band count roughly matches the
 * largest channel difference. paintEvent draws the frame first, then fills the contents rectangle.
 * It paints one segment when percent is 100, otherwise two segments that meet at gradientSplit.
 * Every setter stores its value and calls update(), so the next paint uses it.
 */
#include "widgets/GradientPanel.h"

#include <QApplication>
#include <QPainter>

#include <algorithm>
#include <cstdlib>

namespace varnolt {

QList<GradientBand> gradientBands(const QColor& a, const QColor& b, int length) {
    QList<GradientBand> bands;
    if (length <= 0) return bands;
    // Channels scaled by 100 so that the per-band step keeps two decimals in integers.
    const int start[3] = {a.red() * 100, a.green() * 100, a.blue() * 100};
    const int diff[3] = {b.red() * 100 - start[0], b.green() * 100 - start[1],
                         b.blue() * 100 - start[2]};
    // The largest scaled channel difference sets how many colour steps the segment needs.
    const int steps = std::max({std::abs(diff[0]), std::abs(diff[1]), std::abs(diff[2])});
    if (steps == 0) return bands;
    // The width is about length divided by the number of whole colour steps, rounded up, and is 1
    // pixel when there are more steps than pixels. Example: black to (10,0,0) over 100 pixels
    // gives steps 1000 and width (10 + 99) * 100 / 1000 = 10, so there are 10 bands.
    const int width = steps < length * 100 ? (steps / 100 + length - 1) * 100 / steps : 1;
    const int count = length / width;
    if (count <= 0) {
        bands.append({0, length, b});
        return bands;
    }
    // h runs up to count inclusive, so when length is not a multiple of width the extra band
    // covers the remainder; otherwise the from >= length test ends the loop.
    for (int h = 0; h <= count; ++h) {
        const int from = h * width;
        if (from >= length) break;
        const int to = h == count ? length : std::min(from + width, length);
        int channel[3];
        // Each channel moves by h/count of its difference. With the example above, band h gets red
        // h, so the bands run 0..9.
        for (int c = 0; c < 3; ++c) channel[c] = (diff[c] / count * h) / 100 + start[c] / 100;
        bands.append({from, to, QColor(channel[0], channel[1], channel[2])});
    }
    if (!bands.isEmpty()) bands.last().to = length;
    return bands;
}

int gradientSplit(int length, int percent) {
    // The result is at least 1, so the first segment never vanishes. Example: length 2 at 10
    // percent gives 0, which becomes 1.
    return std::max(1, length * percent / 100);
}

GradientPanel::GradientPanel(QWidget* parent) : QFrame(parent) {
    // Color_1 starts as the application palette's button colour, not as a fixed colour.
    m_color1 = QApplication::palette().color(QPalette::Button);
}

void GradientPanel::setActive(bool on) {
    m_active = on;
    update();
}
void GradientPanel::setColor1(const QColor& c) {
    m_color1 = c;
    update();
}
void GradientPanel::setColor2(const QColor& c) {
    m_color2 = c;
    update();
}
void GradientPanel::setColor3(const QColor& c) {
    m_color3 = c;
    update();
}
void GradientPanel::setHorizontal(bool on) {
    m_horizontal = on;
    update();
}
void GradientPanel::setPercent(int value) {
    m_percent = std::clamp(value, 1, 100);
    update();
}

void GradientPanel::paintEvent(QPaintEvent* event) {
    // The frame is drawn before the bands, and the bands stay inside contentsRect, so they never
    // cover the border.
    QFrame::paintEvent(event);
    if (!m_active) return;
    const QRect area = contentsRect();
    const int length = m_horizontal ? area.width() : area.height();
    if (length <= 0) return;
    QPainter painter(this);
    auto paintSegment = [&](const QColor& a, const QColor& b, int offset, int segmentLength) {
        for (const GradientBand& band : gradientBands(a, b, segmentLength)) {
            const QRect r = m_horizontal ? QRect(area.left() + offset + band.from, area.top(),
                                               band.to - band.from, area.height())
                                       : QRect(area.left(), area.top() + offset + band.from,
                                               area.width(), band.to - band.from);
            painter.fillRect(r, band.colour);
        }
    };
    if (m_percent >= 100) {
        paintSegment(m_color1, m_color2, 0, length);
        return;
    }
    // A second segment of length 0 produces no bands, so it paints nothing.
    const int split = std::min(gradientSplit(length, m_percent), length);
    paintSegment(m_color1, m_color2, 0, split);
    paintSegment(m_color2, m_color3, split, length - split);
}

}  // namespace varnolt
