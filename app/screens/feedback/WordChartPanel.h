// WordChartPanel: one word's chart in the voice recorder's teacher or learner row, with the
// word as its caption: the waveform, the pitch curve or the loudness curve of that stretch of
// the recording. Drawn with QPainter from points kept here.
#pragma once

#include <QFrame>
#include <QList>
#include <QPointF>

#include <functional>

#include "analysis/AnalysisResult.h"

class QLabel;

#include "screens/feedback/PracticeServices.h"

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

class WordChartPanel : public QFrame {
    Q_OBJECT
  public:
    // result: the analyser's results that the charts draw (kept by pointer).
    WordChartPanel(const PracticeServices& services, const AnalysisResult* result, bool teacherRow,
                   QWidget* parent = nullptr);

    void showWordChart(int word, bool skipChart, bool marked, bool teacherRow);
    void drawWaveform(int word, bool teacherRow, bool redBorder);
    void drawPitch(int word, bool teacherRow);
    void drawLoudness(int word, bool teacherRow);
    // Draws the chart in a display mode of the recorder (1 waveform, 2 pitch, 3 waveform with a
    // red border, 4 loudness).
    void drawMode(int mode);
    void setHighlight(bool on);
    void clearChart();

    bool teacherRow() const { return m_teacherRow; }
    int word() const { return m_word; }
    bool marked() const { return m_marked; }
    bool highlighted() const { return m_highlighted; }
    QString caption() const;
    int tag = 0;  // position in its row's list

    std::function<void(WordChartPanel*)> onClick;

    QFrame* pnlBorder;
    QWidget* pnlWord;
    QLabel* lblWord;
    QWidget* pnlLine;
    QWidget* pnlGraph;
    WordChart* chrt;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void clicked();
    void setBorder(const QColor& colour);
    void addSingleWordPadding(QList<QPointF>& points, double first, double last, double height,
                              bool before);

    const AnalysisResult* m_result;
    bool m_teacherRow;
    int m_word = -1;
    bool m_marked = false;
    bool m_highlighted = false;
    PracticeServices m_services;
};

}  // namespace varnolt
