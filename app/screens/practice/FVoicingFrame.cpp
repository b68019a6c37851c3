/*
 * Builds the feedback block and drives its result area from the voice recorder's events. A
 * recording that starts hides the results and clears the scores; results that are ready fill the
 * score bar, pass the five scores to onSpeechResult and open the pronunciation tab; a newly
 * clicked word redraws the current tab. m_currentTab is the state these paths share: showTab reads
 * it to pick the stacked frame and the recorder's display mode, and only tabSelection changes it.
 */
#include "screens/practice/FVoicingFrame.h"

#include <QStackedWidget>
#include <QVBoxLayout>

#include "audio/TAudioGrabberUnit.h"
#include "audio/client/THalvikDLLUnit.h"
#include "screens/components/CFourTabsFrame.h"
#include "screens/components/SkinPictures.h"
#include "screens/feedback/FeedbackCommon.h"
#include "screens/feedback/RComparisonFrames.h"
#include "screens/feedback/RPronunciationFrame.h"
#include "screens/feedback/RScoresFrame.h"
#include "screens/feedback/RVoiceRecorderFrame.h"

namespace {

// The analyser's results, which the result frames read; an empty one while there is no analyser.
const TLumeriseResult* analysisResult() {
    // Function-local static, so the empty result lives for the whole program and the frames may
    // keep its address.
    static const TLumeriseResult kNone;
    return practiceServices.lumeriser ? &practiceServices.lumeriser->result : &kNone;
}

}  // namespace

TfmeVoicing::TfmeVoicing(QWidget* parent, std::unique_ptr<TAudioIn> capture) : QFrame(parent) {
    setObjectName(QStringLiteral("fmeVoicing"));
    paintBackground(this, skinColour(TSkinColour::Background));

    fmeScores = new TfmeScores(this);
    fmeScores->setObjectName(QStringLiteral("fmeScores"));
    fmeScores->setFixedHeight(skinValue("VOICING_SCORES_HEIGHT", 70));
    pnlSpacer = makePanel(this, QStringLiteral("pnlSpacer"), skinColour(TSkinColour::Control));
    pnlSpacer->setFixedHeight(4);
    fmeVoiceRecorder = new TfmeVoiceRecorder(this, std::move(capture));
    fmeVoiceRecorder->setObjectName(QStringLiteral("fmeVoiceRecorder"));
    fmeVoiceRecorder->setFixedHeight(skinValue("VOICING_RECORDER_HEIGHT", 230));

    pnlResultsAndTabs =
        makePanel(this, QStringLiteral("pnlResultsAndTabs"), skinColour(TSkinColour::Control));
    pnlTabs = makePanel(pnlResultsAndTabs, QStringLiteral("pnlTabs"),
                        skinColour(TSkinColour::Background));
    fmeFourTabs = new TfmeFourTabs(pnlTabs);
    fmeFourTabs->setObjectName(QStringLiteral("fmeFourTabs"));
    fmeFourTabs->setCaptions(uiText("PRON", "Pronunciation"), uiText("PITCH", "Pitch"),
                             uiText("TIMING", "Timing"), uiText("LOUDNESS", "Loudness"));
    fmeFourTabs->onTabClick = [this](int tab) { tabSelectionClick(tab); };
    auto* tabsLayout = new QVBoxLayout(pnlTabs);
    tabsLayout->setContentsMargins(0, 0, 0, 0);
    tabsLayout->addWidget(fmeFourTabs);

    pnlResults = new QStackedWidget(pnlResultsAndTabs);
    pnlResults->setObjectName(QStringLiteral("pnlResults"));
    paintBackground(pnlResults, skinColour(TSkinColour::AltBackground));
    // One pointer for all four frames, so they read the same result the score bar shows in
    // showResults.
    const TLumeriseResult* result = analysisResult();
    fmePronunciation = new TfmePronunciation(result, pnlResults);
    fmePitch = new TfmePitch(result, pnlResults);
    fmeTiming = new TfmeTiming(result, pnlResults);
    fmeLoudness = new TfmeLoudness(result, pnlResults);
    for (QWidget* frame : {static_cast<QWidget*>(fmePronunciation), static_cast<QWidget*>(fmePitch),
                           static_cast<QWidget*>(fmeTiming), static_cast<QWidget*>(fmeLoudness)})
        pnlResults->addWidget(frame);

    auto* resultsLayout = new QVBoxLayout(pnlResultsAndTabs);
    resultsLayout->setContentsMargins(0, 0, 0, 0);
    resultsLayout->setSpacing(0);
    resultsLayout->addWidget(pnlTabs);
    resultsLayout->addWidget(pnlResults, 1);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(fmeScores);
    layout->addWidget(pnlSpacer);
    layout->addWidget(fmeVoiceRecorder);
    layout->addWidget(pnlResultsAndTabs, 1);
    // Without results the recorder keeps its height and the rest stays empty.
    layout->addStretch(0);

    fmeVoiceRecorder->onResultsReady = [this](TfmeVoiceRecorder*) { showResults(); };
    fmeVoiceRecorder->onWordClicked = [this](TfmeVoiceRecorder*) { wordClicked(); };
    fmeVoiceRecorder->onRecordingStarted = [this](TfmeVoiceRecorder*) { hideResults(); };
    // Hidden until showTab first shows it, so a fresh block shows only the scores and the
    // recorder.
    pnlResultsAndTabs->hide();
}

