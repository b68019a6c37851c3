/*
 * Runs the minimal-pair listening test for one phoneme. The learner picks a pair of words from the
 * list, hears one of them played at random, and clicks the word they heard, kPlays times. Each
 * answer ticks an attempt box and adds kPointsPerAnswer to m_score. After the last answer,
 * finishTest() updates the list row, saves one attempt per distinct sound of the pair, uploads the
 * score and shows the reward. When the reward ends, rewardFinished() moves to the next pair.
 * m_attempt tracks the test's stage: 0 means no test is running, 1..kPlays is the answer awaited,
 * and above kPlays the reward is showing. answer() and replay() accept input only in the middle
 * range.
 */
#include "screens/lessons/MinimalPairsScreen.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTableView>
#include <QVBoxLayout>

#include "audio/SoundPlayer.h"
#include "config/AppConfig.h"
#include "config/LanguageTexts.h"
#include "config/MessagePresenter.h"
#include "config/Session.h"
#include "config/Skin.h"
#include "data/AttemptHistory.h"
#include "data/ContentRepository.h"
#include "data/Database.h"
#include "data/ProgressRepository.h"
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

constexpr int kNoPhoneme = -100;  // a word of the pair without a sound of its own
// The lesson kind recorded with each saved attempt and sent with the uploaded score.
constexpr int kMinimalPairLesson = 1;
// Tick boxes are drawn at 32 by 32 logical pixels.
constexpr int kTickSize = 32;

}  // namespace

