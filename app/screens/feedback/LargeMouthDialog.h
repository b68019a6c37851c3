// LargeMouthDialog: the mouth diagram full size, with tongue advice and, when the learner's sound
// was heard as another phoneme, the mouth picture of what it sounded like.
#pragma once

#include <QDialog>

#include <functional>

#include "analysis/AnalysisResult.h"
#include "screens/feedback/PracticeServices.h"

class QLabel;

namespace varnolt {

class MouthDiagram;
class PictureBox;
class PictureButton;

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