void TfmeVoicing::hint(const QString& topic) {
    if (onHelpHint) onHelpHint(topic);
}

bool TfmeVoicing::resultsShown() const {
    // Reads the panel's own hidden flag, so the answer does not depend on whether the block itself
    // is on screen.
    return !pnlResultsAndTabs->isHidden();
}

QWidget* TfmeVoicing::resultFrame(int tab) const {
    // Any number outside 1-4, TabNone included, gives null.
    switch (tab) {
        case TabPronunciation:
            return fmePronunciation;
        case TabPitch:
            return fmePitch;
        case TabTiming:
            return fmeTiming;
        case TabLoudness:
            return fmeLoudness;
        default:
            return nullptr;
    }
}

void TfmeVoicing::loadItem(int itemId) {
    // Cleared before the recorder loads the new item, so the previous item's scores and results
    // are not left beside it.
    clearAll();
    fmeVoiceRecorder->loadItem(itemId);
    hint(QStringLiteral("THEMES_RECORD"));
}

void TfmeVoicing::clearAll() {
    fmeScores->clearScores();
    pnlResultsAndTabs->hide();
    fmeVoiceRecorder->clearResults(false);
    pnlResultsAndTabs->hide();
}

void TfmeVoicing::freeze() {
    fmeVoiceRecorder->freeze();
}

void TfmeVoicing::showResults() {
    const TLumeriseResult& r = *analysisResult();
    fmeScores->showScores(r.overall, r.pronunciation, r.loudness, r.timing, r.pitch);
    if (onSpeechResult)
        onSpeechResult(this, r.overall, r.loudness, r.timing, r.pitch, r.pronunciation);
    // Through "no tab" so that the pronunciation tab is drawn again for the new result.
    tabSelection(TabNone);
    fmeFourTabs->showTab(TabPronunciation);
    tabSelection(TabPronunciation);
}

void TfmeVoicing::tabSelectionClick(int tab) {
    if (tab >= TabPronunciation && tab <= TabLoudness) tabSelection(tab);
}

void TfmeVoicing::tabSelection(int tab) {
    // This early return is why showResults passes through TabNone: going straight to the
    // pronunciation tab while it is current would not redraw it.
    if (tab == m_currentTab) return;
    m_currentTab = tab;
    showTab();
}

// Bypasses tabSelection's early return, so the unchanged tab redraws with the recorder's new
// selected word.
void TfmeVoicing::wordClicked() {
    showTab();
}

void TfmeVoicing::showTab() {
    // The result area is shown even for TabNone, which is how the first tabSelection in
    // showResults makes it visible.
    hint(QStringLiteral("THEMES_FEEDBACK"));
    pnlResultsAndTabs->show();
    if (m_currentTab == TabNone) return;
    // The tab number is passed on unchanged as the recorder's display mode.
    fmeVoiceRecorder->setDisplayMode(m_currentTab);
    TfmeVoiceRecorder* recorder = fmeVoiceRecorder;
    // Captures the recorder, not the block, and lets a result frame play a word, syllable or
    // phoneme of the teacher row or the other one.
    const auto play = [recorder](int word, int syllable, bool teacherRow, int phoneme) {
        recorder->playSection(word, syllable, teacherRow, phoneme);
    };
    const int word = recorder->selectedWord();
    if (m_currentTab == TabPronunciation) {
        fmePronunciation->setPlayHandler(play);
        pnlResults->setCurrentWidget(fmePronunciation);
        fmePronunciation->showWord(word);
        return;
    }
    // From the strip and showResults only tabs 2-4 reach here, all of them comparison frames, so
    // the cast matches what resultFrame returns.
    auto* frame = static_cast<TfmeComparisonFrame*>(resultFrame(m_currentTab));
    frame->setPlayHandler(play);
    pnlResults->setCurrentWidget(frame);
    frame->showWord(word);
}

void TfmeVoicing::hideResults() {
    // Scores go with the result area so neither shows the previous attempt while a new one is
    // recorded.
    pnlResultsAndTabs->hide();
    fmeScores->clearScores();
}
