// TfmeMouthDiagram: the picture beside the phoneme list. A consonant shows its mouth picture; a
// vowel shows the accent's vowel chart with the teacher's and the learner's formant tracks,
// the chosen side drawn point by point in step with playback.
//
// TfrmLargeMouth: the same diagram full size, with tongue advice and, when the learner's sound
// was heard as another phoneme, the mouth picture of what it sounded like.
#pragma once

#include <QDialog>
#include <QFrame>
#include <QImage>
#include <QList>

#include <functional>

#include "audio/client/LumeriseResults.h"
#include "data/DatabaseOperations.h"
#include "screens/feedback/FeedbackRules.h"

class QLabel;
class QTimer;
class TImageHover;

// Shows an image scaled proportionally and centred.
class TPictureBox : public QWidget {
    Q_OBJECT
  public:
    explicit TPictureBox(QWidget* parent = nullptr);
    void SetImage(const QImage& image);
    void SetPictureFile(const QString& file);  // SVG or PNG; missing: cleared
    void Clear();
    bool HasPicture() const { return !image.isNull() || !file.isEmpty(); }
    const QImage& Image() const { return image; }
    QString File() const { return file; }
    std::function<void()> OnClick;

  protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;

  private:
    QRectF target(const QSizeF& size) const;
    QImage image;
    QString file;
};

class TfmeMouthDiagram : public QFrame {
    Q_OBJECT
  public:
    static constexpr int kTickMs = 80;

    TfmeMouthDiagram(const TLumeriseResult* result, bool smallPictures, QWidget* parent = nullptr);

    void ShowPhoneme(int word, int syllable, bool teacherSide, int phoneme);
    void Clear();
    // The advice texts (empty when none): the vertical one, then the horizontal one.
    QPair<QString, QString> TongueAdvice() const;
    void tmrTimer();
    void StopAnimation();

    bool ShowsVowelChart() const { return vowelChart; }
    bool Animating() const;
    // Points drawn so far of the animated side, and the other side's when it has been drawn.
    int DrawnPoints() const { return drawnPoints; }
    bool OtherSideDrawn() const { return otherDrawn; }
    // The accent's vowel positions as drawn (phoneme value, point in the chart's own pixels).
    const QList<QPair<int, QPoint>>& VowelPositions() const { return positions; }

    std::function<void()> OnClick;
    TPictureBox* imgMouth;
    QTimer* tmr;

  private:
    void drawVowelChart();
    void drawPoints(bool teacher, int upTo);
    const TVowelPlotPoints* trajectory(bool teacher) const;
    int teacherValue() const;

    const TLumeriseResult* result;
    bool smallPictures;
    int word = -1, syllable = -1, phoneme = -1;
    bool side = true;  // true: teacher
    bool vowelChart = false;
    TVowelChartRange range;
    QImage chart;  // the chart in its own pixel grid, times kScale
    QList<QPair<int, QPoint>> positions;
    int nextIndex = 0, ticks = 0, msPerPoint = 1;
    int drawnPoints = 0;
    bool otherDrawn = false;
};

class TfrmLargeMouth : public QDialog {
    Q_OBJECT
  public:
    TfrmLargeMouth(const TLumeriseResult* result, int word, int syllable, int phoneme,
                   bool teacherSide, QWidget* parent = nullptr);
    ~TfrmLargeMouth() override;

    // Shows one side: highlights its phoneme cell, draws it and gives the advice.
    void ShowSide(bool teacher);
    // Plays a side's phoneme (the practice screen's recorder), when set.
    std::function<void(int word, int syllable, bool teacherRow, int phoneme)> PlayPhoneme;

    TfmeMouthDiagram* fmeMouthDiagram;
    QWidget* pnlTeacherPhoneme;
    QWidget* pnlStudentPhoneme;
    TPictureBox* imgTeacherPhoneme;
    TPictureBox* imgPhnmStudent;
    TImageHover* imgHoverTeacher;
    TImageHover* imgHoverYou;
    QLabel* lblYou;
    QLabel* lblTeacher;
    QLabel* lblFeedback;
    QLabel* lblIns1;
    QLabel* lblIns2;
    QLabel* lblWrongSound;
    TPictureBox* imgWrong;
    QWidget* pnlLabels;
    QLabel* lblDef1;
    QLabel* lblDef2;
    TImageHover* imgCancel;

  protected:
    void closeEvent(QCloseEvent* event) override;
    void done(int result) override;

  private:
    const TLumeriseResult* result;
    int word, syllable, phoneme;
};
