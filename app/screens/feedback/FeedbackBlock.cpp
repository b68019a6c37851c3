/*
 * Builds the feedback block's widgets (score bar, spacer, voice recorder, and a hidden result area
 * with a tab strip over a stack of four result frames) and runs them from the recorder's
 * callbacks. When the recorder reports results, showResults fills the scores, raises
 * onSpeechResult and selects the pronunciation tab. A word click redraws the current tab, and a
 * new recording hides the area again. Every tab change goes through tabSelection, which records
 * m_currentTab and calls showTab. showTab points the chosen frame's play handler at the recorder,
 * switches the stack, hands over the selected word and sizes the stack with fitResults.
 */
#include "screens/feedback/FeedbackBlock.h"

#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>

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
const AnalysisResult* analysisResult(const AnalysisClient* client) {
    // A function-local static lives until program exit, so frames built while there is no analyser
    // can keep this pointer for as long as they exist.
    static const AnalysisResult kNone;
    // The pointer goes to the client's own result member, so the frames holding it see each new
    // analysis without being handed the result again.
    return client ? &client->result : &kNone;
}

}  // namespace

FeedbackBlock::FeedbackBlock(const PracticeServices& services, QWidget* parent,
                             std::unique_ptr<AudioCapture> capture)
    : QFrame(parent), m_services(services) {
    setObjectName(QStringLiteral("fmeVoicing"));
    paintBackground(this, m_services.colour(SkinColour::Background));

    scoreSummary = new ScoreSummary(m_services, this);
    scoreSummary->setObjectName(QStringLiteral("fmeScores"));
    // setCompact reads the same key with the same default, so the two must be changed together.
    scoreSummary->setFixedHeight(m_services.skinValue("VOICING_SCORES_HEIGHT", 70));
    pnlSpacer =
        makePanel(this, QStringLiteral("pnlSpacer"), m_services.colour(SkinColour::Control));
    pnlSpacer->setFixedHeight(4);
    // Ownership of the capture component passes to the recorder widget here.
    recorderWidget = new VoiceRecorderWidget(m_services, this, std::move(capture));
    recorderWidget->setObjectName(QStringLiteral("fmeVoiceRecorder"));
    recorderWidget->setFixedHeight(m_services.skinValue("VOICING_RECORDER_HEIGHT", 230));

    pnlResultsAndTabs = makePanel(this, QStringLiteral("pnlResultsAndTabs"),
                                  m_services.colour(SkinColour::Control));
    pnlTabs = makePanel(pnlResultsAndTabs, QStringLiteral("pnlTabs"),
                        m_services.colour(SkinColour::Background));
    tabStrip = new TabStrip(m_services.style(), pnlTabs);
    tabStrip->setObjectName(QStringLiteral("fmeFourTabs"));
    tabStrip->setCaptions(m_services.text("PRON", "Pronunciation"),
                          m_services.text("PITCH", "Pitch"), m_services.text("TIMING", "Timing"),
                          m_services.text("LOUDNESS", "Loudness"));
    // Strip clicks go through tabSelectionClick, which drops any tab number outside 1-4 before
    // anything changes.
    tabStrip->onTabClick = [this](int tab) { tabSelectionClick(tab); };
    auto* tabsLayout = new QVBoxLayout(pnlTabs);
    tabsLayout->setContentsMargins(0, 0, 0, 0);
    tabsLayout->addWidget(tabStrip);

    pnlResults = new QStackedWidget(pnlResultsAndTabs);
    pnlResults->setObjectName(QStringLiteral("pnlResults"));
    paintBackground(pnlResults, m_services.colour(SkinColour::AltBackground));
    // This is computed once, and all four frames are given the same pointer.
    const AnalysisResult* result = analysisResult(m_services.analysisClient);
    pronunciationTab = new PronunciationTab(m_services, result, pnlResults);
    pitchTab = new PitchTab(m_services, result, pnlResults);
    timingTab = new TimingTab(m_services, result, pnlResults);
    loudnessTab = new LoudnessTab(m_services, result, pnlResults);
    // The stack's insertion order does not matter, because showTab selects frames with
    // setCurrentWidget and not by index.
    for (QWidget* frame : {static_cast<QWidget*>(pronunciationTab), static_cast<QWidget*>(pitchTab),
                           static_cast<QWidget*>(timingTab), static_cast<QWidget*>(loudnessTab)})
        pnlResults->addWidget(frame);

    auto* resultsLayout = new QVBoxLayout(pnlResultsAndTabs);
    resultsLayout->setContentsMargins(0, 0, 0, 0);
    resultsLayout->setSpacing(0);
    resultsLayout->addWidget(pnlTabs);
    // Stretch 1 gives the result stack whatever height the result area has to spare below the
    // strip.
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

    // These three callbacks are the only way results appear, refresh or vanish; the block never
    // polls the recorder.
    recorderWidget->onResultsReady = [this](VoiceRecorderWidget*) { showResults(); };
    recorderWidget->onWordClicked = [this](VoiceRecorderWidget*) { wordClicked(); };
    recorderWidget->onRecordingStarted = [this](VoiceRecorderWidget*) { hideResults(); };
    // The area stays hidden until showTab runs, which happens through showResults.
    pnlResultsAndTabs->hide();
}

