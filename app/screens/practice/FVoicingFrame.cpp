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
    static const TLumeriseResult none;
    return PracticeServices.Lumeriser ? &PracticeServices.Lumeriser->Result : &none;
}

}  // namespace

TfmeVoicing::TfmeVoicing(QWidget* parent, std::unique_ptr<TAudioIn> capture) : QFrame(parent) {
    setObjectName(QStringLiteral("fmeVoicing"));
    PaintBackground(this, SkinColour(TSkinColour::Background));

    fmeScores = new TfmeScores(this);
    fmeScores->setObjectName(QStringLiteral("fmeScores"));
    fmeScores->setFixedHeight(SkinValue("VOICING_SCORES_HEIGHT", 70));
    pnlSpacer = MakePanel(this, QStringLiteral("pnlSpacer"), SkinColour(TSkinColour::Control));
    pnlSpacer->setFixedHeight(4);
    fmeVoiceRecorder = new TfmeVoiceRecorder(this, std::move(capture));
    fmeVoiceRecorder->setObjectName(QStringLiteral("fmeVoiceRecorder"));
    fmeVoiceRecorder->setFixedHeight(SkinValue("VOICING_RECORDER_HEIGHT", 230));

    pnlResultsAndTabs =
        MakePanel(this, QStringLiteral("pnlResultsAndTabs"), SkinColour(TSkinColour::Control));
    pnlTabs = MakePanel(pnlResultsAndTabs, QStringLiteral("pnlTabs"),
                        SkinColour(TSkinColour::Background));
    fmeFourTabs = new TfmeFourTabs(pnlTabs);
    fmeFourTabs->setObjectName(QStringLiteral("fmeFourTabs"));
    fmeFourTabs->SetCaptions(UiText("PRON", "Pronunciation"), UiText("PITCH", "Pitch"),
                             UiText("TIMING", "Timing"), UiText("LOUDNESS", "Loudness"));
    fmeFourTabs->OnTabClick = [this](int tab) { TabSelectionClick(tab); };
    auto* tabsLayout = new QVBoxLayout(pnlTabs);
    tabsLayout->setContentsMargins(0, 0, 0, 0);
    tabsLayout->addWidget(fmeFourTabs);

    pnlResults = new QStackedWidget(pnlResultsAndTabs);
    pnlResults->setObjectName(QStringLiteral("pnlResults"));
    PaintBackground(pnlResults, SkinColour(TSkinColour::AltBackground));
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

    fmeVoiceRecorder->OnResultsReady = [this](TfmeVoiceRecorder*) { ShowResults(); };
    fmeVoiceRecorder->OnWordClicked = [this](TfmeVoiceRecorder*) { WordClicked(); };
    fmeVoiceRecorder->OnRecordingStarted = [this](TfmeVoiceRecorder*) { HideResults(); };
    pnlResultsAndTabs->hide();
}

void TfmeVoicing::hint(const QString& topic) {
    if (OnHelpHint) OnHelpHint(topic);
}

bool TfmeVoicing::ResultsShown() const {
    return !pnlResultsAndTabs->isHidden();
}

QWidget* TfmeVoicing::ResultFrame(int tab) const {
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

void TfmeVoicing::LoadItem(int itemId) {
    ClearAll();
    fmeVoiceRecorder->LoadItem(itemId);
    hint(QStringLiteral("THEMES_RECORD"));
}

void TfmeVoicing::ClearAll() {
    fmeScores->ClearScores();
    pnlResultsAndTabs->hide();
    fmeVoiceRecorder->ClearResults(false);
    pnlResultsAndTabs->hide();
}

void TfmeVoicing::Freeze() {
    fmeVoiceRecorder->Freeze();
}

void TfmeVoicing::ShowResults() {
    const TLumeriseResult& r = *analysisResult();
    fmeScores->ShowScores(r.Overall, r.Pronunciation, r.Loudness, r.Timing, r.Pitch);
    if (OnSpeechResult)
        OnSpeechResult(this, r.Overall, r.Loudness, r.Timing, r.Pitch, r.Pronunciation);
    // Through "no tab" so that the pronunciation tab is drawn again for the new result.
    TabSelection(TabNone);
    fmeFourTabs->ShowTab(TabPronunciation);
    TabSelection(TabPronunciation);
}

void TfmeVoicing::TabSelectionClick(int tab) {
    if (tab >= TabPronunciation && tab <= TabLoudness) TabSelection(tab);
}

void TfmeVoicing::TabSelection(int tab) {
    if (tab == currentTab) return;
    currentTab = tab;
    showTab();
}

void TfmeVoicing::WordClicked() {
    showTab();
}

void TfmeVoicing::showTab() {
    hint(QStringLiteral("THEMES_FEEDBACK"));
    pnlResultsAndTabs->show();
    if (currentTab == TabNone) return;
    fmeVoiceRecorder->SetDisplayMode(currentTab);
    TfmeVoiceRecorder* recorder = fmeVoiceRecorder;
    const auto play = [recorder](int word, int syllable, bool teacherRow, int phoneme) {
        recorder->PlaySection(word, syllable, teacherRow, phoneme);
    };
    const int word = recorder->SelectedWord();
    if (currentTab == TabPronunciation) {
        fmePronunciation->SetPlayHandler(play);
        pnlResults->setCurrentWidget(fmePronunciation);
        fmePronunciation->ShowWord(word);
        return;
    }
    auto* frame = static_cast<TfmeComparisonFrame*>(ResultFrame(currentTab));
    frame->SetPlayHandler(play);
    pnlResults->setCurrentWidget(frame);
    frame->ShowWord(word);
}

void TfmeVoicing::HideResults() {
    pnlResultsAndTabs->hide();
    fmeScores->ClearScores();
}