MinimalPairsScreen::MinimalPairsScreen(const PracticeServices& services, QWidget* parent)
    : QFrame(parent), m_services(services) {
    setObjectName(QStringLiteral("fmeSoundLessonsMinimalPairs"));
    paintBackground(this, m_services.colour(SkinColour::Background));
    // Returns 0 or 1 at random: 0 plays the first word, 1 the second. It is a member rather than a
    // direct call, so it can be replaced to make the choice predictable.
    chooseWord = [] { return int(QRandomGenerator::global()->bounded(2)); };

    m_background = new GradientPanel(this);
    m_background->setColor1(m_services.colour(SkinColour::Background));
    m_background->setColor2(m_services.colour(SkinColour::AltBackground));
    m_background->setHorizontal(false);

    // Step 1: the pairs.
    auto* step1 = new QWidget(m_background);
    listView = new RecordListView(m_services.style(), step1);
    listView->setObjectName(QStringLiteral("fmeVlvw"));
    listView->setCaption(text("MIN_PAIRS", "Minimal Pairs"));
    listView->setSmallPictures(m_services.pictures.imgLstStatus);
    // With tab key navigation off, Tab leaves the list instead of moving between its cells.
    listView->lvw->setTabKeyNavigation(false);
    auto* step1Layout = new QVBoxLayout(step1);
    step1Layout->setContentsMargins(0, 0, 0, 0);
    step1Layout->addWidget(stepLabel(m_services.standardFont(), step1, QStringLiteral("lblStep1"),
                                     text("SL_MP_STEP1", "Step 1: Choose a pair of words")));
    step1Layout->addWidget(listView, 1);

    // Step 2: the two words, the play button and the five answers.
    auto* step2 =
        makePanel(m_background, QStringLiteral("pnlStep2"), m_services.colour(SkinColour::Control));
    auto* step2Layout = new QVBoxLayout(step2);
    step2Layout->setContentsMargins(12, 8, 12, 8);
    step2Layout->addWidget(
        stepLabel(m_services.standardFont(), step2, QStringLiteral("lblStep2"),
                  text("SL_MP_STEP2", "Step 2: Listen and click the word you hear")));
    auto* words = new QGridLayout();
    lblItem1 = makeLabel(m_services.standardFont(), step2, QStringLiteral("lblItem1"), QString());
    lblItem2 = makeLabel(m_services.standardFont(), step2, QStringLiteral("lblItem2"), QString());
    for (QLabel* l : {lblItem1, lblItem2}) {
        QFont f = l->font();
        f.setPointSize(16);
        f.setBold(true);
        l->setFont(f);
        l->setAlignment(Qt::AlignCenter);
        l->setMinimumWidth(140);
    }
    imgItem1 = new PictureButton(step2);
    imgItem1->setObjectName(QStringLiteral("imgItem1"));
    imgItem2 = new PictureButton(step2);
    imgItem2->setObjectName(QStringLiteral("imgItem2"));
    for (PictureButton* b : {imgItem1, imgItem2}) {
        b->setSkinImages(m_services.skin, QStringLiteral("BTN_SELECT"),
                         QStringLiteral("BTN_SELECT_HOVER"));
        b->setToolTip(text("SL_MP_CHOOSE_HINT", "This is the word I heard"));
    }
    // Read out as the word each one answers with (set when a pair is chosen).
    imgItem1->setAccessibleName(text("SL_MP_CHOOSE_HINT", "This is the word I heard"));
    imgItem2->setAccessibleName(text("SL_MP_CHOOSE_HINT", "This is the word I heard"));
    imgHoverPlay = new PictureButton(step2);
    imgHoverPlay->setObjectName(QStringLiteral("imgHoverPlay"));
    imgHoverPlay->setToolTip(text("HEAR_TEACHER", "Hear the teacher"));
    imgHoverPlay->setAccessibleName(imgHoverPlay->toolTip());
    words->addWidget(lblItem1, 0, 0);
    words->addWidget(imgHoverPlay, 0, 1, 2, 1, Qt::AlignCenter);
    words->addWidget(lblItem2, 0, 2);
    words->addWidget(imgItem1, 1, 0, Qt::AlignCenter);
    words->addWidget(imgItem2, 1, 2, Qt::AlignCenter);
    step2Layout->addLayout(words);
    auto* attempts = new QGridLayout();
    // One caption and one tick box per play, kPlays in all. The captions come from the keys
    // ATTEMPT1, ATTEMPT2 and so on, falling back to "Attempt 1", "Attempt 2", and so on.
    for (int i = 0; i < kPlays; ++i) {
        const QString key = QStringLiteral("ATTEMPT%1").arg(i + 1);
        QLabel* caption =
            makeLabel(m_services.standardFont(), step2, QStringLiteral("lblAttempt%1").arg(i + 1),
                      m_services.texts.text(key, QStringLiteral("Attempt %1").arg(i + 1)));
        caption->setAlignment(Qt::AlignCenter);
        imgAttempts[size_t(i)] = new QLabel(step2);
        imgAttempts[size_t(i)]->setObjectName(QStringLiteral("img%1").arg(i + 1));
        imgAttempts[size_t(i)]->setAlignment(Qt::AlignCenter);
        imgAttempts[size_t(i)]->setMinimumSize(kTickSize, kTickSize);
        attempts->addWidget(caption, 0, i);
        attempts->addWidget(imgAttempts[size_t(i)], 1, i);
        // Every box starts plain; clearPair() returns them to this state.
        setAttemptBox(i, "TICK_BOX_PLAIN");
    }
    step2Layout->addSpacing(12);
    step2Layout->addLayout(attempts);
    step2Layout->addStretch(1);
    btnReturn = new QPushButton(text("BACK_TO_PRACTICE", "Back to my practice"), step2);
    btnReturn->setObjectName(QStringLiteral("btnReturn"));
    btnReturn->setFont(m_services.standardFont());
    btnReturn->hide();
    connect(btnReturn, &QPushButton::clicked, this, [this] {
        // A copy: going back may replace this screen's way back.
        const std::function<void()> back = m_return;
        if (back) back();
    });
    step2Layout->addWidget(btnReturn, 0, Qt::AlignRight);

    auto* steps = new QHBoxLayout(m_background);
    steps->setContentsMargins(12, 12, 12, 12);
    steps->setSpacing(12);
    steps->addWidget(step1, 1);
    steps->addWidget(step2, 1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_background);

    // The reward pictures come from the folder named by the skin's SUCCESS_DIR entry. The reward's
    // finish signal drives the move to the next pair.
    reward = new RewardPanel(m_services.soundPlayer, this);
    reward->loadFolder(m_services.skin.skinString(QStringLiteral("SUCCESS_DIR"), QString()));
    connect(reward, &RewardPanel::rewardFinished, this, &MinimalPairsScreen::rewardFinished);

    // The first word's button answers 1 and the second's answers 0, which matches how
    // playRandomWord() sets m_rightAnswer.
    imgItem1->onClick = [this](PictureButton*) { answer(1); };
    imgItem2->onClick = [this](PictureButton*) { answer(0); };
    imgHoverPlay->onClick = [this](PictureButton*) { replay(); };
    listView->onSelect = [this](int key) { pairSelected(key); };
    // When the selection is emptied while a pair is loaded, the pair is dropped as if nothing had
    // been chosen. With no pair loaded, nothing is reset again.
    connect(listView->lvw->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        if (listView->selectedRow() < 0 && m_lesson.id >= 0) pairSelected(-1);
    });
    // No row is selected yet, so the play button starts disabled.
    updatePlayButton();
}