void FeedbackBlock::hint(const QString& topic) {
    // The topic is dropped when no owner has set onHelpHint.
    if (onHelpHint) onHelpHint(topic);
}

bool FeedbackBlock::resultsShown() const {
    // isHidden reads the area's own hidden flag, so this is true after showTab even while the
    // block itself is not on screen.
    return !pnlResultsAndTabs->isHidden();
}

// Maps tabs 1-4 to their frames; TabNone and any other value give nullptr.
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
    // Old scores and results are cleared before the new item loads, so nothing from the previous
    // item shows alongside it.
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
    // The result is read again here rather than kept, so the scores match the analysis that just
    // finished.
    const AnalysisResult& r = *analysisResult(m_services.analysisClient);
    // The argument order here differs from onSpeechResult's order below; check each signature
    // before reordering.
    scoreSummary->showScores(r.overall, r.pronunciation, r.loudness, r.timing, r.pitch);
    if (onSpeechResult)
        onSpeechResult(this, r.overall, r.loudness, r.timing, r.pitch, r.pronunciation);
    // Through "no tab" so that the pronunciation tab is drawn again for the new result.
    tabSelection(TabNone);
    // The strip is updated separately because tabSelection changes only the frames, never the
    // strip's look.
    tabStrip->showTab(TabPronunciation);
    tabSelection(TabPronunciation);
}

void FeedbackBlock::tabSelectionClick(int tab) {
    // Example: tab 0 (TabNone) or 5 is ignored; 2 selects pitch.
    if (tab >= TabPronunciation && tab <= TabLoudness) tabSelection(tab);
}

void FeedbackBlock::tabSelection(int tab) {
    // A repeat click on the current tab does nothing. To redraw the same tab, call wordClicked, or
    // pass through TabNone first, as showResults does.
    if (tab == m_currentTab) return;
    m_currentTab = tab;
    showTab();
}

void FeedbackBlock::wordClicked() {
    // Keeps the tab and redraws it, so the shown frame follows the recorder's newly selected word.
    showTab();
}

void FeedbackBlock::showTab() {
    // The area is shown even for TabNone. This is how showResults' TabNone step reveals the area
    // before the pronunciation tab is drawn.
    hint(QStringLiteral("THEMES_FEEDBACK"));
    pnlResultsAndTabs->show();
    if (m_currentTab == TabNone) return;
    // The recorder's display mode takes the block's tab numbers directly.
    recorderWidget->setDisplayMode(m_currentTab);
    VoiceRecorderWidget* recorder = recorderWidget;
    // The handler captures the recorder pointer, not the block, and is installed again on every
    // draw.
    const auto play = [recorder](int word, int syllable, bool teacherRow, int phoneme) {
        recorder->playSection(word, syllable, teacherRow, phoneme);
    };
    const int word = recorder->selectedWord();
    if (m_currentTab == TabPronunciation) {
        pronunciationTab->setPlayHandler(play);
        pnlResults->setCurrentWidget(pronunciationTab);
        pronunciationTab->showWord(word);
        fitResults();
        return;
    }
    // Along the paths in this file only tabs 2-4 reach here, and resultFrame maps each of them to
    // one of the three ComparisonTab frames.
    auto* frame = static_cast<ComparisonTab*>(resultFrame(m_currentTab));
    frame->setPlayHandler(play);
    pnlResults->setCurrentWidget(frame);
    frame->showWord(word);
    fitResults();
}

void FeedbackBlock::fitResults() {
    // The results take the room the shown tab needs, not the most any tab has needed: the block
    // grows with them and the practice screen scrolls it as a whole.
    if (QWidget* shown = pnlResults->currentWidget())
        pnlResults->setMinimumHeight(shown->minimumSizeHint().height());
}

void FeedbackBlock::setCompact(bool on) {
    // These are the same keys and defaults the constructor uses, so turning compact mode off
    // restores the constructor's heights.
    const int scores = m_services.skinValue("VOICING_SCORES_HEIGHT", 70);
    const int recorder = m_services.skinValue("VOICING_RECORDER_HEIGHT", 230);
    // On a small screen the recorder's two rows and the score bar give up some height, so that
    // the results start within sight.
    scoreSummary->setFixedHeight(on ? std::min(scores, 60) : scores);
    recorderWidget->setFixedHeight(on ? std::min(recorder, 176) : recorder);
}

void FeedbackBlock::hideResults() {
    // m_currentTab is left unchanged; the next showResults resets the tab anyway by passing
    // through TabNone.
    pnlResultsAndTabs->hide();
    scoreSummary->clearScores();
}

}  // namespace varnolt
