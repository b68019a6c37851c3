// PracticeScreen: the practice screen. A list of items over the feedback block; choosing a row loads
// that item into the recorder, and every analysed attempt is written back into its row and saved
// as the learner's progress.
//
// Each way in fills the list from its own query and names how attempts are saved (PracticeList);
// a new list is one more entry in that table and one Show function.
#pragma once

#include <QFrame>
#include <QList>
#include <QString>

#include <functional>
#include <memory>

#include "audio/AudioCapture.h"
#include "data/AttemptHistory.h"
#include "data/ContentRepository.h"
#include "data/ProgressRepository.h"
#include "screens/feedback/PracticeServices.h"
#include "screens/practice/PracticeLists.h"

class QScrollArea;

namespace varnolt {

class GradientPanel;
class RecordListView;
class FeedbackBlock;

enum class PracticeList { ThemeSentences, ThemeWords, WeakWords, SoundLessonWords, DictionaryWords };

struct PracticeListInfo {
    SaveMode saveMode = SaveMode::ThemeItem;
    bool definition = false;
    QString helpKey;
    // The rows show the best score next to the latest (every attempt the history keeps, with
    // the sound a lesson word was practised for).
    bool bestScores = true;
};

class PracticeScreen : public QFrame {
    Q_OBJECT
  public:
    explicit PracticeScreen(const PracticeServices& services, QWidget* parent = nullptr,
                            std::unique_ptr<AudioCapture> capture = nullptr);
    ~PracticeScreen() override;

    static PracticeListInfo listInfo(PracticeList list);

    // ---- ways in ------------------------------------------------------------------------------
    void showThemeSentences(int themeId);
    void showThemeWords(int themeId);
    // The user's weakest words, with the row of selectItemId chosen (-1: none).
    void showWeakWords(int userId, int selectItemId = -1);
    void showSoundLessonWords(int phoneme);
    // The dictionary's matches, with the row of itemId chosen.
    void showDictionaryWords(const QList<ScoredItemRow>& matches, int itemId);

    // Stops playback, recording and the recorder's timers (before the screen is freed).
    void stop();

    // ---- handlers -----------------------------------------------------------------------------
    // A row was chosen (key: its item id) or the selection was cleared (-1).
    void showItem(int itemId);
    void speechResultPublished(FeedbackBlock* block, int overall, int loudness, int timing, int pitch,
                               int pronunciation);

    int selectedItemId() const { return m_selectedItemId; }
    SaveMode saveMode() const { return m_saveMode; }
    PracticeList currentList() const { return m_currentList; }
    // The sound whose word lessons are listed (SoundLessonWords).
    int lessonPhoneme() const { return m_lessonPhoneme; }
    // The skin key of the current list's quick-help page.
    QString helpKey() const { return listInfo(m_currentList).helpKey; }

    GradientPanel* pnlTopGrad;
    RecordListView* listView;
    QScrollArea* scrFeedback;  // the feedback block, scrolled as a whole on a small screen
    FeedbackBlock* feedbackBlock;

    // Where the rows' best scores come from; null: the rows show only the latest score.
    AttemptHistory* history = nullptr;

    // Below this height the feedback block is compact.
    static constexpr int kCompactHeight = 600;

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    // The rows' best scores come from scoresOf (by item) when given, else from the history of
    // the theme's items or of each item.
    void showList(PracticeList list, const QueryResult<ScoredItemRow>& rows, int selectKey,
                  int themeId = -1,
                  const std::function<ItemScoreHistory(int itemId)>& scoresOf = {});
    bool showsBestScores() const;
    Attempt attemptOf(const Scores& scores) const;
    void saveThemeItem(const Scores& scores);
    void saveSoundLessonWord(const Scores& scores);
    void notSaved();
    bool indiaEdition() const;
    int currentUser() const;

    PracticeServices m_services;
    PracticeList m_currentList = PracticeList::ThemeSentences;
    SaveMode m_saveMode = SaveMode::ThemeItem;
    int m_selectedItemId = -1;
    int m_lessonPhoneme = 0;
};

}  // namespace varnolt
