/*
 * A practice frame shows a list of sentences or words on top and a voicing block below it. Picking
 * a row loads that item into the block. Each speech result the block reports updates the selected
 * row's status and score, is saved under the current user and, when an uploader exists, is
 * uploaded. The list shown sets, through listInfo, the row layout and whether scores are stored as
 * theme items or as sound lesson words. showList and row selection set m_selectedItemId and
 * m_saveMode, and the save methods read them, so a result is stored against whatever row is
 * current when it arrives.
 */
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

// While null, scores are saved only in the local database.
TPracticeScoreUploader* practiceScoreUploader = nullptr;

namespace {

// False when no utilities module exists.
bool indiaEdition() {
    return dtmUtilities && dtmUtilities->edition == TEdition::PellucanIndia;
}

// -1 when no utilities module exists.
int currentUser() {
    return dtmUtilities ? dtmUtilities->currentUserId : -1;
}

}  // namespace

// Each list gives a save mode, a flag and the key of its column definition. Weak words share the
// theme words definition but not its flag or help. A value outside the switch gets a default-built
// info.
TSpeechListInfo TfmeSpeech::listInfo(TSpeechList list) {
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

// The list sits on a gradient panel that takes a quarter of the height (stretch 1 against 3). The
// capture device goes to the voicing block.
TfmeSpeech::TfmeSpeech(QWidget* parent, std::unique_ptr<TAudioIn> capture) : QFrame(parent) {
    setObjectName(QStringLiteral("fmeSpeech"));
    paintBackground(this, skinColour(TSkinColour::Background));

    pnlTopGrad = new TGradPanel(this);
    pnlTopGrad->setObjectName(QStringLiteral("pnlTopGrad"));
    pnlTopGrad->setColor1(skinColour(TSkinColour::Background));
    pnlTopGrad->setColor2(skinColour(TSkinColour::AltBackground));
    pnlTopGrad->setHorizontal(false);
    fmeVlvw = new TfmeVlvw(pnlTopGrad);
    fmeVlvw->setObjectName(QStringLiteral("fmeVlvw"));
    fmeVlvw->setCaption(QStringLiteral("Words"));
    // Status pictures are set only when the images module exists.
    if (dtmImages) fmeVlvw->setSmallPictures(dtmImages->imgLstStatus);
    auto* top = new QVBoxLayout(pnlTopGrad);
    top->setContentsMargins(8, 8, 8, 4);
    top->addWidget(fmeVlvw);

    fmeVoicing = new TfmeVoicing(this, std::move(capture));
    TfmeVoiceRecorder* recorder = fmeVoicing->voiceRecorder();
    recorder->imgHoverPlayTeacher->setToolTip(uiText("HEAR_TEACHER", "Hear the teacher"));
    recorder->imgHoverPlayStudent->setToolTip(uiText("HEAR_YOU", "Hear yourself"));
    recorder->imgHoverRecord->setToolTip(uiText("RECORD", "Record"));
    // Results from the voicing block are routed to speechResultPublished.
    fmeVoicing->onSpeechResult = [this](TfmeVoicing* block, int overall, int loudness, int timing,
                                        int pitch, int pronunciation) {
        speechResultPublished(block, overall, loudness, timing, pitch, pronunciation);
    };

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(pnlTopGrad, 1);
    layout->addWidget(fmeVoicing, 3);

    // The list tells of chosen rows; a cleared selection is seen on its selection model.
    fmeVlvw->onSelect = [this](int key) { fmeVlvwlvwSelectItem(key); };
    // Checking m_selectedItemId keeps a selection that is already empty from clearing the voicing
    // block again.
    connect(fmeVlvw->lvw->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        if (fmeVlvw->selectedRow() < 0 && m_selectedItemId != -1) fmeVlvwlvwSelectItem(-1);
    });
}

