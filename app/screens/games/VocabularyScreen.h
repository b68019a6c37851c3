// VocabularyScreen: the two word games of a theme. Vocabulary: the learner reads a word's kind
// and definition and fills in its missing letters. Listening: the same after hearing the word.
// A word guessed with no help scores 100; every letter shown after the start costs its share.
#pragma once

#include <QFrame>
#include <QString>

#include "data/Records.h"
#include "screens/feedback/PracticeServices.h"
#include "screens/games/WordGame.h"

class QLabel;

namespace varnolt {

class GradientPanel;
class LetterBoxes;
class PictureButton;
class RecordListView;
class RewardPanel;

class VocabularyScreen : public QFrame {
    Q_OBJECT
  public:
    enum class Mode { Listening = 0, Vocabulary = 1 };

    explicit VocabularyScreen(const PracticeServices& services, QWidget* parent = nullptr);
    ~VocabularyScreen() override;

    // The ways in: the theme's vocabulary or listening words with the learner's scores.
    void showThemeVocabulary(int themeId);
    void showThemeListening(int themeId);

    // ---- what the learner does ----------------------------------------------------------------
    void wordSelected(int itemId);
    // A guess from the letter boxes (Enter) or the enter button.
    void judge(const QString& guess);
    // "Add another letter".
    void addLetter();
    void listen();

    Mode mode() const { return m_mode; }
    const WordGame& game() const { return m_game; }
    WordGame& game() { return m_game; }
    int currentItemId() const { return m_item.id; }
    // The score of the last finished word (-1 before any).
    int lastScore() const { return m_lastScore; }

    RecordListView* listView;
    QLabel* lblType;
    QLabel* lblDefinition;
    LetterBoxes* letterBoxes;
    PictureButton* imgEnter;
    PictureButton* imgAdd;
    PictureButton* imgListen;
    RewardPanel* reward;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QString text(const char* key, const char* defaultText) const;
    void showWords(int themeId, Mode mode);
    void startWord(int itemId);
    void finishWord(bool success);
    void resetLabels();

    PracticeServices m_services;
    GradientPanel* m_background;
    QLabel* m_step1;
    QLabel* m_step2;
    Mode m_mode = Mode::Vocabulary;
    int m_themeId = -1;
    ThemeItem m_item;
    WordGame m_game;
    int m_lastScore = -1;
};

}  // namespace varnolt
