/*
 * Shows a list of practice items above a scrolled feedback block, loads the chosen row's item into
 * the recorder, and turns each analysed attempt into row updates and a saved attempt. Each show
 * function queries its rows and passes them to showList. showList records the list kind, takes the
 * columns and save mode from listInfo, and fills the list, with best scores when a history is
 * attached. Row choices reach showItem through the list's callback and its selection model.
 * Results come back through the feedback block's onSpeechResult into speechResultPublished, which
 * updates the row of m_selectedItemId and saves through saveThemeItem or saveSoundLessonWord
 * according to m_saveMode.
 */
#include "screens/practice/PracticeScreen.h"

#include <QApplication>
#include <QItemSelectionModel>
#include <QResizeEvent>
#include <QScrollArea>
#include <QTableView>
#include <QVBoxLayout>

#include "audio/AudioCapture.h"
#include "audio/SoundPlayer.h"
#include "analysis/AnalysisClient.h"
#include "data/AttemptHistory.h"
#include "widgets/RecordListView.h"
#include "widgets/PictureLists.h"
#include "widgets/PictureButton.h"
#include "widgets/SkinPictures.h"
#include "widgets/GradientPanel.h"
#include "screens/feedback/PracticeServices.h"
#include "screens/feedback/VoiceRecorderWidget.h"
#include "screens/feedback/FeedbackBlock.h"
#include "screens/practice/PracticeScoreUploader.h"
#include "config/AppConfig.h"
#include "config/MessagePresenter.h"
#include "config/Session.h"

namespace varnolt {


// The India edition reads theme items through the ById queries, and it looks up sound lessons in
// the accent found under "US" whatever accent the session holds.
bool PracticeScreen::indiaEdition() const {
    return m_services.config.edition == Edition::PellucanIndia;
}

int PracticeScreen::currentUser() const {
    return m_services.session.currentUserId;
}

// Gives each list its save mode, whether rows show definitions, and its help key. No case sets
// bestScores, so it keeps its default of true and only the attached history decides whether best
// scores show. Definitions show for theme words, sound lesson words and dictionary words, not for
// sentences or weak words.
PracticeListInfo PracticeScreen::listInfo(PracticeList list) {
    switch (list) {
        case PracticeList::ThemeSentences:
            return {SaveMode::ThemeItem, false, QStringLiteral("HLP_THEMES_SENTENCES")};
        case PracticeList::ThemeWords:
            return {SaveMode::ThemeItem, true, QStringLiteral("HLP_THEMES_WORDS")};
        case PracticeList::WeakWords:
            return {SaveMode::ThemeItem, false, QStringLiteral("HLP_THEMES_WORDS")};
        case PracticeList::SoundLessonWords:
            // A word lesson's score is kept per lesson and sound, not per item.
            return {SaveMode::SoundLessonWord, true, QStringLiteral("HLP_SOUNDLESSON_WORDS")};
        case PracticeList::DictionaryWords:
            return {SaveMode::ThemeItem, true, QStringLiteral("HLP_DICTIONARY_WORDS")};
    }
    // Reached only for a value outside the enum; the default info saves as a theme item and has no
    // help key.
    return {};
}

PracticeScreen::PracticeScreen(const PracticeServices& services, QWidget* parent,
                               std::unique_ptr<AudioCapture> capture)
    : QFrame(parent), m_services(services) {
    setObjectName(QStringLiteral("fmeSpeech"));
    paintBackground(this, m_services.colour(SkinColour::Background));

    pnlTopGrad = new GradientPanel(this);
    pnlTopGrad->setObjectName(QStringLiteral("pnlTopGrad"));
    pnlTopGrad->setColor1(m_services.colour(SkinColour::Background));
    pnlTopGrad->setColor2(m_services.colour(SkinColour::AltBackground));
    pnlTopGrad->setHorizontal(false);
    listView = new RecordListView(m_services.style(), pnlTopGrad);
    listView->setObjectName(QStringLiteral("fmeVlvw"));
    listView->setCaption(QStringLiteral("Words"));
    listView->setSmallPictures(m_services.pictures.imgLstStatus);
    // The model asks for a row's definition by item id, and the content repository answers it.
    listView->model()->setDefinitionLookup(
        [this](int itemId) { return m_services.content.itemDefinition(itemId); });
    // Tab leaves the list for the recorder instead of moving from cell to cell.
    listView->lvw->setTabKeyNavigation(false);
    auto* top = new QVBoxLayout(pnlTopGrad);
    top->setContentsMargins(8, 8, 8, 4);
    top->addWidget(listView);

    // The feedback block scrolls as a whole: on a small screen its results lie below the
    // recorder, never in a scrolled box of their own.
    scrFeedback = new QScrollArea(this);
    scrFeedback->setObjectName(QStringLiteral("scrFeedback"));
    scrFeedback->setFrameShape(QFrame::NoFrame);
    scrFeedback->setWidgetResizable(true);
    scrFeedback->setFocusPolicy(Qt::NoFocus);
    paintBackground(scrFeedback->viewport(), m_services.colour(SkinColour::Background));
    // Made without a parent: setWidget below reparents it into the scroll area, which then owns
    // it. The capture passed to this screen moves on to the block.
    feedbackBlock = new FeedbackBlock(m_services, nullptr, std::move(capture));
    scrFeedback->setWidget(feedbackBlock);
    VoiceRecorderWidget* recorder = feedbackBlock->voiceRecorder();
    recorder->imgHoverPlayTeacher->setToolTip(m_services.text("HEAR_TEACHER", "Hear the teacher") +
                                              QStringLiteral(" (Ctrl+T)"));
    recorder->imgHoverPlayLearner->setToolTip(m_services.text("HEAR_YOU", "Hear yourself") +
                                              QStringLiteral(" (Ctrl+Y)"));
    recorder->imgHoverRecord->setToolTip(m_services.text("RECORD", "Record") +
                                         QStringLiteral(" (Ctrl+R)"));
    feedbackBlock->onSpeechResult = [this](FeedbackBlock* block, int overall, int loudness, int timing,
                                        int pitch, int pronunciation) {
        speechResultPublished(block, overall, loudness, timing, pitch, pronunciation);
    };

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The list takes one part of the height against the feedback's three (stretch 1 and 3), and it
    // never gets less than 110 pixels.
    pnlTopGrad->setMinimumHeight(110);
    layout->addWidget(pnlTopGrad, 1);
    layout->addWidget(scrFeedback, 3);

    // The list tells of chosen rows (a click, or Enter after walking the list with the keys); a
    // cleared selection is seen on its selection model.
    listView->onSelect = [this](int key) { showItem(key); };
    connect(listView->lvw->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        // Acts only when a chosen item loses its selection. While m_selectedItemId is already -1
        // (showList sets it so before clearing), the signal does nothing, so the block is not
        // cleared twice.
        if (listView->selectedRow() < 0 && m_selectedItemId != -1) showItem(-1);
    });
}

