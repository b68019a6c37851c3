// TfmePronunciation: the pronunciation tab. For the selected word, one row per phoneme of each
// syllable (TfmePhonemeScore) with the teacher's phoneme symbol, a score bar and play buttons for
// the syllable and the phoneme of either recording; beside the list, the mouth diagram of the
// chosen phoneme, which opens the large form when clicked.
#pragma once

#include <QFrame>

#include "screens/components/CItemListItems.h"
#include "screens/feedback/RComparisonFrames.h"

class QLabel;
class TfmeItemList;
class TfmeMouthDiagram;
class TImageHover;
class TPictureBox;
class TScoreBar;

class TfmePhonemeScore : public TfmeItemListItem {
    Q_OBJECT
  public:
    enum {
        PartNone = 0,
        PartTeacherSyllable = 1,
        PartLearnerSyllable = 2,
        PartTeacherPhoneme = 3,
        PartLearnerPhoneme = 4
    };

    explicit TfmePhonemeScore(QWidget* parent = nullptr);

    void SetRow(const QString& wordText, const QString& syllableText, int phonemeIndex,
                int syllableIndex, int wordIndex, int learnerValue, int teacherValue, int score,
                const QString& learnerPicture, const QString& teacherPicture);
    void ChoosePart(int part);
    void SelectFirstPart() override { ChoosePart(PartNone); }
    qint32 SelectionId() const override { return Id; }

    int WordIndex = 0, SyllableIndex = 0, PhonemeIndex = 0;
    int LearnerValue = 0, TeacherValue = 0;
    int ChosenPart = PartNone;

    QLabel* lblWord;
    QWidget* pnlUserSyllable;
    TImageHover* imgHoverUserSyllable;
    QLabel* lblUserSyllable;
    QWidget* pnlTeacherSyllable;
    TImageHover* imgHoverTeacherSyllable;
    QLabel* lblTeacherSyllable;
    QWidget* pnlPhonemeStudent;
    TImageHover* imgHoverPlayStudentPhnm;
    TPictureBox* imgPhnmStudent;
    QWidget* pnlPhonemeTeacher;
    TImageHover* imgHoverPlayPhonemeTeacher;
    TPictureBox* imgPhnmTeacher;
    TScoreBar* imgScore;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

class TfmePronunciation : public QFrame {
    Q_OBJECT
  public:
    explicit TfmePronunciation(const TLumeriseResult* result, QWidget* parent = nullptr);

    void ShowWord(int word);
    void SetPlayHandler(TPlaySectionHandler handler) { play = std::move(handler); }
    void fmeMouthDiagramimgMouthClick();
    // The large form is shown modally; tests set this to look at it instead.
    std::function<void(class TfrmLargeMouth*)> ShowLargeForm;

    int Word() const { return word; }

    TfmeItemList* fmeItemList;
    QWidget* pnlRight;
    TfmeMouthDiagram* fmeMouthDiagram;

  private:
    void PhonemeRowChosen(TfmeItemListItem* row);

    const TLumeriseResult* result;
    TPlaySectionHandler play;
    int word = -1;
    int chosenWord = -1, chosenSyllable = -1, chosenPhoneme = -1;
    bool chosenTeacher = true;
};
