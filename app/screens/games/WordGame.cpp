/*
 * Plays one fill-in-the-letters round without a widget: start() masks the word, judge() ends on
 * the exact word or spends a credit to reveal one more letter through choose, and score() gives
 * the credit left as a percentage of the starting blanks.
 */
#include "screens/games/WordGame.h"

#include <QList>
#include <QRandomGenerator>

#include <algorithm>

namespace varnolt {

WordGame::WordGame() {
    choose = [](int count) { return int(QRandomGenerator::global()->bounded(count)); };
}

QString WordGame::displayText(const QString& stored) {
    return stored.normalized(QString::NormalizationForm_C).trimmed();
}

void WordGame::start(const QString& target) {
    m_target = target;
    m_mask = target.left(1) + QString(std::max<qsizetype>(0, target.size() - 1), kBlank);
    // Besides the first letter, trunc(length / 5) + 1 letters show, as far as blanks last: "apple"
    // ends with two blanks, "on" with none.
    for (qsizetype i = 0; i < target.size() / 5 + 1; ++i) reveal();
    m_startBlanks = m_credit = blanks();
    m_active = !target.isEmpty();
}

int WordGame::blanks() const {
    return int(m_mask.count(kBlank));
}

void WordGame::reveal() {
    QList<qsizetype> open;
    for (qsizetype i = 0; i < m_mask.size(); ++i)
        if (m_mask.at(i) == kBlank) open << i;
    if (open.isEmpty()) return;
    const int pick = std::clamp(choose(int(open.size())), 0, int(open.size()) - 1);
    m_mask[open.at(pick)] = m_target.at(open.at(pick));
}

WordGame::Verdict WordGame::judge(const QString& guess) {
    if (guess == m_target) {
        m_active = false;
        return Verdict::Right;
    }
    // With one blank or none left, a wrong guess loses the round instead of revealing.
    if (blanks() < 2) return Verdict::Failed;
    --m_credit;
    reveal();
    return Verdict::Revealed;
}

int WordGame::score() const {
    // Words of one or two letters start with every letter shown: there is nothing to divide.
    if (m_startBlanks <= 0) return 100;
    return std::max(0, m_credit) * 100 / m_startBlanks;
}

}  // namespace varnolt
