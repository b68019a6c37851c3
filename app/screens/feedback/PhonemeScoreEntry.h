// PhonemeScoreEntry: one phoneme row of the pronunciation tab: the word (first row only), the
// syllable of either recording with a play button, the phoneme pictures of either recording with a
// play button, and the phoneme's score.
#pragma once

#include <QString>

#include "widgets/ItemListEntry.h"
#include "screens/feedback/PracticeServices.h"

class QLabel;

namespace varnolt {

class PictureBox;
class PictureButton;
class ScoreBar;

class PhonemeScoreEntry : public ItemListEntry {
    Q_OBJECT
  public:
    enum {
        PartNone = 0,
        PartTeacherSyllable = 1,
        PartLearnerSyllable = 2,
        PartTeacherPhoneme = 3,
        PartLearnerPhoneme = 4
    };

    explicit PhonemeScoreEntry(const PracticeServices& services, QWidget* parent = nullptr);

    void setRow(const QString& wordText, const QString& syllableText, int phonemeIndex,
                int syllableIndex, int wordIndex, int learnerValue, int teacherValue, int score,
                const QString& learnerPicture, const QString& teacherPicture);
    void choosePart(int part);
    void selectFirstPart() override { choosePart(PartNone); }
    qint32 selectionId() const override { return id; }

    int wordIndex = 0, syllableIndex = 0, phonemeIndex = 0;
    int learnerValue = 0, teacherValue = 0;
    int score = 0;
    int chosenPart = PartNone;

    QLabel* lblWord;
    QWidget* pnlUserSyllable;
    PictureButton* imgHoverUserSyllable;
    QLabel* lblUserSyllable;
    QWidget* pnlTeacherSyllable;
    PictureButton* imgHoverTeacherSyllable;
    QLabel* lblTeacherSyllable;
    QWidget* pnlPhonemeLearner;
    PictureButton* imgHoverPlayLearnerPhnm;
    PictureBox* imgPhnmLearner;
    QWidget* pnlPhonemeTeacher;
    PictureButton* imgHoverPlayPhonemeTeacher;
    PictureBox* imgPhnmTeacher;
    ScoreBar* imgScore;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    PracticeServices m_services;
};

}  // namespace varnolt
