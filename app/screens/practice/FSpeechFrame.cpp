#include "screens/practice/FSpeechFrame.h"

#include <QApplication>
#include <QItemSelectionModel>
#include <QTableView>
#include <QVBoxLayout>

#include "audio/TAudioGrabberUnit.h"
#include "audio/TfrmSound.h"
#include "screens/components/CVirtualListViewFrame.h"
#include "screens/components/DImagesDatamodule.h"
#include "screens/components/ImageHover.h"
#include "screens/components/SkinPictures.h"
#include "screens/components/TGradientPanel.h"
#include "screens/feedback/FeedbackCommon.h"
#include "screens/feedback/RVoiceRecorderFrame.h"
#include "screens/practice/FVoicingFrame.h"
#include "screens/practice/PracticeScoreUpload.h"
#include "shell/DUtilitiesDatamodule.h"

TPracticeScoreUploader* PracticeScoreUploader = nullptr;

namespace {

bool indiaEdition() {
    return dtmUtilities && dtmUtilities->Edition == TEdition::PellucanIndia;
}

int currentUser() {
    return dtmUtilities ? dtmUtilities->CurrentUserId : -1;
}

}  // namespace

TSpeechListInfo TfmeSpeech::ListInfo(TSpeechList list) {
    switch (list) {
        case TSpeechList::ThemeSentences:
            return {TSaveMode::ThemeItem, false, QStringLiteral("HLP_THEMES_SENTENCES")};
        case TSpeechList::ThemeWords:
            return {TSaveMode::ThemeItem, true, QStringLiteral("HLP_THEMES_WORDS")};
        case TSpeechList::WeakWords:
            return {TSaveMode::ThemeItem, false, QStringLiteral("HLP_THEMES_WORDS")};
        case TSpeechList::SoundLessonWords:
            return {TSaveMode::SoundLessonWord, true, QStringLiteral("HLP_SOUNDLESSON_WORDS")};
    }
    return {};
}

TfmeSpeech::TfmeSpeech(QWidget* parent, std::unique_ptr<TAudioIn> capture) : QFrame(parent) {
    setObjectName(QStringLiteral("fmeSpeech"));
    PaintBackground(this, SkinColour(TSkinColour::Background));

    pnlTopGrad = new TGradPanel(this);
    pnlTopGrad->setObjectName(QStringLiteral("pnlTopGrad"));
    pnlTopGrad->SetColor_1(SkinColour(TSkinColour::Background));
    pnlTopGrad->SetColor_2(SkinColour(TSkinColour::AltBackground));
    pnlTopGrad->SetHorizontal(false);
    fmeVlvw = new TfmeVlvw(pnlTopGrad);
    fmeVlvw->setObjectName(QStringLiteral("fmeVlvw"));
    fmeVlvw->SetCaption(QStringLiteral("Words"));
    if (dtmImages) fmeVlvw->SetSmallPictures(dtmImages->imgLstStatus);
    auto* top = new QVBoxLayout(pnlTopGrad);
    top->setContentsMargins(8, 8, 8, 4);
    top->addWidget(fmeVlvw);

    fmeVoicing = new TfmeVoicing(this, std::move(capture));
    TfmeVoiceRecorder* recorder = fmeVoicing->VoiceRecorder();
    recorder->imgHoverPlayTeacher->setToolTip(UiText("HEAR_TEACHER", "Hear the teacher"));
    recorder->imgHoverPlayStudent->setToolTip(UiText("HEAR_YOU", "Hear yourself"));
    recorder->imgHoverRecord->setToolTip(UiText("RECORD", "Record"));
    fmeVoicing->OnSpeechResult = [this](TfmeVoicing* block, int overall, int loudness, int timing,
                                        int pitch, int pronunciation) {
        SpeechResultPublished(block, overall, loudness, timing, pitch, pronunciation);
    };

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(pnlTopGrad, 1);
    layout->addWidget(fmeVoicing, 3);

    // The list tells of chosen rows; a cleared selection is seen on its selection model.
    fmeVlvw->OnSelect = [this](int key) { fmeVlvwlvwSelectItem(key); };
    connect(fmeVlvw->lvw->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        if (fmeVlvw->SelectedRow() < 0 && selectedItemId != -1) fmeVlvwlvwSelectItem(-1);
    });
}

TfmeSpeech::~TfmeSpeech() {
    // The list lets go of its rows before the voicing block and its recorder go.
    fmeVlvw->OnSelect = nullptr;
    disconnect(fmeVlvw->lvw->selectionModel(), nullptr, this, nullptr);
    fmeVoicing->OnSpeechResult = nullptr;
}

void TfmeSpeech::Stop() {
    fmeVoicing->Freeze();
    if (TfrmSound* sound = PracticeServices.Sound) {
        sound->StopTeacher();
        sound->CloseStudent();
    }
}

// ---- lists -----------------------------------------------------------------------------------

void TfmeSpeech::ShowThemeSentences(int themeId) {
    TDatabaseOperations* db = PracticeServices.Database();
    const int male = CurrentMale() ? 1 : 0;
    TRows<TScoredItemRow> rows;
    if (db)
        rows = indiaEdition() ? db->ListThemeItemsWithScoresById(themeId, 1, male, currentUser())
                              : db->ListThemeItemsWithScores(themeId, 1, male, currentUser());
    showList(TSpeechList::ThemeSentences, rows, -1);
}