void PracticeScreen::resizeEvent(QResizeEvent* event) {
    QFrame::resizeEvent(event);
    // A height of 599 makes the block compact and 600 leaves it full; this runs on every resize,
    // so it follows the window both ways.
    feedbackBlock->setCompact(event->size().height() < kCompactHeight);
}

PracticeScreen::~PracticeScreen() {
    // The list lets go of its rows before the voicing block and its recorder go.
    listView->onSelect = nullptr;
    disconnect(listView->lvw->selectionModel(), nullptr, this, nullptr);
    // Cleared as well, so a result that arrives while the screen's members are being destroyed is
    // not forwarded into it.
    feedbackBlock->onSpeechResult = nullptr;
}

void PracticeScreen::stop() {
    feedbackBlock->freeze();
    m_services.soundPlayer.stopTeacher();
    m_services.soundPlayer.closeLearner();
}

// ---- lists -----------------------------------------------------------------------------------

void PracticeScreen::showThemeSentences(int themeId) {
    // currentMale as 0 or 1, the form the queries take. The 1 passed below, like the 2 in
    // showThemeWords, is the value registerPracticeScreens records as currentExerciseType for this
    // list.
    const int male = m_services.session.currentMale ? 1 : 0;
    QueryResult<ScoredItemRow> rows;
    rows = indiaEdition()
               ? m_services.progress.listThemeItemsWithScoresById(themeId, 1, male, currentUser())
               : m_services.progress.listThemeItemsWithScores(themeId, 1, male, currentUser());
    // Passing themeId lets showList read the best scores of the whole theme in one call.
    showList(PracticeList::ThemeSentences, rows, -1, themeId);
}

void PracticeScreen::showThemeWords(int themeId) {
    const int male = m_services.session.currentMale ? 1 : 0;
    QueryResult<ScoredItemRow> rows;
    rows = indiaEdition()
               ? m_services.progress.listThemeItemsWithScoresById(themeId, 2, male, currentUser())
               : m_services.progress.listThemeItemsWithScores(themeId, 2, male, currentUser());
    showList(PracticeList::ThemeWords, rows, -1, themeId);
}

