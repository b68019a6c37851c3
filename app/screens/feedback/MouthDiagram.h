// MouthDiagram: the picture beside the phoneme list. A consonant shows its mouth picture; a
// vowel shows the accent's vowel chart with the teacher's and the learner's formant tracks,
// the chosen side drawn point by point in step with playback.
//
// LargeMouthDialog: the same diagram full size, with tongue advice and, when the learner's sound
// was heard as another phoneme, the mouth picture of what it sounded like.
#pragma once

#include <QDialog>
#include <QFrame>
#include <QImage>
#include <QList>

#include <functional>

#include "analysis/AnalysisResult.h"
#include "data/ContentRepository.h"
#include "screens/feedback/FeedbackRules.h"
#include "screens/feedback/PracticeServices.h"

class QLabel;
class QTimer;

namespace varnolt {

class PictureButton;

// Shows an image scaled proportionally and centred.
class PictureBox : public QWidget {
    Q_OBJECT
  public:
    explicit PictureBox(QWidget* parent = nullptr);
    void setImage(const QImage& image);
    void setPictureFile(const QString& file);  // SVG or PNG; missing: cleared
    void clear();
    bool hasPicture() const { return !m_image.isNull() || !m_file.isEmpty(); }
    const QImage& image() const { return m_image; }
    QString file() const { return m_file; }
    std::function<void()> onClick;

  protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;

  private:
    QRectF target(const QSizeF& size) const;
    QImage m_image;
    QString m_file;
};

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

class LargeMouthDialog : public QDialog {
    Q_OBJECT
  public:
    LargeMouthDialog(const PracticeServices& services, const AnalysisResult* result, int word,
                     int syllable, int phoneme, bool teacherSide, QWidget* parent = nullptr);
    ~LargeMouthDialog() override;

    // Shows one side: highlights its phoneme cell, draws it and gives the advice.
    void showSide(bool teacher);
    // Plays a side's phoneme (the practice screen's recorder), when set.
    std::function<void(int word, int syllable, bool teacherRow, int phoneme)> playPhoneme;

    MouthDiagram* mouthDiagram;
    QWidget* pnlTeacherPhoneme;
    QWidget* pnlLearnerPhoneme;
    PictureBox* imgTeacherPhoneme;
    PictureBox* imgPhnmLearner;
    PictureButton* imgHoverTeacher;
    PictureButton* imgHoverYou;
    QLabel* lblYou;
    QLabel* lblTeacher;
    QLabel* lblFeedback;
    QLabel* lblIns1;
    QLabel* lblIns2;
    QLabel* lblWrongSound;
    PictureBox* imgWrong;
    QWidget* pnlLabels;
    QLabel* lblDef1;
    QLabel* lblDef2;
    PictureButton* imgCancel;

  protected:
    void closeEvent(QCloseEvent* event) override;
    void done(int result) override;

  private:
    PracticeServices m_services;
    const AnalysisResult* m_result;
    int m_word, m_syllable, m_phoneme;
};

}  // namespace varnolt