void TfmeSpeech::ShowThemeWords(int themeId) {
    TDatabaseOperations* db = PracticeServices.Database();
    const int male = CurrentMale() ? 1 : 0;
    TRows<TScoredItemRow> rows;
    if (db)
        rows = indiaEdition() ? db->ListThemeItemsWithScoresById(themeId, 2, male, currentUser())
                              : db->ListThemeItemsWithScores(themeId, 2, male, currentUser());
    showList(TSpeechList::ThemeWords, rows, -1);
}

void TfmeSpeech::ShowWeakWords(int userId, int selectItemId) {
    TDatabaseOperations* db = PracticeServices.Database();
    showList(TSpeechList::WeakWords, db ? db->ListWeakestWords(userId) : TRows<TScoredItemRow>(),
             selectItemId);
}

void TfmeSpeech::ShowSoundLessonWords(int phoneme) {
    TDatabaseOperations* db = PracticeServices.Database();
    lessonPhoneme = phoneme;
    int accent = CurrentAccent();
    if (indiaEdition() && db) accent = db->FindAccentId(QStringLiteral("US"));
    TRows<TScoredItemRow> rows;
    if (db) {
        const TRows<TScoredLessonRow> lessons =
            db->ListWordLessons(accent, CurrentMale() ? 1 : 0, currentUser(), phoneme);
        rows.Ok = lessons.Ok;
        rows.Rows = PracticeRowsOfLessons(lessons.Rows);
    }
    showList(TSpeechList::SoundLessonWords, rows, -1);
}

void TfmeSpeech::showList(TSpeechList list, const TRows<TScoredItemRow>& rows, int selectKey) {
    const TSpeechListInfo info = ListInfo(list);
    currentList = list;
    fmeVlvw->SetColumns(PracticeColumns(info.Definition), true);
    selectedItemId = -1;
    fmeVlvw->Clear();
    fmeVoicing->ClearAll();
    saveMode = info.SaveMode;
    fmeVlvw->LoadRows(PracticeRowsText(rows.Rows, info.Definition), true, info.Definition, true);
    // The row text cannot carry the separators; the records get the texts as they are.
    for (int i = 0; i < rows.Rows.size() && i < fmeVlvw->model->Records.size(); ++i)
        fmeVlvw->model->Records[i].Values = PracticeRowValues(rows.Rows[i], info.Definition);
    fmeVlvw->model->Reset();
    if (selectKey >= 0 && fmeVlvw->SelectByKey(selectKey, true)) fmeVlvwlvwSelectItem(selectKey);
}

void TfmeSpeech::fmeVlvwlvwSelectItem(int itemId) {
    selectedItemId = itemId;
    if (itemId >= 0)
        fmeVoicing->LoadItem(itemId);
    else
        fmeVoicing->ClearAll();
}

// ---- results ---------------------------------------------------------------------------------

void TfmeSpeech::SpeechResultPublished(TfmeVoicing*, int overall, int loudness, int timing,
                                       int pitch, int pronunciation) {
    if (fmeVlvw->SelectedRow() >= 0) {
        fmeVlvw->SetSelectedValue(0, QString::number(PracticeStatusImage(overall)));
        fmeVlvw->SetSelectedValue(2, QString::number(overall));
    }
    TScores scores;
    scores.Overall = overall;
    scores.Pron = pronunciation;
    scores.Pitch = pitch;
    scores.Timing = timing;
    scores.Loudness = loudness;
    if (saveMode == TSaveMode::ThemeItem)
        saveThemeItem(scores);
    else
        saveSoundLessonWord(scores);
}

void TfmeSpeech::saveThemeItem(const TScores& scores) {
    TDatabaseOperations* db = PracticeServices.Database();
    if (!db || selectedItemId < 0) return;
    const TThemeItem item = db->LoadThemeItem(selectedItemId);
    const TTheme theme = db->LoadTheme(item.ThemeId);
    if (item.Id < 0 || theme.Id < 0 ||
        !db->SaveThemeItemScore(currentUser(), theme.Id, item.Id, item.ItemType, theme.Name,
                                item.Name, scores)) {
        notSaved();
        return;
    }
    if (PracticeScoreUploader)
        PracticeScoreUploader->UploadThemeScore(theme.Name, item.Name, scores, theme.Level,
                                                item.ItemType);
}

void TfmeSpeech::saveSoundLessonWord(const TScores& scores) {
    TDatabaseOperations* db = PracticeServices.Database();
    if (!db || selectedItemId < 0) return;
    int accent = CurrentAccent();
    if (indiaEdition()) accent = db->FindAccentId(QStringLiteral("US"));
    const int lesson = db->FindWordLessonForItem(accent, CurrentMale() ? 1 : 0, selectedItemId);
    // A word without its lesson keeps the new score in its row only.
    if (lesson < 0) return;
    const TThemeItem item = db->LoadThemeItem(selectedItemId);
    if (!db->SaveSoundLessonScore(currentUser(), lesson, 2, item.Name, scores, lessonPhoneme)) {
        notSaved();
        return;
    }
    if (PracticeScoreUploader)
        PracticeScoreUploader->UploadSoundLessonScore(item.Name, 2, lessonPhoneme, scores);
}

void TfmeSpeech::notSaved() {
    // The learner sees his score, so he must also learn that it is not kept.
    if (dtmUtilities)
        dtmUtilities->ShowWarning(
            UiText("PRACTICE_SCORE_NOT_SAVED",
                   "Your score could not be saved. It is shown, but it will not appear in your "
                   "progress."));
}
