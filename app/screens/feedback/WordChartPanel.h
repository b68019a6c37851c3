// WordChartPanel: one word's chart in the voice recorder's teacher or learner row, with the
// word as its caption: the waveform, the pitch curve or the loudness curve of that stretch of
// the recording. Drawn with QPainter from points kept here.
#pragma once

#include <QFrame>
#include <QList>
#include <QPointF>

#include <functional>

#include "analysis/AnalysisResult.h"
#include "screens/feedback/PracticeServices.h"
#include "screens/feedback/WordChart.h"

class QLabel;

namespace varnolt {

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
