// TfmeWordControl: one word's chart in the voice recorder's teacher or learner row, with the
// word as its caption: the waveform, the pitch curve or the loudness curve of that stretch of
// the recording. Drawn with QPainter from points kept here.
#pragma once

#include <QFrame>
#include <QList>
#include <QPointF>

#include <functional>

#include "audio/client/LumeriseResults.h"

class QLabel;

// The chart area: one line series on a fixed or automatic vertical range, no axes or margins.
class TWordChart : public QWidget {
    Q_OBJECT
  public:
    explicit TWordChart(QWidget* parent = nullptr);
    void Clear();
    void SetSeries(QList<QPointF> points, int penWidth);
    // A fixed vertical range; without one the range follows the points.
    void SetRange(double low, double high);
    void SetAutomaticRange() { fixedRange = false; }
    const QList<QPointF>& Points() const { return points; }
    double Low() const { return low; }
    double High() const { return high; }

    std::function<void()> OnClick;

  protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;

  private:
    QList<QPointF> points;
    int penWidth = 1;
    bool fixedRange = false;
    double low = -1, high = 1;
};

class TfmeWordControl : public QFrame {
    Q_OBJECT
  public:
    // result: the analyser's results that the charts draw (kept by pointer).
    TfmeWordControl(const TLumeriseResult* result, bool teacherRow, QWidget* parent = nullptr);

    void ShowWordChart(int word, bool skipChart, bool marked, bool teacherRow);
    void DrawWaveform(int word, bool teacherRow, bool redBorder);
    void DrawPitch(int word, bool teacherRow);
    void DrawLoudness(int word, bool teacherRow);
    // Draws the chart in a display mode of the recorder (1 waveform, 2 pitch, 3 waveform with a
    // red border, 4 loudness).
    void DrawMode(int mode);
    void SetHighlight(bool on);
    void ClearChart();

    bool TeacherRow() const { return teacherRow; }
    int Word() const { return word; }
    bool Marked() const { return marked; }
    bool Highlighted() const { return highlighted; }
    QString Caption() const;
    int Tag = 0;  // position in its row's list

    std::function<void(TfmeWordControl*)> OnClick;

    QFrame* pnlBorder;
    QWidget* pnlWord;
    QLabel* lblWord;
    QWidget* pnlLine;
    QWidget* pnlGraph;
    TWordChart* chrt;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void clicked();
    void setBorder(const QColor& colour);
    void addSingleWordPadding(QList<QPointF>& points, double first, double last, double height,
                              bool before);

    const TLumeriseResult* result;
    bool teacherRow;
    int word = -1;
    bool marked = false;
    bool highlighted = false;
};
