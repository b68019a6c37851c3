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

    void setRow(const QString& wordText, const QString& syllableText, int phonemeIndex,
                int syllableIndex, int wordIndex, int learnerValue, int teacherValue, int score,
                const QString& learnerPicture, const QString& teacherPicture);
    void choosePart(int part);
    void selectFirstPart() override { choosePart(PartNone); }
    qint32 selectionId() const override { return id; }

    int wordIndex = 0, syllableIndex = 0, phonemeIndex = 0;
    int learnerValue = 0, teacherValue = 0;
    int chosenPart = PartNone;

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

    void showWord(int word);
    void setPlayHandler(TPlaySectionHandler handler) { m_play = std::move(handler); }
    void fmeMouthDiagramimgMouthClick();
    // The large form is shown modally; tests set this to look at it instead.
    std::function<void(class TfrmLargeMouth*)> showLargeForm;

    int word() const { return m_word; }

    TfmeItemList* fmeItemList;
    QWidget* pnlRight;
    TfmeMouthDiagram* fmeMouthDiagram;

  private:
    void phonemeRowChosen(TfmeItemListItem* row);

    const TLumeriseResult* m_result;
    TPlaySectionHandler m_play;
    int m_word = -1;
    int m_chosenWord = -1, m_chosenSyllable = -1, m_chosenPhoneme = -1;
    bool m_chosenTeacher = true;
};
