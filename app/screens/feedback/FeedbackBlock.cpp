#include "screens/feedback/FeedbackBlock.h"

#include <QStackedWidget>
#include <QVBoxLayout>

#include "audio/AudioCapture.h"
#include "analysis/AnalysisClient.h"
#include "widgets/TabStrip.h"
#include "widgets/SkinPictures.h"
#include "screens/feedback/PracticeServices.h"
#include "screens/feedback/ComparisonTab.h"
#include "screens/feedback/PronunciationTab.h"
#include "screens/feedback/ScoreSummary.h"
#include "screens/feedback/VoiceRecorderWidget.h"

namespace varnolt {

namespace {

// The analyser's results, which the result frames read; an empty one while there is no analyser.
const AnalysisResult* analysisResult() {
    static const AnalysisResult kNone;
    return appPracticeServices.analysisClient ? &appPracticeServices.analysisClient->result : &kNone;
}

}  // namespace

FeedbackBlock::FeedbackBlock(QWidget* parent, std::unique_ptr<AudioCapture> capture) : QFrame(parent) {
    setObjectName(QStringLiteral("fmeVoicing"));
    paintBackground(this, skinColour(SkinColour::Background));

    scoreSummary = new ScoreSummary(this);
    scoreSummary->setObjectName(QStringLiteral("fmeScores"));
    scoreSummary->setFixedHeight(skinValue("VOICING_SCORES_HEIGHT", 70));
    pnlSpacer = makePanel(this, QStringLiteral("pnlSpacer"), skinColour(SkinColour::Control));
    pnlSpacer->setFixedHeight(4);
    recorderWidget = new VoiceRecorderWidget(this, std::move(capture));
    recorderWidget->setObjectName(QStringLiteral("fmeVoiceRecorder"));
    recorderWidget->setFixedHeight(skinValue("VOICING_RECORDER_HEIGHT", 230));

    pnlResultsAndTabs =
        makePanel(this, QStringLiteral("pnlResultsAndTabs"), skinColour(SkinColour::Control));
    pnlTabs = makePanel(pnlResultsAndTabs, QStringLiteral("pnlTabs"),
                        skinColour(SkinColour::Background));
    tabStrip = new TabStrip(pnlTabs);
    tabStrip->setObjectName(QStringLiteral("fmeFourTabs"));
    tabStrip->setCaptions(uiText("PRON", "Pronunciation"), uiText("PITCH", "Pitch"),
                             uiText("TIMING", "Timing"), uiText("LOUDNESS", "Loudness"));
    tabStrip->onTabClick = [this](int tab) { tabSelectionClick(tab); };
    auto* tabsLayout = new QVBoxLayout(pnlTabs);
    tabsLayout->setContentsMargins(0, 0, 0, 0);
    tabsLayout->addWidget(tabStrip);

    pnlResults = new QStackedWidget(pnlResultsAndTabs);
    pnlResults->setObjectName(QStringLiteral("pnlResults"));
    paintBackground(pnlResults, skinColour(SkinColour::AltBackground));
    const AnalysisResult* result = analysisResult();
    pronunciationTab = new PronunciationTab(result, pnlResults);
    pitchTab = new PitchTab(result, pnlResults);
    timingTab = new TimingTab(result, pnlResults);
    loudnessTab = new LoudnessTab(result, pnlResults);
    for (QWidget* frame : {static_cast<QWidget*>(pronunciationTab), static_cast<QWidget*>(pitchTab),
                           static_cast<QWidget*>(timingTab), static_cast<QWidget*>(loudnessTab)})
        pnlResults->addWidget(frame);

    auto* resultsLayout = new QVBoxLayout(pnlResultsAndTabs);
    resultsLayout->setContentsMargins(0, 0, 0, 0);
    resultsLayout->setSpacing(0);
    resultsLayout->addWidget(pnlTabs);
    resultsLayout->addWidget(pnlResults, 1);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(scoreSummary);
    layout->addWidget(pnlSpacer);
    layout->addWidget(recorderWidget);
    layout->addWidget(pnlResultsAndTabs, 1);
    // Without results the recorder keeps its height and the rest stays empty.
    layout->addStretch(0);

    recorderWidget->onResultsReady = [this](VoiceRecorderWidget*) { showResults(); };
    recorderWidget->onWordClicked = [this](VoiceRecorderWidget*) { wordClicked(); };
    recorderWidget->onRecordingStarted = [this](VoiceRecorderWidget*) { hideResults(); };
    pnlResultsAndTabs->hide();
}

void FeedbackBlock::hint(const QString& topic) {
    if (onHelpHint) onHelpHint(topic);
}

bool FeedbackBlock::resultsShown() const {
    return !pnlResultsAndTabs->isHidden();
}

QWidget* FeedbackBlock::resultFrame(int tab) const {
    switch (tab) {
        case TabPronunciation:
            return pronunciationTab;
        case TabPitch:
            return pitchTab;
        case TabTiming:
            return timingTab;
        case TabLoudness:
            return loudnessTab;
        default:
            return nullptr;
    }
}

void FeedbackBlock::loadItem(int itemId) {
    clearAll();
    recorderWidget->loadItem(itemId);
    hint(QStringLiteral("THEMES_RECORD"));
}

void FeedbackBlock::clearAll() {
    scoreSummary->clearScores();
    pnlResultsAndTabs->hide();
    recorderWidget->clearResults(false);
    recorderWidget->unloadItem();
    pnlResultsAndTabs->hide();
}

void FeedbackBlock::freeze() {
    recorderWidget->freeze();
}

void FeedbackBlock::showResults() {
    const AnalysisResult& r = *analysisResult();
    scoreSummary->showScores(r.overall, r.pronunciation, r.loudness, r.timing, r.pitch);
    if (onSpeechResult)
        onSpeechResult(this, r.overall, r.loudness, r.timing, r.pitch, r.pronunciation);
    // Through "no tab" so that the pronunciation tab is drawn again for the new result.
    tabSelection(TabNone);
    tabStrip->showTab(TabPronunciation);
    tabSelection(TabPronunciation);
}

void FeedbackBlock::tabSelectionClick(int tab) {
    if (tab >= TabPronunciation && tab <= TabLoudness) tabSelection(tab);
}

void FeedbackBlock::tabSelection(int tab) {
    if (tab == m_currentTab) return;
    m_currentTab = tab;
    showTab();
}

void FeedbackBlock::wordClicked() {
    showTab();
}

void FeedbackBlock::showTab() {
    hint(QStringLiteral("THEMES_FEEDBACK"));
    pnlResultsAndTabs->show();
    if (m_currentTab == TabNone) return;
    recorderWidget->setDisplayMode(m_currentTab);
    VoiceRecorderWidget* recorder = recorderWidget;
    const auto play = [recorder](int word, int syllable, bool teacherRow, int phoneme) {
        recorder->playSection(word, syllable, teacherRow, phoneme);
    };
    const int word = recorder->selectedWord();
    if (m_currentTab == TabPronunciation) {
        pronunciationTab->setPlayHandler(play);
        pnlResults->setCurrentWidget(pronunciationTab);
        pronunciationTab->showWord(word);
        return;
    }
    auto* frame = static_cast<ComparisonTab*>(resultFrame(m_currentTab));
    frame->setPlayHandler(play);
    pnlResults->setCurrentWidget(frame);
    frame->showWord(word);
}

void FeedbackBlock::hideResults() {
    pnlResultsAndTabs->hide();
    scoreSummary->clearScores();
}

}  // namespace varnolt