MinimalPairsScreen::~MinimalPairsScreen() {
    // Removes the list callback and the signal connections, so that signals sent while the
    // children are torn down no longer call into this screen.
    listView->onSelect = nullptr;
    disconnect(listView->lvw->selectionModel(), nullptr, this, nullptr);
    disconnect(reward, nullptr, this, nullptr);
}

QString MinimalPairsScreen::text(const char* key, const char* defaultText) const {
    return lessonText(m_services.texts, key, defaultText);
}

int MinimalPairsScreen::accentId() const {
    return lessonAccent(m_services);
}

void MinimalPairsScreen::setAttemptBox(int index, const char* skinKey) {
    QLabel* box = imgAttempts[size_t(index)];
    // Stores the skin key on the box as well as its picture, so the state the box shows can be
    // read back from the label.
    box->setProperty("skinKey", QString::fromLatin1(skinKey));
    box->setPixmap(skinPicture(m_services.skin, QString::fromLatin1(skinKey),
                               box->devicePixelRatioF(), QSize(kTickSize, kTickSize)));
}

void MinimalPairsScreen::updatePlayButton() {
    // The play button works only while a pair is selected. Its disabled picture has no hover
    // image.
    const bool on = listView->selectedRow() >= 0;
    if (on)
        imgHoverPlay->setSkinImages(m_services.skin, QStringLiteral("BTN_PLAY_ENABLED"),
                                    QStringLiteral("BTN_PLAY_HOVER"));
    else
        imgHoverPlay->setSkinImages(m_services.skin, QStringLiteral("BTN_PLAY_DISABLED"),
                                    QString());
    imgHoverPlay->setEnabled(on);
}

void MinimalPairsScreen::showMinimalPairs(int phoneme) {
    // Kept so that finishTest() can upload the score under the phoneme this screen was opened for,
    // which may differ from the pair's own sounds.
    m_phoneme = phoneme;
    // The practice rows' score columns (latest and best, read out with their names), under the
    // pairs' own caption.
    QList<ListColumn> columns = practiceColumns(m_services, false, history != nullptr);
    columns[1].caption = text("MIN_PAIRS", "Minimal Pairs");
    // The list has half the screen: two score columns just as wide as their captions leave
    // the pairs' names room to be read whole at 1024 pixels.
    if (history) columns[2].width = columns[3].width = 84;
    listView->setColumns(columns, true);
    const QueryResult<ScoredLessonRow> lessons = m_services.progress.listMinimalPairLessons(
        accentId(), m_services.session.currentMale ? 1 : 0, m_services.session.currentUserId,
        phoneme);
    QHash<int, ItemScoreHistory> scores;
    if (history) scores = history->soundLessonScores(m_services.session.currentUserId, phoneme);
    QList<ListRecord> records;
    for (const ScoredLessonRow& row : lessons.rows) {
        ScoredItemRow item;
        item.itemId = row.id;
        item.band = row.band;
        item.name = row.name;
        item.overall = row.overall;
        // Scores are keyed by lesson id, not by the row's item id. A lesson with no history gets a
        // default ItemScoreHistory.
        const ItemScoreHistory best = scores.value(row.lessonId);
        records.append(practiceRecord(item, false, history ? &best : nullptr));
    }
    // The previous pair is reset before the new records replace the list, so no test state
    // outlives its rows.
    clearPair();
    listView->setRecords(records);
    updatePlayButton();
}

