// The practice screens over a fresh SQLite database and a hand-made analysis result: what an
// analysed attempt does to the list row and the stored progress, how the result tabs follow the
// recorder, and the theme chooser's way to the exercises.
#include <QStackedWidget>
#include <QDateTime>

#include <functional>

#include <QApplication>
#include <QTableView>
#include <QScrollBar>
#include <QScrollArea>
#include <QTest>

#include "FeedbackFixture.h"
#include "PracticeTestSupport.h"
#include "widgets/PictureButton.h"
#include "widgets/TabStrip.h"
#include "widgets/ItemList.h"
#include "widgets/RecordListView.h"
#include "screens/feedback/ComparisonTab.h"
#include "screens/feedback/MouthDiagram.h"
#include "screens/feedback/PronunciationTab.h"
#include "screens/feedback/ScoreSummary.h"
#include "screens/feedback/VoiceRecorderWidget.h"
#include "screens/feedback/WordChartPanel.h"
#include "screens/practice/PracticeScreen.h"
#include "screens/practice/ThemeChooserScreen.h"
#include "screens/feedback/FeedbackBlock.h"
#include "screens/practice/PracticeScoreUploader.h"

namespace varnolt {

namespace {

using practicetest::PracticeDatabase;

// One captured call to uploadThemeScore: the arguments exactly as the screen passed them, so a
// test can check what an analysed attempt would send. Level and type start at 0 until a call fills
// them.
struct Upload {
    QString theme, item;
    Scores scores;
    int level = 0, type = 0;
};

// The uploadThemeScore override only appends to uploads. SpeechScreen points m_scoreUploader at
// one of these, so tests can count the uploads an attempt causes and read their fields.
class RecordingUploader : public PracticeScoreUploader {
  public:
    void uploadThemeScore(const QString& theme, const QString& item, const Scores& scores,
                          int level, int type) override {
        // Appending keeps call order, so uploads.last() is always the newest call.
        uploads.append({theme, item, scores, level, type});
    }
    QList<Upload> uploads;
};

// The analyser has finished: the recorder lays out its charts and tells its owner.
void analysed(VoiceRecorderWidget* recorder) {
    // Whatever m_lumeriser.result holds is what the screen and block then show and store, so each
    // test sets that result before calling analysed.
    recorder->showAnalysedResults();
    recorder->onResultsReady(recorder);
}

// One theme, "Greetings" at level 2, holds two sentences and one word. A PracticeScreen is built
// over services() with the recording uploader and shown at 1000x760, so the layout, focus and
// selection tests run on a visible widget.
class SpeechScreen : public PracticeDatabase {
  protected:
    void SetUp() override {
        PracticeDatabase::SetUp();
        m_theme = addTheme(QStringLiteral("Greetings"), 2);
        m_hello = addItem(m_theme, QStringLiteral("Hello there."), ItSentence);
        m_morning = addItem(m_theme, QStringLiteral("Good morning."), ItSentence);
        m_word = addItem(m_theme, QStringLiteral("hello"), ItWord, QStringLiteral("a greeting"));
        // Uploads the screen makes land in m_uploader, which the tests read back.
        m_scoreUploader = &m_uploader;
        m_screen = std::make_unique<PracticeScreen>(services());
        m_screen->resize(1000, 760);
        m_screen->show();
    }
    void TearDown() override {
        // The screen is destroyed before the base tear-down, so it never outlives the database
        // fixture it was built over.
        m_screen.reset();
        PracticeDatabase::TearDown();
    }
    RecordListModel* list() const {
        // Qt's findChild returns null when no child has that object name, and the result is
        // dereferenced at once, so the name must match the one the screen gives its list view.
        return m_screen->findChild<RecordListView*>(QStringLiteral("fmeVlvw"))->model();
    }
    // Rows are ordered by name, not by insertion ("Good morning." comes before "Hello there."), so
    // tests always go through the key-to-row lookup.
    int rowOf(int itemId) const { return list()->rowOfKey(itemId); }
    // A value of the item's row as the screen gave it to the list.
    QVariant cell(int itemId, int column) const {
        // Column 0 holds the status picture number, 1 the name and 2 the latest score. When a
        // history is set, 3 is the best score and a word's definition moves to 4; without one, the
        // definition is at 3.
        return list()->data(list()->index(rowOf(itemId), column), RecordListModel::ValueRole);
    }
    void choose(int itemId) {
        // A failed ASSERT inside this void helper only returns from the helper, and the calling
        // test then goes on.
        m_screen->listView->lvw->selectRow(rowOf(itemId));
        ASSERT_EQ(m_screen->selectedItemId(), itemId);
    }
    VoiceRecorderWidget* recorder() const { return m_screen->feedbackBlock->voiceRecorder(); }

