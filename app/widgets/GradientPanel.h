// GradientPanel: a panel that paints a two- or three-colour gradient inside its frame.
//
// With P = Percent: at 100 one gradient from Color_1 to Color_2 across the whole panel; below,
// Color_1 to Color_2 over the first max(1, L * P / 100) pixels (L = width when Horizontal, else
// height) and Color_2 to Color_3 over the rest. A segment whose two colours are equal is left
// unpainted. The gradient is drawn in bands of equal colour (GradientBands), as many as the
// largest channel difference needs.
#pragma once

#include <QColor>
#include <QFrame>
#include <QList>

namespace varnolt {

struct GradientBand {
    int from = 0;  // first pixel
    int to = 0;    // one past the last pixel
    QColor colour;
};

// The bands of one segment of length `length` from colour a to colour b (integer steps, each
// division truncating). Empty when the colours are equal or the length is not positive.
QList<GradientBand> gradientBands(const QColor& a, const QColor& b, int length);

// The split point of the first segment for a length and percent (percent already clamped).
int gradientSplit(int length, int percent);

class GradientPanel : public QFrame {
    Q_OBJECT
  public:
    explicit GradientPanel(QWidget* parent = nullptr);

    bool active() const { return m_active; }
    void setActive(bool on);
    QColor color1() const { return m_color1; }
    void setColor1(const QColor& c);
    QColor color2() const { return m_color2; }
    void setColor2(const QColor& c);
    QColor color3() const { return m_color3; }
    void setColor3(const QColor& c);
    bool horizontal() const { return m_horizontal; }
    void setHorizontal(bool on);
    int percent() const { return m_percent; }
    // Values <= 0 become 1, values >= 100 become 100.
    void setPercent(int value);

  protected:
    void paintEvent(QPaintEvent*) override;

  private:
    bool m_active = true;
    QColor m_color1;
    QColor m_color2 = Qt::white;
    QColor m_color3 = Qt::cyan;
    bool m_horizontal = true;
    int m_percent = 100;
};

}  // namespace varnolt
