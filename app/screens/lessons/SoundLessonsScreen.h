// SoundLessonsScreen: the way into the sound lessons. Step 1: a phoneme of the accent, listed
// with how often the learner has said it and his average score for it. Step 2: a kind of lesson
// for that phoneme, with his progress in it (the program's progress tracker's figures, as the
// reports show them): its words (practised on the practice screen) or its minimal pairs (the
// listening test).
#pragma once

#include <QFrame>
#include <QHash>
#include <QList>
#include <QPair>

#include <functional>

#include "screens/feedback/PracticeServices.h"

class QPushButton;

namespace varnolt {

class GradientPanel;
class ItemList;
class ItemListEntry;
class ProgressTracker;
class RecordListView;

// The learner's progress in the lessons of one phoneme and lesson type.
struct LessonProgress {
    int completed = 0;  // percent of the lessons tried
    int average = 0;    // average score of the tried lessons
};

class SoundLessonsScreen : public QFrame {
    Q_OBJECT
  public:
    // No phoneme chosen.
    static constexpr int kNoPhoneme = -32500;
    // Lesson kinds: the ids of the rows of step 2.
    enum LessonKind { WordLessons = 1, MinimalPairLessons = 2 };

    SoundLessonsScreen(const PracticeServices& services, ProgressTracker& tracker,
                       QWidget* parent = nullptr);
    ~SoundLessonsScreen() override;

    // The way in, with the phoneme to choose (kNoPhoneme: the one chosen before, if any).
    void showSoundLessons(int phoneme);

    // ---- handlers -----------------------------------------------------------------------------
    void phonemeSelected(int phoneme);
    void lessonKindClicked(ItemListEntry* row);

    int selectedPhoneme() const { return m_phoneme; }
    // The phoneme list's row of a phoneme; -1 when it has none.
    int rowOfPhoneme(int phoneme) const;
    LessonProgress progress(int phoneme, int kind) const;

    // Opens the lessons of a kind for a phoneme.
    std::function<void(int kind, int phoneme)> onOpenLessons;

    // Set while the screen was opened from a practised item: the way back to it (a button
    // offers it). Unset hides the button.
    void setReturn(std::function<void()> back);
    QPushButton* btnReturn;

    RecordListView* phonemeList;
    ItemList* kindList;

  private:
    QString text(const char* key, const char* defaultText) const;
    void prepareProgress(int accent);
    void showKindProgress();

    PracticeServices m_services;
    ProgressTracker& m_tracker;
    std::function<void()> m_return;
    GradientPanel* m_background;
    int m_phoneme = kNoPhoneme;
    QList<int> m_rowPhonemes;  // the phoneme of each row of the list
    bool m_minimalPairs = true;
};

}  // namespace varnolt
