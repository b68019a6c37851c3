// WordChart: the chart area of a word chart panel, one line series on a fixed or automatic
// vertical range, no axes or margins, drawn with QPainter from the points kept here.
#pragma once

#include <QList>
#include <QPointF>
#include <QWidget>

#include <functional>

namespace varnolt {

// The chart area: one line series on a fixed or automatic vertical range, no axes or margins.
class WordChart : public QWidget {
    Q_OBJECT
  public:
    explicit WordChart(QWidget* parent = nullptr);
    void clear();
    void setSeries(QList<QPointF> points, int penWidth);
    // A fixed vertical range; without one the range follows the points.
    void setRange(double low, double high);
    void setAutomaticRange() { m_fixedRange = false; }
    const QList<QPointF>& points() const { return m_points; }
    double low() const { return m_low; }
    double high() const { return m_high; }

    std::function<void()> onClick;

  protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;

  private:
    QList<QPointF> m_points;
    int m_penWidth = 1;
    bool m_fixedRange = false;
    double m_low = -1, m_high = 1;
};

}  // namespace varnolt
