// TfmeSpeech: the practice screen. A list of items over the feedback block; choosing a row loads
// that item into the recorder, and every analysed attempt is written back into its row and saved
// as the learner's progress.
//
// Each way in fills the list from its own query and names how attempts are saved (TSpeechList);
// a new list is one more entry in that table and one Show function.
#pragma once

#include <QFrame>
#include <QList>
#include <QString>

#include <functional>
#include <memory>

#include "audio/TAudioGrabberUnit.h"
#include "data/DatabaseOperations.h"
#include "screens/practice/PracticeLists.h"

class TGradPanel;
class TfmeVlvw;
class TfmeVoicing;

enum class TSpeechList { ThemeSentences, ThemeWords, WeakWords, SoundLessonWords };

struct TSpeechListInfo {
    TSaveMode saveMode = TSaveMode::ThemeItem;
    bool definition = false;
    QString helpKey;
};

class TfmeSpeech : public QFrame {
    Q_OBJECT
  public:
    explicit TfmeSpeech(QWidget* parent = nullptr, std::unique_ptr<TAudioIn> capture = nullptr);
    ~TfmeSpeech() override;

    static TSpeechListInfo listInfo(TSpeechList list);

    // ---- ways in ------------------------------------------------------------------------------
    void showThemeSentences(int themeId);
    void showThemeWords(int themeId);
    // The user's weakest words, with the row of selectItemId chosen (-1: none).
    void showWeakWords(int userId, int selectItemId = -1);
    void showSoundLessonWords(int phoneme);

    // Stops playback, recording and the recorder's timers (before the screen is freed).
    void stop();

    // ---- handlers -----------------------------------------------------------------------------
    // A row was chosen (key: its item id) or the selection was cleared (-1).
    void fmeVlvwlvwSelectItem(int itemId);
    void speechResultPublished(TfmeVoicing* block, int overall, int loudness, int timing, int pitch,
                               int pronunciation);

    int selectedItemId() const { return m_selectedItemId; }
    TSaveMode saveMode() const { return m_saveMode; }
    TSpeechList currentList() const { return m_currentList; }
    // The skin key of the current list's quick-help page.
    QString helpKey() const { return listInfo(m_currentList).helpKey; }

    TGradPanel* pnlTopGrad;
    TfmeVlvw* fmeVlvw;
    TfmeVoicing* fmeVoicing;

  private:
    void showList(TSpeechList list, const TRows<TScoredItemRow>& rows, int selectKey);
    void saveThemeItem(const TScores& scores);
    void saveSoundLessonWord(const TScores& scores);
    void notSaved();

    TSpeechList m_currentList = TSpeechList::ThemeSentences;
    TSaveMode m_saveMode = TSaveMode::ThemeItem;
    int m_selectedItemId = -1;
    int m_lessonPhoneme = 0;
};
