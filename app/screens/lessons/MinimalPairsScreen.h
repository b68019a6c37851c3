// MinimalPairsScreen: the listening test of a minimal pair ("Ship or chip"). The learner picks a
// pair from the lessons that contrast the chosen phoneme, hears one of its two words at random
// and clicks the word he heard; five plays make one test, each right answer worth 20 points.
// After the fifth answer the score is saved under both phonemes of the pair, a reward shows,
// and the next pair of the list is chosen.
#pragma once

#include <QFrame>
#include <QList>
#include <QString>

#include <array>
#include <functional>

#include "data/Records.h"
#include "screens/feedback/PracticeServices.h"

class QLabel;
class QPushButton;

namespace varnolt {

class AttemptHistory;
class GradientPanel;
class PictureButton;
class RecordListView;
class RewardPanel;

class MinimalPairsScreen : public QFrame {
    Q_OBJECT
  public:
    static constexpr int kPlays = 5;
    static constexpr int kPointsPerAnswer = 20;

    explicit MinimalPairsScreen(const PracticeServices& services, QWidget* parent = nullptr);
    ~MinimalPairsScreen() override;

    // The way in: the minimal pairs that contrast the phoneme, with the learner's scores.
    void showMinimalPairs(int phoneme);
    // Whether the course has a minimal pair contrasting the phoneme for the learner's voice.
    static bool hasPairs(const PracticeServices& services, int phoneme);

    // ---- what the learner does ----------------------------------------------------------------
    // The row of a lesson was chosen (-1: the choice was cleared).
    void pairSelected(int lessonId);
    // He clicked the first word (1) or the second (0).
    void answer(int firstWord);
    // Plays the current word again.
    void replay();

    // 0 idle, 1..5 while a test runs, 6 after the fifth answer until the reward has ended.
    int attempt() const { return m_attempt; }
    int score() const { return m_score; }
    // 1 when the word played is the pair's first word, 0 when the second.
    int rightAnswer() const { return m_rightAnswer; }
    const SoundLesson& lesson() const { return m_lesson; }
    int phoneme() const { return m_phoneme; }

    // Where the rows' best scores come from; null: the rows show only the latest score.
    AttemptHistory* history = nullptr;

    // Chooses which word to play: 0 the first, 1 the second; tests replace it.
    std::function<int()> chooseWord;

    // Set while the screen was opened from a practised item: the way back to it (a button
    // offers it). Unset hides the button.
    void setReturn(std::function<void()> back);
    QPushButton* btnReturn;

    RecordListView* listView;
    QLabel* lblItem1;
    QLabel* lblItem2;
    PictureButton* imgItem1;
    PictureButton* imgItem2;
    PictureButton* imgHoverPlay;
    std::array<QLabel*, kPlays> imgAttempts{};
    RewardPanel* reward;

  private:
    QString text(const char* key, const char* defaultText) const;
    int accentId() const;
    void startPair(int lessonId);
    void playRandomWord();
    void playCurrent();
    void finishTest();
    void rewardFinished();
    void clearPair();
    void setAttemptBox(int index, const char* skinKey);
    void updatePlayButton();

    PracticeServices m_services;
    std::function<void()> m_return;
    GradientPanel* m_background;
    int m_phoneme = 0;
    SoundLesson m_lesson;
    ThemeItem m_item1;
    ThemeItem m_item2;
    int m_attempt = 0;
    int m_score = 0;
    int m_rightAnswer = 1;
    QString m_playedFile;
    bool m_playing = false;
};

}  // namespace varnolt
