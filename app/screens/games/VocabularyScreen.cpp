/*
 * Runs the vocabulary and listening word games on one screen; the mode changes only the step
 * texts, the item type listed and whether the teacher's recording is played. Choosing a word in
 * the list loads its item, shows its kind and definition and starts a WordGame, whose mask the
 * LetterBoxes display. Guesses come from Enter in the boxes, the Enter button or the add-letter
 * button, and judge turns the game's verdict into either a new mask or finishWord. finishWord
 * saves and uploads the score, marks the row, then moves on to the next word or reveals this one.
 * An m_item.id below 0 marks that no word is loaded, which judge, listen and the key filter check.
 */
#include "screens/games/VocabularyScreen.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QTableView>
#include <QVBoxLayout>

#include "audio/SoundPlayer.h"
#include "config/LanguageTexts.h"
#include "config/MessagePresenter.h"
#include "config/Session.h"
#include "config/Skin.h"
#include "data/ContentRepository.h"
#include "data/ProgressRepository.h"
#include "screens/games/LetterBoxes.h"
#include "screens/lessons/LessonTexts.h"
#include "screens/lessons/RewardPanel.h"
#include "screens/practice/PracticeLists.h"
#include "screens/practice/PracticeScoreUploader.h"
#include "widgets/GradientPanel.h"
#include "widgets/PictureButton.h"
#include "widgets/PictureLists.h"
#include "widgets/RecordListView.h"
#include "widgets/SkinPictures.h"

namespace varnolt {

namespace {

// The item type asked of listVocabularyItems in each mode.
constexpr int kVocabularyType = 4;
constexpr int kListeningType = 5;

}  // namespace

VocabularyScreen::VocabularyScreen(const PracticeServices& services, QWidget* parent)
    : QFrame(parent), m_services(services) {
    setObjectName(QStringLiteral("fmeThemeVocab"));
    paintBackground(this, m_services.colour(SkinColour::Background));

    m_background = new GradientPanel(this);
    m_background->setColor1(m_services.colour(SkinColour::Background));
    m_background->setColor2(m_services.colour(SkinColour::AltBackground));
    m_background->setHorizontal(false);

    auto* step1 = new QWidget(m_background);
    m_step1 = stepLabel(m_services.standardFont(), step1, QStringLiteral("lblStep1"), QString());
    listView = new RecordListView(m_services.style(), step1);
    listView->setObjectName(QStringLiteral("fmeVlvw"));
    listView->setCaption(text("WORDS", "Words"));
    listView->setSmallPictures(m_services.pictures.imgLstStatus);
    // Tab leaves the word list instead of moving between its cells.
    listView->lvw->setTabKeyNavigation(false);
    auto* step1Layout = new QVBoxLayout(step1);
    step1Layout->setContentsMargins(0, 0, 0, 0);
    step1Layout->addWidget(m_step1);
    step1Layout->addWidget(listView, 1);

    QWidget* step2 =
        makePanel(m_background, QStringLiteral("pnlStep2"), m_services.colour(SkinColour::Control));
    m_step2 = stepLabel(m_services.standardFont(), step2, QStringLiteral("lblStep2"), QString());
    lblType = makeLabel(m_services.standardFont(), step2, QStringLiteral("lblType"), QString());
    lblDefinition =
        makeLabel(m_services.standardFont(), step2, QStringLiteral("lblDefinition"), QString());
    lblDefinition->setWordWrap(true);
    letterBoxes = new LetterBoxes(m_services.style(), step2);
    imgListen = new PictureButton(step2);
    imgListen->setObjectName(QStringLiteral("imgListen"));
    imgListen->setSkinImages(m_services.skin, QStringLiteral("BTN_PLAY_ENABLED"),
                             QStringLiteral("BTN_PLAY_HOVER"));
    imgListen->setToolTip(text("HEAR_TEACHER", "Hear the teacher"));
    imgAdd = new PictureButton(step2);
    imgAdd->setObjectName(QStringLiteral("imgAdd"));
    imgAdd->setSkinImages(m_services.skin, QStringLiteral("BTN_ADD_LETTER"),
                          QStringLiteral("BTN_ADD_LETTER_HOVER"));
    imgAdd->setToolTip(text("ADD_LETTER_HINT", "Add another letter"));
    imgEnter = new PictureButton(step2);
    imgEnter->setObjectName(QStringLiteral("imgEnter"));
    imgEnter->setSkinImages(m_services.skin, QStringLiteral("BTN_ENTER"),
                            QStringLiteral("BTN_ENTER_HOVER"));
    imgEnter->setToolTip(text("SUBMIT_GUESS_HINT", "Check my word"));
    for (PictureButton* b : {imgListen, imgAdd, imgEnter}) b->setAccessibleName(b->toolTip());
    auto* buttons = new QHBoxLayout();
    buttons->addWidget(imgListen);
    buttons->addStretch(1);
    buttons->addWidget(imgAdd);
    buttons->addWidget(imgEnter);
    auto* step2Layout = new QVBoxLayout(step2);
    step2Layout->setContentsMargins(12, 8, 12, 8);
    step2Layout->addWidget(m_step2);
    step2Layout->addWidget(lblType);
    step2Layout->addWidget(lblDefinition);
    step2Layout->addSpacing(12);
    step2Layout->addWidget(letterBoxes);
    step2Layout->addLayout(buttons);
    step2Layout->addStretch(1);

    auto* steps = new QHBoxLayout(m_background);
    steps->setContentsMargins(12, 12, 12, 12);
    steps->setSpacing(12);
    steps->addWidget(step1, 1);
    steps->addWidget(step2, 1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_background);

    reward = new RewardPanel(m_services.soundPlayer, this);
    reward->loadFolder(m_services.skin.skinString(QStringLiteral("SUCCESS_DIR"), QString()));

    // The chosen row's key arrives here as the item id for wordSelected.
    listView->onSelect = [this](int key) { wordSelected(key); };
    listView->setMovingChooses(true);  // Up and Down go from word to word
    connect(listView->lvw->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        // When the selection is emptied while a word is loaded, the game and labels are reset as
        // if no word had been chosen.
        if (listView->selectedRow() < 0 && m_item.id >= 0) wordSelected(-1);
    });
    // Letters typed while the list has the focus go into the boxes.
    listView->lvw->installEventFilter(this);
    connect(letterBoxes, &LetterBoxes::wordEntered, this, [this](const QString& word) {
        if (m_game.active()) judge(word);
    });
    imgEnter->onClick = [this](PictureButton*) { judge(letterBoxes->currentWord()); };
    imgAdd->onClick = [this](PictureButton*) { addLetter(); };
    imgListen->onClick = [this](PictureButton*) { listen(); };
    resetLabels();
}