    RecordingUploader m_uploader;
    std::unique_ptr<PracticeScreen> m_screen;
    int m_theme = -1, m_hello = -1, m_morning = -1, m_word = -1;
};

TEST_F(SpeechScreen, AnAnalysedAttemptMarksItsRowByThePassMarkAndIsSaved) {
    m_screen->showThemeSentences(m_theme);
    EXPECT_EQ(list()->rowCount(), 2);
    EXPECT_EQ(m_screen->saveMode(), SaveMode::ThemeItem);
    choose(m_hello);

    // In order: overall, then the row's status picture (1 passed, 2 failed).
    const struct {
        int overall;
        int status;
    } cases[] = {{59, 2}, {60, 1}};
    for (const auto& c : cases) {
        // The result is rebuilt on each pass so that only the fields set below differ between the
        // two attempts.
        m_lumeriser.result = feedbacktest::sampleResult();
        m_lumeriser.result.overall = c.overall;
        // Distinct values 51 to 54 reveal the stored order: overall, pronunciation, pitch, timing,
        // loudness.
        m_lumeriser.result.pronunciation = 51;
        m_lumeriser.result.pitch = 52;
        m_lumeriser.result.timing = 53;
        m_lumeriser.result.loudness = 54;
        analysed(recorder());
        EXPECT_EQ(cell(m_hello, 0), c.status) << c.overall;
        EXPECT_EQ(cell(m_hello, 2), c.overall);
        // After each attempt the stored scores are that attempt's own, so the failed 59 is
        // replaced by the 60.
        EXPECT_EQ(storedScores(m_hello), (QList<int>{c.overall, 51, 52, 53, 54})) << c.overall;
    }
    EXPECT_TRUE(storedScores(m_morning).isEmpty());
    // Both attempts uploaded, the failed one included: each successful analysis and save gives one
    // upload.
    ASSERT_EQ(m_uploader.uploads.size(), 2);
    const Upload& sent = m_uploader.uploads.last();
    EXPECT_EQ(sent.theme, QStringLiteral("Greetings"));
    EXPECT_EQ(sent.item, QStringLiteral("Hello there."));
    // The level comes from the theme made in SetUp (2), and the type from the item.
    EXPECT_EQ(sent.level, 2);
    EXPECT_EQ(sent.type, int(ItSentence));
    EXPECT_EQ(sent.scores.loudness, 54);
    // A successful save tells the learner nothing.
    EXPECT_TRUE(m_messages.isEmpty());

    // The list shown again reads the stored best score back.
    m_screen->showThemeSentences(m_theme);
    EXPECT_EQ(cell(m_hello, 2), 60);
    EXPECT_EQ(cell(m_morning, 2), QVariant());  // never tried: no score
}

// One bad last try must not hide a better earlier one: a row shows the best score next to the
// latest, as numbers that are read out with their names, whichever list the item is on.
TEST_F(SpeechScreen, RowsShowTheBestScoreNextToTheLatest) {
    // With a history set, the lists carry a best column at 3, next to the latest at 2.
    m_screen->history = &m_history;
    // Attempts are written straight through the progress store and dated daysAgo back. For
    // m_hello, 82 nine days ago and then 64 two days ago give latest 64 and best 82. The ASSERT
    // inside only leaves the lambda.
    const auto said = [this](int itemId, int type, int overall, int daysAgo) {
        Attempt attempt;
        attempt.userId = m_session.currentUserId;
        attempt.scores = Scores{overall, 50, 50, 50, 50};
        attempt.time = QDateTime::currentDateTime().addDays(-daysAgo);
        attempt.themeItem = Attempt::ThemeItemTarget{m_theme, itemId, type, "Greetings", "x"};
        ASSERT_TRUE(m_ops->progress.saveAttempt(attempt));
    };
    said(m_hello, ItSentence, 82, 9);
    said(m_hello, ItSentence, 64, 2);
    said(m_word, ItWord, 71, 8);
    said(m_word, ItWord, 45, 1);

    // The weak-words list for the user also holds m_word. It shows the same 45 and 71 as the
    // theme's words list, so the scores follow the item and not the list it is on.
    const struct {
        const char* list;
        std::function<void()> show;
        int item, latest, best;
    } cases[] = {
        {"sentences", [&] { m_screen->showThemeSentences(m_theme); }, m_hello, 64, 82},
        {"words", [&] { m_screen->showThemeWords(m_theme); }, m_word, 45, 71},
        {"weak words", [&] { m_screen->showWeakWords(m_session.currentUserId); }, m_word, 45, 71},
    };
    for (const auto& c : cases) {
        c.show();
        EXPECT_EQ(list()->headerData(2, Qt::Horizontal, Qt::DisplayRole).toString(), "Latest (%)")
            << c.list;
        EXPECT_EQ(list()->headerData(3, Qt::Horizontal, Qt::DisplayRole).toString(), "Best (%)")
            << c.list;
        EXPECT_EQ(cell(c.item, 2), c.latest) << c.list;
        EXPECT_EQ(cell(c.item, 3), c.best) << c.list;
        EXPECT_EQ(list()->data(list()->index(rowOf(c.item), 3), Qt::AccessibleTextRole),
                  QStringLiteral("best score %1").arg(c.best))
            << c.list;
        EXPECT_EQ(list()->data(list()->index(rowOf(c.item), 2), Qt::AccessibleTextRole),
                  QStringLiteral("latest score %1").arg(c.latest))
            << c.list;
    }
    m_screen->showThemeSentences(m_theme);
    // An item with no attempts gets an invalid QVariant in both score columns, not 0.
    EXPECT_EQ(cell(m_morning, 2), QVariant());  // never tried: neither score
    EXPECT_EQ(cell(m_morning, 3), QVariant());

    // New attempts: a weaker one leaves the best alone, a better one becomes both.
    choose(m_hello);
    const struct {
        int overall, latest, best;
    } attempts[] = {{70, 70, 82}, {90, 90, 90}};
    for (const auto& a : attempts) {
        m_lumeriser.result = feedbacktest::sampleResult();
        m_lumeriser.result.overall = a.overall;
        // The row is updated straight after analysis, without the list being shown again.
        analysed(recorder());
        EXPECT_EQ(cell(m_hello, 2), a.latest) << a.overall;
        EXPECT_EQ(cell(m_hello, 3), a.best) << a.overall;
    }
    m_screen->showThemeSentences(m_theme);  // read back from the database
    EXPECT_EQ(cell(m_hello, 2), 90);
    EXPECT_EQ(cell(m_hello, 3), 90);
    m_screen->showThemeWords(m_theme);
    m_screen->resize(1024, 600);
    // The words list is left on screen at 1024x600 for the screenshot.
    practicetest::screenshot(m_screen.get(), QStringLiteral("practice-list-1024x600"));
}

// Dropping the progress table makes the save fail. The row still takes the new overall, the
// learner gets exactly one message, and nothing is uploaded, so an upload only follows a stored
// score.
TEST_F(SpeechScreen, AScoreThatCannotBeStoredIsShownAndTheLearnerIsTold) {
    m_screen->showThemeSentences(m_theme);
    choose(m_hello);
    ASSERT_TRUE(m_db.command(QStringLiteral("DROP TABLE USER_THEME_PROGRESS")));
    m_lumeriser.result = feedbacktest::sampleResult();
    analysed(recorder());
    EXPECT_EQ(cell(m_hello, 2), m_lumeriser.result.overall);
    ASSERT_EQ(m_messages.size(), 1);
    EXPECT_EQ(m_messages[0], services().text("PRACTICE_SCORE_NOT_SAVED", ""));
    EXPECT_TRUE(m_uploader.uploads.isEmpty());
}

// A name holding '~' and '|' must reach the list whole. The words list has four columns, with the
// definition at 3 and also as the name cell's tooltip.
TEST_F(SpeechScreen, WordsListHasDefinitionsAndKeepsNamesWithTheListSeparators) {
    const int odd =
        addItem(m_theme, QStringLiteral("fish~chips|peas"), ItWord, QStringLiteral("food"));
    m_screen->showThemeWords(m_theme);
    EXPECT_EQ(list()->columnCount(), 4);
    // A never-tried word has status 0 and an empty score cell.
    EXPECT_EQ(list()->records()[rowOf(odd)].values,
              (QVariantList{0, QStringLiteral("fish~chips|peas"), QVariant(), QStringLiteral("food")}));
    EXPECT_EQ(list()->data(list()->index(rowOf(odd), 1), Qt::ToolTipRole), QStringLiteral("food"));
    m_screen->showThemeSentences(m_theme);
    // Sentences have no definition: three columns and no tooltip on the name.
    EXPECT_EQ(list()->columnCount(), 3);
    EXPECT_FALSE(list()->data(list()->index(0, 1), Qt::ToolTipRole).isValid());
}

// After a result is shown, clearing the table selection must undo all of it. That means no
// selected item, a record block of NoItem, a disabled record button, hidden results, every score
// bar at 0, hidden learner charts and no selected word.
TEST_F(SpeechScreen, DeselectingTheRowClearsScoresChartsAndResults) {
    m_screen->showThemeSentences(m_theme);
    choose(m_morning);
    m_lumeriser.result = feedbacktest::sampleResult();
    analysed(recorder());
    ASSERT_TRUE(m_screen->feedbackBlock->resultsShown());
    // imgScore[0] is the overall bar; the block test below reads pronunciation from [1] and
    // loudness from [4].
    ASSERT_EQ(m_screen->feedbackBlock->scoreSummary->imgScore[0]->score(), m_lumeriser.result.overall);

    m_screen->listView->lvw->clearSelection();
    EXPECT_EQ(m_screen->selectedItemId(), -1);
    EXPECT_EQ(recorder()->logic().recordBlock(), RecordBlock::NoItem);
    EXPECT_FALSE(recorder()->imgHoverRecord->isEnabled());
    EXPECT_FALSE(m_screen->feedbackBlock->resultsShown());
    for (ScoreBar* bar : m_screen->feedbackBlock->scoreSummary->imgScore) EXPECT_EQ(bar->score(), 0);
    for (WordChartPanel* chart : recorder()->learnerCharts()) EXPECT_FALSE(chart->isVisible());
    EXPECT_EQ(recorder()->selectedWord(), -1);
}

TEST_F(SpeechScreen, TheKeyboardReachesTheRecorderFromTheList) {
    m_screen->showThemeSentences(m_theme);
    choose(m_hello);
    // On failure, the recorder's own reason for not allowing recording is printed.
    ASSERT_TRUE(recorder()->logic().recordEnabled()) << recorder()->recordReason().toStdString();
    // Qt gives keyboard focus only inside the active window; without this, setFocus would leave
    // hasFocus false.
    QApplication::setActiveWindow(m_screen.get());
    QTableView* list = m_screen->listView->lvw;
    list->setFocus();
    ASSERT_TRUE(list->hasFocus());

    // Tab leaves the list, and the teacher's play button leads on to Record.
    QTest::keyClick(list, Qt::Key_Tab);
    EXPECT_FALSE(list->hasFocus());
    // Where Tab from the list lands is not checked, so focus is put on the teacher's play button
    // by hand before the next Tab.
    recorder()->imgHoverPlayTeacher->setFocus();
    QTest::keyClick(recorder()->imgHoverPlayTeacher, Qt::Key_Tab);
    EXPECT_TRUE(recorder()->imgHoverRecord->hasFocus());

    // The shortcuts work with the focus in the list; a disabled button ignores its own.
    struct Case {
        Qt::Key key;
        PictureButton* button;
        int clicks;
    } cases[] = {
        {Qt::Key_T, recorder()->imgHoverPlayTeacher, 1},
        {Qt::Key_R, recorder()->imgHoverRecord, 1},
        {Qt::Key_Y, recorder()->imgHoverPlayLearner, 0},  // nothing recorded yet
    };
    for (const Case& c : cases) {
        int clicks = 0;
        // Replacing onClick counts presses without playing or recording anything. Each shortcut is
        // sent as Ctrl plus the key while the list has focus.
        c.button->onClick = [&clicks](PictureButton*) { ++clicks; };
        list->setFocus();
        QTest::keyClick(list, c.key, Qt::ControlModifier);
        EXPECT_EQ(clicks, c.clicks) << QKeySequence(c.key).toString().toStdString();
        // A shortcut must not change which item is in use.
        EXPECT_EQ(m_screen->selectedItemId(), m_hello);
    }
}

// Moving in the list with the keys changes nothing in use: the item stays loaded, its results
// stay, and an attempt analysed meanwhile is written to its own row. Enter takes the new row.
TEST_F(SpeechScreen, WalkingTheListKeepsTheItemAndItsResultsUntilEnter) {
    m_screen->showThemeSentences(m_theme);
    choose(m_hello);
    QApplication::setActiveWindow(m_screen.get());
    QTableView* list = m_screen->listView->lvw;
    list->setFocus();
    // Up only moves the table's highlight. The screen's selected item and the recorder's item both
    // stay m_hello.
    QTest::keyClick(list, Qt::Key_Up);  // the list is by name: "Good morning." comes first
    ASSERT_EQ(m_screen->listView->selectedKey(), m_morning);
    EXPECT_EQ(m_screen->selectedItemId(), m_hello);
    EXPECT_EQ(recorder()->item().id, m_hello);

    m_lumeriser.result = feedbacktest::sampleResult();
    analysed(recorder());
    // The attempt is written to m_hello's row and stored under m_hello, even though the table
    // highlights m_morning.
    EXPECT_EQ(cell(m_hello, 2), m_lumeriser.result.overall);
    EXPECT_EQ(cell(m_morning, 2), QVariant());
    EXPECT_EQ(storedScores(m_hello).value(0), m_lumeriser.result.overall);
    // Moving the highlight away and back leaves the shown results in place.
    QTest::keyClick(list, Qt::Key_Down);
    QTest::keyClick(list, Qt::Key_Up);
    EXPECT_TRUE(m_screen->feedbackBlock->resultsShown());

    // Return commits the highlighted row. The item changes, and the old results are hidden.
    QTest::keyClick(list, Qt::Key_Return);
    EXPECT_EQ(m_screen->selectedItemId(), m_morning);
    EXPECT_EQ(recorder()->item().id, m_morning);
    EXPECT_FALSE(m_screen->feedbackBlock->resultsShown());
}

// The room the practice screen has in a 1024x600 window and in a 1920x1080 one: the results are
// reached by scrolling the feedback as a whole (the result list never scrolls inside itself and
// so never hides rows or the chart), and the vowel chart keeps a readable size.
TEST_F(SpeechScreen, ResultsFitOrScrollAsAWholeOnSmallAndLargeScreens) {
    struct Case {
        const char* name;
        QSize size;
        bool scrolls;  // the feedback needs the scroll bar
    } cases[] = {{"1024x600", QSize(840, 470), true}, {"1920x1080", QSize(1736, 960), false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_screen->resize(c.size);
        m_screen->showThemeSentences(m_theme);
        choose(m_hello);
        m_lumeriser.result = feedbacktest::sampleResult();
        analysed(recorder());
        // Pending layout events are handled first, so the sizes read below are final.
        QApplication::processEvents();
        PronunciationTab* tab = m_screen->feedbackBlock->pronunciationTab;
        ASSERT_TRUE(tab->isVisible());
        // An inner scroll maximum of 0, together with a height at least that of the full list,
        // means the result list never scrolls inside itself.
        EXPECT_EQ(tab->itemList->sbox->verticalScrollBar()->maximum(), 0);
        EXPECT_GE(tab->itemList->height(), fullListHeight(*tab->itemList));
        // The chart width may fall up to 8 pixels short of its minimum, but the height may not.
        EXPECT_GE(tab->mouthDiagram->width(), PronunciationTab::kChartMinimumWidth - 8);
        EXPECT_GE(tab->mouthDiagram->height(), PronunciationTab::kChartMinimumHeight);
        QScrollBar* scroll = m_screen->scrFeedback->verticalScrollBar();
        EXPECT_EQ(scroll->maximum() > 0, c.scrolls);
        // Scrolled to the end, the whole result tab is in sight.
        scroll->setValue(scroll->maximum());
        QApplication::processEvents();
        const QRect shown = m_screen->scrFeedback->viewport()->rect();
        // The tab's top-left corner is mapped into viewport coordinates, so the tab's area can be
        // compared with the viewport's visible rectangle.
        const QRect tabArea(tab->mapTo(m_screen->scrFeedback->viewport(), QPoint(0, 0)), tab->size());
        EXPECT_TRUE(shown.contains(tabArea)) << tabArea.y() << "+" << tabArea.height() << " in "
                                             << shown.height();
        // The scroll position is reset so that the next size starts from the top.
        scroll->setValue(0);
    }
}

TEST_F(SpeechScreen, SoundLessonWordsAreSavedUnderTheirLessonAndThePractisedSound) {
    const int ship = addItem(m_theme, QStringLiteral("ship"), ItWord, QStringLiteral("a boat"));
    const int chip = addItem(m_theme, QStringLiteral("chip"), ItWord, QStringLiteral("a slice"));
    // Both words are tied to word lessons for m_accent, and opening the list for sound 2 shows
    // them both.
    const int shipLesson = m_ops->content.addWordLesson(QStringLiteral("ship"), m_accent, 1, ship);
    const int chipLesson = m_ops->content.addWordLesson(QStringLiteral("chip"), m_accent, 1, chip);
    ASSERT_TRUE(shipLesson >= 0 && chipLesson >= 0);
    m_screen->showSoundLessonWords(2);  // the vowel of both words
    EXPECT_EQ(m_screen->saveMode(), SaveMode::SoundLessonWord);
    ASSERT_EQ(list()->rowCount(), 2);

    // The lesson progress row read back holds the overall, the stored phoneme value and
    // USP_SOL_SLT_ID, for one lesson id.
    const auto stored = [this](int lesson) {
        return m_db
            .query(
                "SELECT USP_OVERALL, USP_PHNM_VAL, USP_SOL_SLT_ID FROM USER_SL_PROGRESS WHERE "
                "USP_SOL_ID = ?",
                {lesson})
            .rows;
    };
    m_lumeriser.result = feedbacktest::sampleResult();
    choose(ship);
    analysed(recorder());
    ASSERT_EQ(stored(shipLesson).size(), 1);
    // The stored row holds the attempt's overall and the sound 2 the list was opened for.
    EXPECT_EQ(stored(shipLesson)[0], (QVariantList{m_lumeriser.result.overall, 2, 2}));

    // A word whose lesson went away keeps the new score in its row only.
    choose(chip);
    ASSERT_TRUE(
        m_db.command(QStringLiteral("DELETE FROM SOUND_LESSONS WHERE SOL_ID = ?"), {chipLesson}));
    analysed(recorder());
    EXPECT_EQ(cell(chip, 2), m_lumeriser.result.overall);
    EXPECT_TRUE(stored(chipLesson).isEmpty());
    EXPECT_TRUE(m_messages.isEmpty());
}

// A word lesson is reached from each sound of its word and scored under each apart: its row
// shows the latest and best score of the sound whose list it is on, never the other sound's.
TEST_F(SpeechScreen, SoundLessonWordRowsShowTheBestAndLatestOfTheirSound) {
    constexpr int sh = -9, ih = 2;
    ThemeItem word =
        practicetest::makeItem(m_theme, QStringLiteral("ship"), ItWord, QStringLiteral("a boat"));
    // A phoneme with value sh is prepended to the first syllable, so that one saved word holds
    // both sh and ih.
    SyllablePhoneme first;
    first.phonemeValue = sh;
    first.display = 1;
    SyllablePhonemes& phonemes = word.words[0].syllables[0].phonemes;
    phonemes.prepend(first);
    // After the prepend, each phoneme's index is renumbered to equal its position.
    for (int i = 0; i < phonemes.size(); ++i) phonemes[i].index = i;
    ASSERT_TRUE(m_ops->content.saveThemeItem(word));
    // word.id is read after saveThemeItem, which gives the new item its id.
    const int ship = word.id;
    const int lesson = m_ops->content.addWordLesson(QStringLiteral("ship"), m_accent, 1, ship);
    ASSERT_GE(lesson, 0);
    m_screen->history = &m_history;
    const auto said = [&](int sound, int overall, int daysAgo) {
        Attempt attempt;
        attempt.userId = m_session.currentUserId;
        attempt.scores = Scores{overall, 50, 50, 50, 50};
        attempt.time = QDateTime::currentDateTime().addDays(-daysAgo);
        // Every attempt goes to the same lesson and differs only in the sound it was made for.
        attempt.soundLesson = Attempt::SoundLessonTarget{lesson, 2, "ship", sound};
        ASSERT_TRUE(m_ops->progress.saveAttempt(attempt));
    };
    // For sh, 80 and then 55 give latest 55 and best 80. For ih, 90 and then 30 give latest 30 and
    // best 90.
    said(sh, 80, 9);
    said(ih, 90, 8);
    said(sh, 55, 2);
    said(ih, 30, 1);

    struct Expected {
        int sound, latest, best;
    };
    const Expected cases[] = {{sh, 55, 80}, {ih, 30, 90}};
    const auto check = [&](const Expected& c) {
        m_screen->showSoundLessonWords(c.sound);
        // ship is the only word on either sound's list, so it is always row 0.
        ASSERT_EQ(rowOf(ship), 0) << c.sound;
        EXPECT_EQ(list()->headerData(2, Qt::Horizontal, Qt::DisplayRole).toString(), "Latest (%)");
        EXPECT_EQ(list()->headerData(3, Qt::Horizontal, Qt::DisplayRole).toString(), "Best (%)");
        EXPECT_EQ(cell(ship, 2), c.latest) << c.sound;
        EXPECT_EQ(cell(ship, 3), c.best) << c.sound;
        // With both score columns present, the definition sits at 4.
        EXPECT_EQ(cell(ship, 4), QStringLiteral("a boat"));
        EXPECT_EQ(list()->data(list()->index(rowOf(ship), 2), Qt::AccessibleTextRole),
                  QStringLiteral("latest score %1").arg(c.latest));
        EXPECT_EQ(list()->data(list()->index(rowOf(ship), 3), Qt::AccessibleTextRole),
                  QStringLiteral("best score %1").arg(c.best));
    };
    for (const auto& c : cases) check(c);

    // A new attempt from the /ɪ/ list moves that row and leaves the /ʃ/ list as it was.
    m_screen->showSoundLessonWords(ih);
    choose(ship);
    m_lumeriser.result = feedbacktest::sampleResult();
    m_lumeriser.result.overall = 95;
    analysed(recorder());
    EXPECT_EQ(cell(ship, 2), 95);
    EXPECT_EQ(cell(ship, 3), 95);
    // The sh list still shows 55 and 80 after the ih attempt.
    check(cases[0]);
    check({ih, 95, 95});  // read back from the database
    EXPECT_TRUE(m_messages.isEmpty());

    m_screen->showSoundLessonWords(sh);
    m_screen->resize(1024, 600);
    practicetest::screenshot(m_screen.get(), QStringLiteral("lesson-word-list-1024x600"));
}

// ---- the feedback block ------------------------------------------------------------------------

class VoicingBlock : public PracticeDatabase {};

// A FeedbackBlock is used on its own, with no screen. onSpeechResult passes overall, loudness,
// timing, pitch and pronunciation in that order, which differs from the field order of Scores.
TEST_F(VoicingBlock, ResultTabsShowTheRecordersWordAndHideForANewRecording) {
    FeedbackBlock block(services());
    block.resize(1000, 700);
    block.show();
    QList<int> published;
    block.onSpeechResult = [&](FeedbackBlock*, int overall, int loudness, int timing, int pitch,
                               int pron) {
        published = {overall, loudness, timing, pitch, pron};
    };
    VoiceRecorderWidget* recorder = block.voiceRecorder();
    EXPECT_FALSE(block.resultsShown());

    m_lumeriser.result = feedbacktest::sampleResult();
    const AnalysisResult& r = m_lumeriser.result;
    analysed(recorder);
    EXPECT_EQ(published, (QList<int>{r.overall, r.loudness, r.timing, r.pitch, r.pronunciation}));
    EXPECT_EQ(block.scoreSummary->imgScore[1]->score(), r.pronunciation);
    EXPECT_EQ(block.scoreSummary->imgScore[4]->score(), r.loudness);
    ASSERT_TRUE(block.resultsShown());
    // After an analysis the pronunciation tab is open, at strip index 1.
    EXPECT_EQ(block.currentTab(), FeedbackBlock::TabPronunciation);
    EXPECT_EQ(block.tabStrip->currentTab(), 1);
    // The recorder picks a word by itself once the result arrives, and with sampleResult that word
    // is 1. The result tabs then show that same word.
    const int worst = recorder->selectedWord();
    EXPECT_EQ(worst, 1);
    EXPECT_EQ(block.pronunciationTab->word(), worst);
    EXPECT_FALSE(block.pronunciationTab->itemList->rows().isEmpty());

    // Each tab from pitch to loudness shows its own frame with the recorder's word, and puts the
    // recorder in the display mode whose number equals the tab.
    for (int tab = FeedbackBlock::TabPitch; tab <= FeedbackBlock::TabLoudness; ++tab) {
        block.tabStrip->selectTab(tab);
        EXPECT_EQ(block.currentTab(), tab);
        EXPECT_EQ(block.pnlResults->currentWidget(), block.resultFrame(tab));
        EXPECT_EQ(static_cast<ComparisonTab*>(block.resultFrame(tab))->word(), worst);
        EXPECT_EQ(recorder->displayMode(), tab);
    }

    // Another word chosen in the recorder while the pitch tab is open: its table follows.
    block.tabStrip->selectTab(FeedbackBlock::TabPitch);
    WordChartPanel* sofa = recorder->learnerCharts()[2];
    // Clicking learner chart 2 selects word 2 in the recorder, and the open pitch tab follows it.
    sofa->onClick(sofa);
    EXPECT_EQ(recorder->selectedWord(), 2);
    EXPECT_EQ(static_cast<ComparisonTab*>(block.pitchTab)->word(), 2);

    // A new recording hides everything until its analysis is done.
    recorder->onRecordingStarted(recorder);
    EXPECT_FALSE(block.resultsShown());
    EXPECT_EQ(block.scoreSummary->imgScore[0]->score(), 0);
    analysed(recorder);
    EXPECT_TRUE(block.resultsShown());
    EXPECT_EQ(block.currentTab(), FeedbackBlock::TabPronunciation);
    EXPECT_EQ(block.pnlResults->currentWidget(), block.pronunciationTab);
}

// ---- the theme chooser -------------------------------------------------------------------------

class ThemeChooser : public PracticeDatabase {};

// The cafe theme has two sentences and one word, and only "A coffee, please." is scored, at 80.
// The row shows completed 33, since 1 of 3 items with 100 * 1 / 3 gives 33, and average 80 over
// the scored items. Travel has no scores, giving 0/0.
TEST_F(ThemeChooser, ThemesByLevelWithProgressOpenTheChosenExercise) {
    const int cafe = addTheme(QStringLiteral("At the Cafe"), 1);
    const int travel = addTheme(QStringLiteral("Travel"), 2);
    const int coffee = addItem(cafe, QStringLiteral("A coffee, please."), ItSentence);
    addItem(cafe, QStringLiteral("Some water."), ItSentence);
    addItem(cafe, QStringLiteral("cup"), ItWord);
    addItem(travel, QStringLiteral("Where is the station?"), ItSentence);
    Scores scores;
    scores.overall = 80;
    ASSERT_TRUE(m_ops->progress.saveThemeItemScore(m_session.currentUserId, cafe, coffee,
                                                   ItSentence, QStringLiteral("At the Cafe"),
                                                   QStringLiteral("A coffee, please."), scores));

    ThemeChooserScreen themes(services(), *m_tracker);
    QList<QPair<int, int>> opened;
    themes.onOpenExercise = [&](int exercise, int theme) { opened.append({exercise, theme}); };
    themes.resize(1000, 600);
    themes.show();
    // -1 asks for no particular theme, and the first theme is then chosen.
    themes.showThemes(-1);

    QStringList shown;
    // Captions hold the level names, and items show name, completed and average, in list order.
    for (ItemListEntry* row : themes.themeList->rows()) {
        if (auto* caption = qobject_cast<CaptionEntry*>(row)) shown << caption->caption();
        if (auto* item = qobject_cast<ItemEntry*>(row))
            shown << item->lblCaption->text() + QStringLiteral(" %1/%2")
                                                    .arg(item->imgCompleted->score())
                                                    .arg(item->imgAverage->score());
    }
    EXPECT_EQ(shown,
              (QStringList{programLook().texts.levelName(1), QStringLiteral("At the Cafe 33/80"),
                           programLook().texts.levelName(2), QStringLiteral("Travel 0/0")}));
    // Level 4 has no name.
    EXPECT_EQ(programLook().texts.levelName(4), QString());
    // The first theme is chosen, and the exercise rows show its progress.
    EXPECT_EQ(themes.selectedThemeId(), cafe);
    auto* sentences = qobject_cast<LargeItemEntry*>(
        themes.typeList->findRow(ThemeChooserScreen::ExerciseSentences));
    auto* words =
        qobject_cast<LargeItemEntry*>(themes.typeList->findRow(ThemeChooserScreen::ExerciseWords));
    ASSERT_TRUE(sentences && words);
    // For sentences, 1 of 2 is done, giving 50, with an average of 80. Words have nothing done.
    EXPECT_EQ(sentences->imgCompleted->score(), 50);
    EXPECT_EQ(sentences->imgAverage->score(), 80);
    EXPECT_EQ(words->imgCompleted->score(), 0);
    EXPECT_TRUE(opened.isEmpty());

    // Choosing an exercise opens it with the theme chosen at that moment. Words open with cafe,
    // and sentences, chosen after travel is shown, open with travel.
    themes.typeList->selectById(ThemeChooserScreen::ExerciseWords);
    themes.showThemes(travel);
    // Showing travel refreshes the exercise rows to that theme, where nothing is done.
    EXPECT_EQ(sentences->imgCompleted->score(), 0);
    themes.typeList->selectById(ThemeChooserScreen::ExerciseSentences);
    EXPECT_EQ(opened, (QList<QPair<int, int>>{{ThemeChooserScreen::ExerciseWords, cafe},
                                              {ThemeChooserScreen::ExerciseSentences, travel}}));
}

// With no themes shown, choosing an exercise opens nothing. It clears the exercise selection to -1
// and shows the MUST_SELECT text exactly once.
TEST_F(ThemeChooser, AnExerciseBeforeAThemeAsksForOne) {
    ThemeChooserScreen themes(services(), *m_tracker);
    int opened = 0;
    themes.onOpenExercise = [&](int, int) { ++opened; };
    themes.showThemes(-1);  // no themes at all
    themes.typeList->selectById(ThemeChooserScreen::ExerciseSentences);
    EXPECT_EQ(opened, 0);
    EXPECT_EQ(themes.typeList->selectedId(), -1);
    EXPECT_EQ(m_messages, QStringList{services().text("MUST_SELECT", "")});
}

}  // namespace

}  // namespace varnolt