void MinimalPairsScreen::setReturn(std::function<void()> back) {
    m_return = std::move(back);
    btnReturn->setVisible(bool(m_return));
}

bool MinimalPairsScreen::hasPairs(const PracticeServices& services, int phoneme) {
    // Runs the same query as showMinimalPairs() with the same accent, sex and user. A phoneme is
    // offered a drill only when this list would be non-empty.
    return !services.progress
                .listMinimalPairLessons(lessonAccent(services),
                                        services.session.currentMale ? 1 : 0,
                                        services.session.currentUserId, phoneme)
                .isEmpty();
}

void MinimalPairsScreen::clearPair() {
    // After this, m_lesson is default-constructed. answer() and the selection handler test
    // m_lesson.id >= 0 to know whether a pair is loaded.
    m_lesson = SoundLesson();
    m_item1 = ThemeItem();
    m_item2 = ThemeItem();
    m_attempt = 0;
    m_score = 0;
    m_playedFile.clear();
    lblItem1->clear();
    lblItem2->clear();
    for (int i = 0; i < kPlays; ++i) setAttemptBox(i, "TICK_BOX_PLAIN");
}

void MinimalPairsScreen::pairSelected(int lessonId) {
    // Runs first, so the play button follows the new selection even when the pair fails to load.
    updatePlayButton();
    if (lessonId < 0) {
        clearPair();
        return;
    }
    startPair(lessonId);
}

void MinimalPairsScreen::startPair(int lessonId) {
    // Cleared first, so that a load failure leaves nothing of the previous pair on screen.
    clearPair();
    ContentRepository& db = m_services.content;
    m_lesson = db.loadSoundLesson(lessonId);
    m_item1 = db.loadThemeItem(m_lesson.itemId1);
    m_item2 = db.loadThemeItem(m_lesson.itemId2);
    if (m_lesson.id < 0 || m_item1.id < 0 || m_item2.id < 0) {
        // A lesson whose words are gone cannot be tested.
        m_services.messages.showWarning(
            text("SL_MP_NOT_LOADED", "This pair of words could not be loaded."));
        clearPair();
        return;
    }
    lblItem1->setText(m_item1.name);
    lblItem2->setText(m_item2.name);
    imgItem1->setAccessibleName(m_item1.name);
    imgItem2->setAccessibleName(m_item2.name);
    // The first answer is awaited, with nothing scored yet.
    m_attempt = 1;
    m_score = 0;
    playRandomWord();
}

void MinimalPairsScreen::playRandomWord() {
    const int r = chooseWord();
    // For example, r = 0 plays the first word and sets the right answer to 1, which is what the
    // first word's button passes to answer(). r = 1 plays the second word and expects 0.
    m_rightAnswer = r == 0 ? 1 : 0;
    m_playedFile = r == 0 ? m_item1.fileName : m_item2.fileName;
    playCurrent();
}

void MinimalPairsScreen::playCurrent() {
    // Plays nothing while no word has been chosen, or while a play is already under way.
    if (m_playedFile.isEmpty() || m_playing) return;
    // The answer buttons wait while the word plays: an answer must follow the word it answers.
    m_playing = true;
    m_services.soundPlayer.playTeacher(m_playedFile, 0, true, -1);
    // m_playing is true only for the duration of the playTeacher call, so an answer reached during
    // that call is ignored.
    m_playing = false;
}

