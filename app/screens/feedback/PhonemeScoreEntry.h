// PhonemeScoreEntry: one phoneme row of the pronunciation tab: the word (first row only), the
// syllable of either recording with a play button, the symbol of the sound heard from the learner
// and of the sound expected, each with a play button, the mouth pictures of both, and the
// phoneme's score. A sound heard as another phoneme is marked.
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

    static constexpr int kRowHeight = 50;
    static constexpr int kWordWidth = 110;
    static constexpr int kMouthsWidth = 2 * (kRowHeight - 4) + 10;

    // The pictures of a row: symbols and mouth pictures of the sound heard and the sound expected
    // (empty: none).
    struct Pictures {
        QString heardSymbol, expectedSymbol;
        QString heardMouth, expectedMouth;
    };

    void setRow(const QString& wordText, const QString& syllableText, int phonemeIndex,
                int syllableIndex, int wordIndex, int learnerValue, int teacherValue, int score,
                const Pictures& pictures);
    // The learner's sound was heard as another phoneme than the one expected.
    bool heardOther() const { return m_heardOther; }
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
    QWidget* pnlMouths;
    PictureBox* imgMouthExpected;
    PictureBox* imgMouthHeard;
    ScoreBar* imgScore;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void paintPhonemeCells();

    PracticeServices m_services;
    bool m_heardOther = false;
};

}  // namespace varnolt
