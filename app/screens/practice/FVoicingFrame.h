// TfmeVoicing: the feedback block of every practice screen. The score bar on top, the voice
// recorder below it, and under them the result area: a strip of four tabs (pronunciation, pitch,
// timing, loudness) over the result frame of the chosen tab, showing the word selected in the
// recorder. The result area stays hidden until an analysis has succeeded.
#pragma once

#include <QFrame>
#include <QString>

#include <functional>
#include <memory>

#include "audio/TAudioGrabberUnit.h"

class QStackedWidget;
class TfmeFourTabs;
class TfmeScores;
class TfmeVoiceRecorder;
class TfmePronunciation;
class TfmeComparisonFrame;

class TfmeVoicing : public QFrame {
    Q_OBJECT
  public:
    enum { TabNone = 0, TabPronunciation = 1, TabPitch = 2, TabTiming = 3, TabLoudness = 4 };

    // capture: the recorder's capture component (null: one on the system's default input).
    explicit TfmeVoicing(QWidget* parent = nullptr, std::unique_ptr<TAudioIn> capture = nullptr);

    void loadItem(int itemId);
    void clearAll();
    void freeze();
    TfmeVoiceRecorder* voiceRecorder() const { return fmeVoiceRecorder; }

    // The recorder's results are ready: scores, the owner's event, the pronunciation tab.
    void showResults();
    // Tabs 1-4 from the strip; anything else is ignored.
    void tabSelectionClick(int tab);
    // Shows tab t unless it is the current one already.
    void tabSelection(int tab);
    // The recorder's selected word changed: the current tab shows the new word.
    void wordClicked();
    // A new recording started: results and scores go until its analysis is done.
    void hideResults();

    int currentTab() const { return m_currentTab; }
    bool resultsShown() const;
    // The result frame of a tab (1-4).
    QWidget* resultFrame(int tab) const;

    // Arguments: the block, overall, loudness, timing, pitch, pronunciation.
    std::function<void(TfmeVoicing*, int, int, int, int, int)> onSpeechResult;
    // The help character's hint for a topic; unset when there is no help character.
    std::function<void(const QString& topic)> onHelpHint;

    TfmeScores* fmeScores;
    QWidget* pnlSpacer;
    TfmeVoiceRecorder* fmeVoiceRecorder;
    QWidget* pnlResultsAndTabs;
    QWidget* pnlTabs;
    TfmeFourTabs* fmeFourTabs;
    QStackedWidget* pnlResults;
    TfmePronunciation* fmePronunciation;
    TfmeComparisonFrame* fmePitch;
    TfmeComparisonFrame* fmeTiming;
    TfmeComparisonFrame* fmeLoudness;

  private:
    void showTab();
    void hint(const QString& topic);

    int m_currentTab = TabNone;
};