VocabularyScreen::~VocabularyScreen() {
    // The list is destroyed after this body as a child widget, so the callback, event filter and
    // selection connection that point back here are removed first.
    listView->onSelect = nullptr;
    listView->lvw->removeEventFilter(this);
    disconnect(listView->lvw->selectionModel(), nullptr, this, nullptr);
}

QString VocabularyScreen::text(const char* key, const char* defaultText) const {
    return lessonText(m_services.texts, key, defaultText);
}

bool VocabularyScreen::eventFilter(QObject* watched, QEvent* event) {
    // Only while a word is loaded; otherwise the list gets every key as usual.
    if (watched == listView->lvw && event->type() == QEvent::KeyPress && m_item.id >= 0) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Up and Down still move through the list; the rest of the keys type the word.
        if (key->key() != Qt::Key_Up && key->key() != Qt::Key_Down) {
            // Enter, Left/Right and Delete/Backspace go to the boxes first, printable text is
            // typed next, and any other key falls through to the list.
            if (letterBoxes->pressKey(key->key())) return true;
            const QString typed = key->text();
            if (!typed.isEmpty() && typed.at(0).unicode() >= 30) {
                letterBoxes->typeText(typed);
                return true;
            }
        }
    }
    return QFrame::eventFilter(watched, event);
}

void VocabularyScreen::resetLabels() {
    lblType->setText(text("TYPE_OF_WORD", "Type of word") + QStringLiteral(": "));
    lblDefinition->setText(text("DEFINITION", "Definition") + QStringLiteral(": "));
    letterBoxes->clear();
}

void VocabularyScreen::showThemeVocabulary(int themeId) {
    showWords(themeId, Mode::Vocabulary);
}

void VocabularyScreen::showThemeListening(int themeId) {
    showWords(themeId, Mode::Listening);
}

void VocabularyScreen::showWords(int themeId, Mode mode) {
    m_mode = mode;
    m_themeId = themeId;
    m_item = ThemeItem();
    // A new theme resets the whole game, letter chooser included, unlike startWord.
    m_game = WordGame();
    imgListen->setVisible(mode == Mode::Listening);
    if (mode == Mode::Vocabulary) {
        m_step1->setText(text("VOCABULARY_STEP1", "Step 1: Choose a word"));
        m_step2->setText(text("VOCABULARY_STEP2", "Step 2: Read the definition and fill in the missing letters"));
    } else {
        m_step1->setText(text("LISTENING_STEP1", "Step 1: Choose a word"));
        m_step2->setText(text("LISTENING_STEP2", "Step 2: Listen and fill in the missing letters"));
    }
    // The columns are set before the records so that each record fills them.
    listView->setColumns(practiceColumns(m_services, true), true);
    const QueryResult<ScoredItemRow> rows = m_services.progress.listVocabularyItems(
        themeId, mode == Mode::Vocabulary ? kVocabularyType : kListeningType,
        m_services.session.currentMale ? 1 : 0, m_services.session.currentUserId);
    QList<ListRecord> records;
    for (const ScoredItemRow& row : rows.rows) records.append(practiceRecord(row, true));
    // The list starts enabled; finishWord disables it only while a score is being saved.
    listView->setRecords(records);
    listView->setListEnabled(true);
    resetLabels();
}