void MinimalPairsScreen::replay() {
    // Replays only during a test. Before the first pair, and while the reward shows, the button
    // does nothing.
    if (listView->selectedRow() < 0 || m_attempt < 1 || m_attempt > kPlays) return;
    playCurrent();
}

void MinimalPairsScreen::answer(int firstWord) {
    if (listView->selectedRow() < 0 || m_lesson.id < 0) {
        m_services.messages.showWarning(
            text("MUST_SELECT", "Please choose an item from the list first."));
        return;
    }
    // Between the fifth answer and the next pair (the reward is showing), and while the word
    // plays, a click answers nothing: it would count or save a second time.
    if (m_attempt < 1 || m_attempt > kPlays || m_playing) return;
    const bool right = firstWord == m_rightAnswer;
    // The box for this answer is m_attempt - 1, since attempts are counted from 1.
    setAttemptBox(m_attempt - 1, right ? "TICK_BOX_YES" : "TICK_BOX_NO");
    if (right) m_score += kPointsPerAnswer;
    ++m_attempt;
    if (m_attempt > kPlays)
        finishTest();
    else
        playRandomWord();
}

void MinimalPairsScreen::finishTest() {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Column 0 shows the status picture for the score and column 2 the latest score.
    listView->setSelectedValue(0, practiceStatusImage(m_score));
    listView->setSelectedValue(2, m_score);
    if (history) {
        const int row = listView->selectedRow();
        const QVariant best =
            row >= 0 ? listView->model()->records()[row].values.value(kPracticeBestColumn)
                     : QVariant();
        // The best column changes only when it is empty or lower than this score. For example,
        // with a best of 60 and a score of 80 it becomes 80; with a score of 40 it stays 60.
        if (!best.isValid() || best.toInt() < m_score)
            listView->setSelectedValue(kPracticeBestColumn, m_score);
    }
    Scores scores;
    scores.overall = m_score;
    const int user = m_services.session.currentUserId;
    ProgressRepository& progress = m_services.progress;
    // The score counts for both sounds of the pair; a word without a sound of its own in the
    // contrast adds no phoneme, and a pair naming one sound twice is saved once.
    QList<int> phonemes;
    // For example, phonemes 5 and kNoPhoneme give a list of just [5], and 7 and 7 give [7].
    for (int p : {m_lesson.phoneme1, m_lesson.phoneme2})
        if (p != kNoPhoneme && !phonemes.contains(p)) phonemes << p;
    // Each sound keeps the test in its score row and in the attempt history, so a bad last
    // test does not hide a better earlier one.
    const bool saved = m_services.content.database().runInTransaction([&] {
        for (int p : phonemes) {
            Attempt attempt;
            attempt.userId = user;
            attempt.scores = scores;
            attempt.soundLesson =
                Attempt::SoundLessonTarget{m_lesson.id, kMinimalPairLesson, m_lesson.name, p};
            // The first failed save stops the loop and makes the whole transaction report failure.
            if (!progress.saveAttempt(attempt)) return false;
        }
        return true;
    });
    // The score is uploaded only when every attempt was saved.
    if (saved)
        m_services.scoreUploader.uploadSoundLessonScore(m_lesson.name, kMinimalPairLesson,
                                                        m_phoneme, scores);
    // Reset, so the next pair starts from zero even before startPair() runs.
    m_score = 0;
    // The wait cursor is restored before any warning appears.
    QApplication::restoreOverrideCursor();
    if (!saved)
        m_services.messages.showWarning(
            text("PRACTICE_SCORE_NOT_SAVED",
                 "Your score could not be saved. It is shown, but it will not appear in your "
                 "progress."));
    // The reward is shown even when saving failed, since the score is still shown.
    reward->showReward();
}

void MinimalPairsScreen::rewardFinished() {
    // While the next pair loads, no test is running, so no answer can count twice.
    m_attempt = 0;
    listView->selectNext();
    updatePlayButton();
    // When no row is selected after the move, the pair is cleared and the test stops.
    const int next = listView->selectedKey();
    if (next >= 0)
        startPair(next);
    else
        clearPair();
}

}  // namespace varnolt
