// WordGame: the rules of the vocabulary and listening games, without a window. The learner sees
// the word's first letter and a few more; the rest are blanks he fills in. Each wrong guess (or
// each letter he asks for) costs one credit and shows one more letter; a right guess scores
// the credit left as a share of the blanks he started with.
#pragma once

#include <QString>

#include <functional>

namespace varnolt {

class WordGame {
  public:
    static constexpr QChar kBlank = QLatin1Char('_');

    enum class Verdict {
        Right,      // the guess is the word: the round is over with score()
        Revealed,   // not yet: one more letter shows, at one credit
        Failed,     // fewer than two blanks were left: the round is over with 0
    };

    // Picks the blank to fill in 0..count-1; tests replace it.
    std::function<int(int count)> choose;

    WordGame();

    // A word or definition of the content as the games show it: one character per letter (a
    // letter stored as a base letter and a separate accent becomes one, so it is one box the
    // learner can type), and no blank space around it that he could neither see nor guess.
    static QString displayText(const QString& stored);

    // A new round: the first letter and trunc(length / 5) more show.
    void start(const QString& target);
    // A guess (empty: "show me another letter").
    Verdict judge(const QString& guess);

    const QString& target() const { return m_target; }
    const QString& mask() const { return m_mask; }
    int blanks() const;
    int startBlanks() const { return m_startBlanks; }
    int credit() const { return m_credit; }
    bool active() const { return m_active; }
    // The score of a right guess: the credit left as a percentage of the starting blanks. A
    // word that started without blanks (one or two letters) scores 100.
    int score() const;

    // Puts one letter of the word into a random blank (nothing when none is left).
    void reveal();

  private:
    QString m_target;
    QString m_mask;
    int m_startBlanks = 0;
    int m_credit = 0;
    bool m_active = false;
};

}  // namespace varnolt