TfmeSpeech::~TfmeSpeech() {
    // The list lets go of its rows before the voicing block and its recorder go.
    fmeVlvw->onSelect = nullptr;
    disconnect(fmeVlvw->lvw->selectionModel(), nullptr, this, nullptr);
    fmeVoicing->onSpeechResult = nullptr;
}

// Freezes the voicing block, then stops the teacher's playback and closes the learner's recording
// when a sound form exists.
void TfmeSpeech::stop() {
    fmeVoicing->freeze();
    if (TfrmSound* sound = practiceServices.sound) {
        sound->stopTeacher();
        sound->closeStudent();
    }
}

// ---- lists -----------------------------------------------------------------------------------

void TfmeSpeech::showThemeSentences(int themeId) {
    // Sentences are asked for with item type 1 and words with type 2. The India edition uses the
    // "ById" variant of the query.
    TDatabaseOperations* db = practiceServices.database();
    const int male = currentMale() ? 1 : 0;
    TRows<TScoredItemRow> rows;
    // Without a database the list is still shown, empty, so the previous rows go away.
    if (db)
        rows = indiaEdition() ? db->listThemeItemsWithScoresById(themeId, 1, male, currentUser())
                              : db->listThemeItemsWithScores(themeId, 1, male, currentUser());
    showList(TSpeechList::ThemeSentences, rows, -1);
}

void TfmeSpeech::showThemeWords(int themeId) {
    TDatabaseOperations* db = practiceServices.database();
    const int male = currentMale() ? 1 : 0;
    TRows<TScoredItemRow> rows;
    if (db)
        rows = indiaEdition() ? db->listThemeItemsWithScoresById(themeId, 2, male, currentUser())
                              : db->listThemeItemsWithScores(themeId, 2, male, currentUser());
    showList(TSpeechList::ThemeWords, rows, -1);
}

// Lists the weakest words of the given user rather than the current one, then selects selectItemId
// when it is found among them.
void TfmeSpeech::showWeakWords(int userId, int selectItemId) {
    TDatabaseOperations* db = practiceServices.database();
    showList(TSpeechList::WeakWords, db ? db->listWeakestWords(userId) : TRows<TScoredItemRow>(),
             selectItemId);
}

void TfmeSpeech::showSoundLessonWords(int phoneme) {
    TDatabaseOperations* db = practiceServices.database();
    // Kept so that scores saved from this list carry the lesson's phoneme.
    m_lessonPhoneme = phoneme;
    int accent = currentAccent();
    // The India edition always looks up words for the accent found by the code "US".
    if (indiaEdition() && db) accent = db->findAccentId(QStringLiteral("US"));
    TRows<TScoredItemRow> rows;
    if (db) {
        const TRows<TScoredLessonRow> lessons =
            db->listWordLessons(accent, currentMale() ? 1 : 0, currentUser(), phoneme);
        // Lesson rows are converted to the item row form, and their ok flag is carried over.
        rows.ok = lessons.ok;
        rows.rows = practiceRowsOfLessons(lessons.rows);
    }
    showList(TSpeechList::SoundLessonWords, rows, -1);
}

// m_selectedItemId is reset to -1 before the list is cleared. The selection handler then does not
// clear the voicing block a second time, and clearAll is called once here. The save mode changes
// with the list, so later results go to the right table.
void TfmeSpeech::showList(TSpeechList list, const TRows<TScoredItemRow>& rows, int selectKey) {
    const TSpeechListInfo info = listInfo(list);
    m_currentList = list;
    fmeVlvw->setColumns(practiceColumns(info.definition), true);
    m_selectedItemId = -1;
    fmeVlvw->clear();
    fmeVoicing->clearAll();
    m_saveMode = info.saveMode;
    fmeVlvw->loadRows(practiceRowsText(rows.rows, info.definition), true, info.definition, true);
    // The row text cannot carry the separators; the records get the texts as they are.
    for (int i = 0; i < rows.rows.size() && i < fmeVlvw->model->records.size(); ++i)
        fmeVlvw->model->records[i].values = practiceRowValues(rows.rows[i], info.definition);
    // The model is reset after the values are replaced, so the view shows the replaced values.
    fmeVlvw->model->reset();
    // The item is loaded only when selectByKey found the key; a negative key leaves nothing
    // selected.
    if (selectKey >= 0 && fmeVlvw->selectByKey(selectKey, true)) fmeVlvwlvwSelectItem(selectKey);
}

