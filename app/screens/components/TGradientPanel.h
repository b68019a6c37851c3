// TGradPanel: a panel that paints a two- or three-colour gradient inside its frame.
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

struct TGradientBand {
    int from = 0;  // first pixel
    int to = 0;    // one past the last pixel
    QColor colour;
};

// The bands of one segment of length `length` from colour a to colour b (integer steps, each
// division truncating). Empty when the colours are equal or the length is not positive.
QList<TGradientBand> GradientBands(const QColor& a, const QColor& b, int length);

// The split point of the first segment for a length and percent (percent already clamped).
int GradientSplit(int length, int percent);

class TGradPanel : public QFrame {
    Q_OBJECT
  public:
    explicit TGradPanel(QWidget* parent = nullptr);

    bool Active() const { return active; }
    void SetActive(bool on);
    QColor Color_1() const { return color1; }
    void SetColor_1(const QColor& c);
    QColor Color_2() const { return color2; }
    void SetColor_2(const QColor& c);
    QColor Color_3() const { return color3; }
    void SetColor_3(const QColor& c);
    bool Horizontal() const { return horizontal; }
    void SetHorizontal(bool on);
    int Percent() const { return percent; }
    // Values <= 0 become 1, values >= 100 become 100.
    void SetPercent(int value);

  protected:
    void paintEvent(QPaintEvent*) override;

  private:
    bool active = true;
    QColor color1;
    QColor color2 = Qt::white;
    QColor color3 = Qt::cyan;
    bool horizontal = true;
    int percent = 100;
};