void PracticeScreen::showWeakWords(int userId, int selectItemId) {
    // No theme id is given, so when best scores show, each row's best score is read by its own
    // item.
    showList(PracticeList::WeakWords, m_services.progress.listWeakestWords(userId), selectItemId);
}

void PracticeScreen::showSoundLessonWords(int phoneme) {
    // Kept for saveSoundLessonWord, which saves and uploads scores under this sound.
    m_lessonPhoneme = phoneme;
    int accent = m_services.session.currentAccentId;
    // The same accent choice as in saveSoundLessonWord, so the lessons listed here and the lesson
    // a score is saved under are looked up alike.
    if (indiaEdition()) accent = m_services.content.findAccentId(QStringLiteral("US"));
    const QueryResult<ScoredLessonRow> lessons = m_services.progress.listWordLessons(
        accent, m_services.session.currentMale ? 1 : 0, currentUser(), phoneme);
    QueryResult<ScoredItemRow> rows;
    // A failed lesson query stays failed in the rows handed to showList.
    rows.ok = lessons.ok;
    rows.rows = practiceRowsOfLessons(lessons.rows);
    // The rows are keyed by the lesson's word; the best score is the lesson's under this sound.
    QHash<int, ItemScoreHistory> byWord;
    if (history) {
        const QHash<int, ItemScoreHistory> byLesson =
            history->soundLessonScores(currentUser(), phoneme);
        for (const ScoredLessonRow& lesson : lessons.rows)
            if (byLesson.contains(lesson.lessonId) && !byWord.contains(lesson.id))
                byWord.insert(lesson.id, byLesson.value(lesson.lessonId));
    }
    // byWord is captured by reference, which holds because showList calls scoresOf only before it
    // returns. A word with no entry gets a default ItemScoreHistory from value().
    showList(PracticeList::SoundLessonWords, rows, -1, -1,
             [&byWord](int itemId) { return byWord.value(itemId); });
}

void PracticeScreen::showDictionaryWords(const QList<ScoredItemRow>& matches, int itemId) {
    QueryResult<ScoredItemRow> rows;
    rows.ok = true;
    rows.rows = matches;
    // itemId names the row to choose after filling; a negative id chooses none.
    showList(PracticeList::DictionaryWords, rows, itemId);
}

bool PracticeScreen::showsBestScores() const {
    // True only when a history is attached, since every listInfo entry leaves bestScores true.
    return history && listInfo(m_currentList).bestScores;
}

void PracticeScreen::showList(PracticeList list, const QueryResult<ScoredItemRow>& rows,
                              int selectKey, int themeId,
                              const std::function<ItemScoreHistory(int)>& scoresOf) {
    const PracticeListInfo info = listInfo(list);
    // Set before showsBestScores, because that reads m_currentList.
    m_currentList = list;
    const bool best = showsBestScores();
    listView->setColumns(practiceColumns(m_services, info.definition, best), true);
    // Reset before the list is cleared, so the selection-changed handler, which acts only while an
    // item is selected, stays quiet. clearAll below then empties the block once.
    m_selectedItemId = -1;
    listView->clear();
    feedbackBlock->clearAll();
    m_saveMode = info.saveMode;
    // One read for a theme's items; the other lists are short and mix themes.
    QHash<int, ItemScoreHistory> scores;
    // A theme list reads all its items' scores at once. Without a theme, each row costs its own
    // itemScores query unless scoresOf is given.
    if (best && themeId >= 0) scores = history->themeItemScores(currentUser(), themeId);
    QList<ListRecord> records;
    records.reserve(rows.rows.size());
    for (const ScoredItemRow& row : rows.rows) {
        if (!best) {
            records.append(practiceRecord(row, info.definition));
            continue;
        }
        const ItemScoreHistory h = scoresOf       ? scoresOf(row.itemId)
                                   : themeId >= 0 ? scores.value(row.itemId)
                                                  : history->itemScores(currentUser(), row.itemId);
        records.append(practiceRecord(row, info.definition, &h));
    }
    listView->model()->setShowTips(info.definition);
    listView->setRecords(records);
    // If the key is not among the new rows, nothing is selected and the block stays empty.
    if (selectKey >= 0 && listView->selectByKey(selectKey, true)) showItem(selectKey);
}

void PracticeScreen::showItem(int itemId) {
    // Recorded first: a later result is written to this item's row and saved under this id, even
    // if the highlight moves on.
    m_selectedItemId = itemId;
    if (itemId >= 0)
        feedbackBlock->loadItem(itemId);
    else
        feedbackBlock->clearAll();
}