// A negative id clears the voicing block rather than loading an item.
void TfmeSpeech::fmeVlvwlvwSelectItem(int itemId) {
    m_selectedItemId = itemId;
    if (itemId >= 0)
        fmeVoicing->loadItem(itemId);
    else
        fmeVoicing->clearAll();
}

// ---- results ---------------------------------------------------------------------------------

void TfmeSpeech::speechResultPublished(TfmeVoicing*, int overall, int loudness, int timing,
                                       int pitch, int pronunciation) {
    // Only a selected row is updated. Column 0 gets the status picture index for the overall score
    // and column 2 the score itself, so overall 80 shows "80".
    if (fmeVlvw->selectedRow() >= 0) {
        fmeVlvw->setSelectedValue(0, QString::number(practiceStatusImage(overall)));
        fmeVlvw->setSelectedValue(2, QString::number(overall));
    }
    TScores scores;
    scores.overall = overall;
    scores.pron = pronunciation;
    scores.pitch = pitch;
    scores.timing = timing;
    scores.loudness = loudness;
    // The save mode chosen by the last showList decides where the score is stored.
    if (m_saveMode == TSaveMode::ThemeItem)
        saveThemeItem(scores);
    else
        saveSoundLessonWord(scores);
}

void TfmeSpeech::saveThemeItem(const TScores& scores) {
    TDatabaseOperations* db = practiceServices.database();
    // With no database or no selected item nothing is saved, and no warning is shown.
    if (!db || m_selectedItemId < 0) return;
    const TThemeItem item = db->loadThemeItem(m_selectedItemId);
    const TTheme theme = db->loadTheme(item.themeId);
    // An item or theme that was not found (negative id), or a failed save, gives the warning and
    // no upload.
    if (item.id < 0 || theme.id < 0 ||
        !db->saveThemeItemScore(currentUser(), theme.id, item.id, item.itemType, theme.name,
                                item.name, scores)) {
        notSaved();
        return;
    }
    // The upload happens only after the local save succeeded.
    if (practiceScoreUploader)
        practiceScoreUploader->uploadThemeScore(theme.name, item.name, scores, theme.level,
                                                item.itemType);
}

void TfmeSpeech::saveSoundLessonWord(const TScores& scores) {
    TDatabaseOperations* db = practiceServices.database();
    if (!db || m_selectedItemId < 0) return;
    int accent = currentAccent();
    if (indiaEdition()) accent = db->findAccentId(QStringLiteral("US"));
    const int lesson = db->findWordLessonForItem(accent, currentMale() ? 1 : 0, m_selectedItemId);
    // A word without its lesson keeps the new score in its row only.
    if (lesson < 0) return;
    const TThemeItem item = db->loadThemeItem(m_selectedItemId);
    // A failed save warns the learner, and nothing is uploaded.
    if (!db->saveSoundLessonScore(currentUser(), lesson, 2, item.name, scores, m_lessonPhoneme)) {
        notSaved();
        return;
    }
    if (practiceScoreUploader)
        practiceScoreUploader->uploadSoundLessonScore(item.name, 2, m_lessonPhoneme, scores);
}

// The warning is shown only when the utilities module exists.
void TfmeSpeech::notSaved() {
    // The learner sees his score, so he must also learn that it is not kept.
    if (dtmUtilities)
        dtmUtilities->showWarning(
            uiText("PRACTICE_SCORE_NOT_SAVED",
                   "Your score could not be saved. It is shown, but it will not appear in your "
                   "progress."));
}