void VocabularyScreen::wordSelected(int itemId) {
    if (itemId < 0) {
        m_item = ThemeItem();
        m_game = WordGame();
        resetLabels();
        return;
    }
    startWord(itemId);
}

void VocabularyScreen::startWord(int itemId) {
    m_item = m_services.content.loadThemeItem(itemId);
    // A negative id means the item could not be loaded; the labels are reset and no game starts.
    if (m_item.id < 0) {
        resetLabels();
        return;
    }
    lblType->setText(text("TYPE_OF_WORD", "Type of word") + QStringLiteral(": ") +
                     WordGame::displayText(m_item.kind));
    lblDefinition->setText(text("DEFINITION", "Definition") + QStringLiteral(": ") +
                           WordGame::displayText(m_item.definition));
    // In listening mode the word plays as soon as it is chosen, before the boxes appear.
    if (m_mode == Mode::Listening) listen();
    // A new game keeps the test's letter chooser.
    auto choose = m_game.choose;
    m_game = WordGame();
    m_game.choose = choose;
    m_game.start(WordGame::displayText(m_item.name));
    // true gives the boxes the keyboard focus and starts the cursor blinking.
    letterBoxes->showMask(m_game.mask(), true);
}

void VocabularyScreen::listen() {
    // Nothing plays without a loaded item or a recording file name.
    if (m_item.id < 0 || m_item.fileName.isEmpty()) return;
    m_services.soundPlayer.playTeacher(m_item.fileName, 0, true, -1);
}

void VocabularyScreen::addLetter() {
    // An empty guess goes through the game's judge like any other guess, and its verdict is
    // handled the same way.
    judge(QString());
}

void VocabularyScreen::judge(const QString& guess) {
    // With no word loaded, or an empty target word, there is nothing to judge.
    if (m_item.id < 0 || m_game.target().isEmpty()) return;
    switch (m_game.judge(guess)) {
        case WordGame::Verdict::Right:
            finishWord(true);
            break;
        case WordGame::Verdict::Failed:
            finishWord(false);
            break;
        case WordGame::Verdict::Revealed:
            // The game gives back a new mask, so the boxes are rebuilt from it and the typed
            // letters are replaced.
            letterBoxes->showMask(m_game.mask(), true);
            break;
    }
}

void VocabularyScreen::finishWord(bool success) {
    // The list is disabled while the score is saved, so the selection cannot change underneath.
    listView->setListEnabled(false);
    // A failed word scores 0; the game's own score is used only on success.
    const int score = success ? m_game.score() : 0;
    m_lastScore = score;
    if (success) {
        reward->showReward();
        // Lets the reward paint before the save holds up the interface.
        QApplication::processEvents();
    }
    // Updates the selected row's status picture (column 0) and score (column 2) right away, even
    // if the save then fails.
    listView->setSelectedValue(0, practiceStatusImage(score));
    listView->setSelectedValue(2, score);

    QApplication::setOverrideCursor(Qt::WaitCursor);
    const Theme theme = m_services.content.loadTheme(m_item.themeId);
    Scores scores;
    scores.overall = score;
    // Only the overall score is set; the other parts of Scores stay at their defaults.
    const bool saved = m_services.progress.saveThemeItemScore(
        m_services.session.currentUserId, m_item.themeId, m_item.id, m_item.itemType, theme.name,
        m_item.name, scores);
    // Uploaded only when the local save worked.
    if (saved)
        m_services.scoreUploader.uploadThemeScore(theme.name, m_item.name, scores, theme.level,
                                                  m_item.itemType);
    QApplication::restoreOverrideCursor();
    listView->setListEnabled(true);
    if (!saved)
        m_services.messages.showWarning(
            text("PRACTICE_SCORE_NOT_SAVED",
                 "Your score could not be saved. It is shown, but it will not appear in your "
                 "progress."));

    // The branch goes by score, not by success, so a success whose game score is 0 also takes the
    // reveal branch.
    if (score > 0) {
        listView->selectNext();
        const int next = listView->selectedKey();
        // The next row's key starts the next word; a negative key resets the screen through
        // wordSelected's own check.
        wordSelected(next);
    } else {
        // The learner may go on with the word; its 0 is stored already.
        m_game.reveal();
        letterBoxes->showMask(m_game.mask(), true);
    }
}

}  // namespace varnolt
