// FeedbackBlock: the feedback block of every practice screen. The score bar on top, the voice
// recorder below it, and under them the result area: a strip of four tabs (pronunciation, pitch,
// timing, loudness) over the result frame of the chosen tab, showing the word selected in the
// recorder. The result area stays hidden until an analysis has succeeded.
#pragma once

#include <QFrame>
#include <QString>

#include <functional>
#include <memory>

#include "audio/AudioCapture.h"
#include "screens/feedback/PracticeServices.h"

class QStackedWidget;

namespace varnolt {

class TabStrip;
class ScoreSummary;
class VoiceRecorderWidget;
class PronunciationTab;
class ComparisonTab;

class FeedbackBlock : public QFrame {
    Q_OBJECT
  public:
    enum { TabNone = 0, TabPronunciation = 1, TabPitch = 2, TabTiming = 3, TabLoudness = 4 };

    // capture: the recorder's capture component (null: one on the system's default input).
    FeedbackBlock(const PracticeServices& services, QWidget* parent = nullptr,
                  std::unique_ptr<AudioCapture> capture = nullptr);

    void loadItem(int itemId);
    void clearAll();
    void freeze();
    VoiceRecorderWidget* voiceRecorder() const { return recorderWidget; }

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
    // A small screen: a lower score bar and recorder.
    void setCompact(bool on);

    int currentTab() const { return m_currentTab; }
    bool resultsShown() const;
    // The result frame of a tab (1-4).
    QWidget* resultFrame(int tab) const;

    // Arguments: the block, overall, loudness, timing, pitch, pronunciation.
    std::function<void(FeedbackBlock*, int, int, int, int, int)> onSpeechResult;
    // The help character's hint for a topic; unset when there is no help character.
    std::function<void(const QString& topic)> onHelpHint;

    ScoreSummary* scoreSummary;
    QWidget* pnlSpacer;
    VoiceRecorderWidget* recorderWidget;
    QWidget* pnlResultsAndTabs;
    QWidget* pnlTabs;
    TabStrip* tabStrip;
    QStackedWidget* pnlResults;
    PronunciationTab* pronunciationTab;
    ComparisonTab* pitchTab;
    ComparisonTab* timingTab;
    ComparisonTab* loudnessTab;

  private:
    void showTab();
    void fitResults();
    void hint(const QString& topic);

    PracticeServices m_services;
    int m_currentTab = TabNone;
};

}  // namespace varnolt
