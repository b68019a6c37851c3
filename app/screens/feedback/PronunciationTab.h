// PronunciationTab: the pronunciation tab. For the selected word, one row per phoneme of each
// syllable (PhonemeScoreEntry) with the teacher's phoneme symbol, a score bar and play buttons for
// the syllable and the phoneme of either recording; beside the list, the mouth diagram of the
// chosen phoneme, which opens the large form when clicked.
#pragma once

#include <QFrame>

#include "screens/feedback/ComparisonTab.h"
#include "screens/feedback/PracticeServices.h"

class QPushButton;

namespace varnolt {

class ItemList;
class ItemListEntry;
class LargeMouthDialog;
class MouthDiagram;

class PronunciationTab : public QFrame {
    Q_OBJECT
  public:
    PronunciationTab(const PracticeServices& services, const AnalysisResult* result,
                     QWidget* parent = nullptr);

    void showWord(int word);
    void setPlayHandler(PlaySectionHandler handler) { m_play = std::move(handler); }
    void openLargeMouth();
    // The large form is shown modally; tests set this to look at it instead.
    std::function<void(LargeMouthDialog*)> showLargeForm;

    // The way from a badly said phoneme to its lessons: with these set, choosing a phoneme row
    // that scored below the pass mark offers its sound lesson, and its minimal-pair drill where
    // the course has one. The argument is the teacher's phoneme code.
    std::function<void(int phoneme)> onOpenSoundLesson;
    std::function<void(int phoneme)> onOpenMinimalPairs;
    std::function<bool(int phoneme)> hasMinimalPairs;
    // The phoneme the two buttons would open; 0 while they are hidden.
    int offeredPhoneme() const { return m_offeredPhoneme; }

    int word() const { return m_word; }

    ItemList* itemList;
    QWidget* pnlRight;
    MouthDiagram* mouthDiagram;
    QPushButton* btnSoundLesson;
    QPushButton* btnMinimalPairs;

  private:
    void phonemeRowChosen(ItemListEntry* row);
    void offerLessons(int phoneme, int score);

    PracticeServices m_services;
    const AnalysisResult* m_result;
    PlaySectionHandler m_play;
    int m_word = -1;
    int m_chosenWord = -1, m_chosenSyllable = -1, m_chosenPhoneme = -1;
    bool m_chosenTeacher = true;
    int m_offeredPhoneme = 0;
};

}  // namespace varnolt