// ---- results ---------------------------------------------------------------------------------

void PracticeScreen::speechResultPublished(FeedbackBlock*, int overall, int loudness, int timing,
                                       int pitch, int pronunciation) {
    // The row of the item practised, which need not be the highlighted one: the learner may
    // have walked on in the list meanwhile.
    const int row = listView->model()->rowOfKey(m_selectedItemId);
    // A row of -1 (the item is no longer listed, or none was chosen) skips the row updates, but
    // the attempt is still passed on to be saved.
    if (row >= 0) {
        // Column 0 holds the status picture for the score and column 2 the latest score.
        listView->model()->setValue(row, 0, practiceStatusImage(overall));
        listView->model()->setValue(row, 2, overall);
        if (showsBestScores()) {
            const QVariant best = listView->model()->records()[row].values.value(kPracticeBestColumn);
            // The best column only rises. With a stored best of 70, an overall of 82 writes 82 and
            // an overall of 60 leaves 70; an empty cell takes any score.
            if (!best.isValid() || best.toInt() < overall)
                listView->model()->setValue(row, kPracticeBestColumn, overall);
        }
    }
    Scores scores;
    scores.overall = overall;
    scores.pron = pronunciation;
    scores.pitch = pitch;
    scores.timing = timing;
    scores.loudness = loudness;
    // The save mode is the one showList took from the list on screen.
    if (m_saveMode == SaveMode::ThemeItem)
        saveThemeItem(scores);
    else
        saveSoundLessonWord(scores);
}

// The attempt's phoneme scores, as the analysis left them to be saved.
Attempt PracticeScreen::attemptOf(const Scores& scores) const {
    Attempt attempt;
    attempt.userId = currentUser();
    attempt.scores = scores;
    // Without an analysis client the attempt is saved with no phoneme scores.
    if (const AnalysisClient* client = m_services.analysisClient)
        attempt.phonemes = client->phonemeScoresToSave();
    return attempt;
}

void PracticeScreen::saveThemeItem(const Scores& scores) {
    // With no item chosen, nothing is saved and no warning is shown.
    if (m_selectedItemId < 0) return;
    const ThemeItem item = m_services.content.loadThemeItem(m_selectedItemId);
    const Theme theme = m_services.content.loadTheme(item.themeId);
    Attempt attempt = attemptOf(scores);
    attempt.themeItem = Attempt::ThemeItemTarget{theme.id, item.id, item.itemType, theme.name,
                                                 item.name};
    // An item or theme that is not found (negative id) counts as a failed save, so the learner is
    // warned and nothing is uploaded. The upload runs only after the attempt is stored.
    if (item.id < 0 || theme.id < 0 || !m_services.progress.saveAttempt(attempt)) {
        notSaved();
        return;
    }
    m_services.scoreUploader.uploadThemeScore(theme.name, item.name, scores, theme.level,
                                              item.itemType);
}

void PracticeScreen::saveSoundLessonWord(const Scores& scores) {
    if (m_selectedItemId < 0) return;
    int accent = m_services.session.currentAccentId;
    if (indiaEdition()) accent = m_services.content.findAccentId(QStringLiteral("US"));
    const int lesson = m_services.content.findWordLessonForItem(
        accent, m_services.session.currentMale ? 1 : 0, m_selectedItemId);
    // A word without its lesson keeps the new score in its row only (its phonemes still count).
    Attempt attempt = attemptOf(scores);
    if (lesson < 0) {
        // Without a lesson, an attempt with no phoneme scores is dropped without a warning. One
        // with phoneme scores is saved without a lesson target, and only a failure of that save
        // warns.
        if (!attempt.phonemes.isEmpty() && !m_services.progress.saveAttempt(attempt)) notSaved();
        return;
    }
    const ThemeItem item = m_services.content.loadThemeItem(m_selectedItemId);
    attempt.soundLesson = Attempt::SoundLessonTarget{lesson, 2, item.name, m_lessonPhoneme};
    if (!m_services.progress.saveAttempt(attempt)) {
        notSaved();
        return;
    }
    // Uploaded only after the local save succeeds, under the sound the list was opened for.
    m_services.scoreUploader.uploadSoundLessonScore(item.name, 2, m_lessonPhoneme, scores);
}

void PracticeScreen::notSaved() {
    // The learner sees his score, so he must also learn that it is not kept.
    m_services.messages.showWarning(m_services.text(
        "PRACTICE_SCORE_NOT_SAVED",
        "Your score could not be saved. It is shown, but it will not appear in your "
        "progress."));
}

}  // namespace varnolt
