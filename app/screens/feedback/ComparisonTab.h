// The syllable tables of the pitch, timing and loudness tabs: for the selected word, each
// syllable's learner value against the teacher's as two bars with a comment, and a click on a
// syllable plays it from the learner's or the teacher's recording.
#pragma once

#include <QFrame>
#include <QString>

#include <functional>

#include "widgets/ItemListEntry.h"
#include "screens/feedback/FeedbackRules.h"
#include "screens/feedback/PracticeServices.h"

class QLabel;

namespace varnolt {

class ItemList;

// Plays (word, syllable, teacherRow, phoneme) — the voice recorder's PlaySection.
using PlaySectionHandler =
    std::function<void(int word, int syllable, bool teacherRow, int phoneme)>;

// The shared table; the three tabs differ in the value, the captions and the comments.
class ComparisonTab : public QFrame {
    Q_OBJECT
  public:
    ComparisonTab(const PracticeServices& services, ComparisonKind kind,
                  const AnalysisResult* result, QWidget* parent = nullptr);

    void showWord(int word);
    void setPlayHandler(PlaySectionHandler handler) { m_play = std::move(handler); }
    ComparisonKind kind() const { return m_kind; }
    int word() const { return m_word; }

    QLabel* lblAdvice;  // the advice over the table, from the kind's score
    ItemList* itemList;

  private:
    void itemListSelectionChanged(ItemListEntry* row);

    PracticeServices m_services;
    ComparisonKind m_kind;
    const AnalysisResult* m_result;
    PlaySectionHandler m_play;
    int m_word = -1;
};

class PitchTab : public ComparisonTab {
    Q_OBJECT
  public:
    PitchTab(const PracticeServices& services, const AnalysisResult* result,
             QWidget* parent = nullptr)
        : ComparisonTab(services, ComparisonKind::Pitch, result, parent) {}
};

class TimingTab : public ComparisonTab {
    Q_OBJECT
  public:
    TimingTab(const PracticeServices& services, const AnalysisResult* result,
              QWidget* parent = nullptr)
        : ComparisonTab(services, ComparisonKind::Timing, result, parent) {}
};

class LoudnessTab : public ComparisonTab {
    Q_OBJECT
  public:
    LoudnessTab(const PracticeServices& services, const AnalysisResult* result,
                QWidget* parent = nullptr)
        : ComparisonTab(services, ComparisonKind::Loudness, result, parent) {}
};

}  // namespace varnolt
