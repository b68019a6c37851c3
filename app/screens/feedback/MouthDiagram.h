// MouthDiagram: the picture beside the phoneme list. A consonant shows its mouth picture; a
// vowel shows the accent's vowel chart with the teacher's and the learner's formant tracks,
// the chosen side drawn point by point in step with playback.
#pragma once

#include <QFrame>
#include <QImage>
#include <QList>

#include <functional>

#include "analysis/AnalysisResult.h"
#include "data/ContentRepository.h"
#include "screens/feedback/FeedbackRules.h"
#include "screens/feedback/PictureBox.h"
#include "screens/feedback/PracticeServices.h"

class QLabel;
class QTimer;

namespace varnolt {

class MouthDiagram : public QFrame {
    Q_OBJECT
  public:
    static constexpr int kTickMs = 80;

    MouthDiagram(const PracticeServices& services, const AnalysisResult* result, bool smallPictures,
                 QWidget* parent = nullptr);

    void showPhoneme(int word, int syllable, bool teacherSide, int phoneme);
    void clear();
    // The advice texts (empty when none): the vertical one, then the horizontal one.
    QPair<QString, QString> tongueAdvice() const;
    void tmrTimer();
    void stopAnimation();

    bool showsVowelChart() const { return m_vowelChart; }
    bool animating() const;
    // Points drawn so far of the animated side, and the other side's when it has been drawn.
    int drawnPoints() const { return m_drawnPoints; }
    bool otherSideDrawn() const { return m_otherDrawn; }
    // The accent's vowel positions as drawn (phoneme value, point in the chart's own pixels).
    const QList<QPair<int, QPoint>>& vowelPositions() const { return m_positions; }

    std::function<void()> onClick;
    PictureBox* imgMouth;
    QTimer* tmr;

  private:
    void drawVowelChart();
    void drawPoints(bool teacher, int upTo);
    const VowelPlotPoints* trajectory(bool teacher) const;
    int teacherValue() const;

    PracticeServices m_services;
    const AnalysisResult* m_result;
    bool m_smallPictures;
    int m_word = -1, m_syllable = -1, m_phoneme = -1;
    bool m_side = true;  // true: teacher
    bool m_vowelChart = false;
    VowelChartRange m_range;
    QImage m_chart;  // the chart in its own pixel grid, times kScale
    QList<QPair<int, QPoint>> m_positions;
    int m_nextIndex = 0, m_ticks = 0, m_msPerPoint = 1;
    int m_drawnPoints = 0;
    bool m_otherDrawn = false;
};

}  // namespace varnolt
