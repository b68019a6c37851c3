// The word games: the scoring rules on their own (a table of words and guesses), the letter
// boxes' keys, and the vocabulary and listening screens over the sample course, typed into from
// the word list as a learner does, with the scores that end up in the database.
#include <QLineEdit>
#include <QTableView>
#include <QTest>

#include "CourseDatabase.h"
#include "screens/games/LetterBoxes.h"
#include "screens/games/RolePlayScreen.h"
#include "screens/games/VocabularyScreen.h"
#include "screens/games/WordGame.h"
#include "screens/lessons/RewardPanel.h"
#include "widgets/PictureButton.h"
#include "widgets/RecordListView.h"

namespace varnolt {

namespace {

using lessontest::CourseDatabase;

// Always fills the first blank, so the masks below are known.
void firstBlank(WordGame& game) {
    game.choose = [](int) { return 0; };
}

TEST(WordGameRules, ScoresTheCreditLeftAsAShareOfTheStartingBlanks) {
    const struct {
        const char* word;
        QStringList guesses;  // the last one is the word or gives up
        const char* startMask;
        int startBlanks;
        WordGame::Verdict last;
        int score;
    } cases[] = {
        // trunc(5 / 5) + 1 = 2 letters shown after the first: two blanks.
        {"apple", {"apple"}, "app__", 2, WordGame::Verdict::Right, 100},
        {"apple", {"apply", "apple"}, "app__", 2, WordGame::Verdict::Right, 50},
        {"apple", {"", "apple"}, "app__", 2, WordGame::Verdict::Right, 50},
        // One blank left and still wrong: the round is lost.
        {"table", {"tablo", "tabla"}, "tab__", 2, WordGame::Verdict::Failed, 0},
        {"carrot", {"carrot"}, "car___", 3, WordGame::Verdict::Right, 100},
        {"carrot", {"cxxxxx", "carrot"}, "car___", 3, WordGame::Verdict::Right, 66},
        {"blanket", {"b", "", "blanket"}, "bla____", 4, WordGame::Verdict::Right, 50},
        // One and two letters: nothing is left blank, nothing to divide by.
        {"a", {"a"}, "a", 0, WordGame::Verdict::Right, 100},
        {"on", {"on"}, "on", 0, WordGame::Verdict::Right, 100},
        {"on", {"of"}, "on", 0, WordGame::Verdict::Failed, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.word);
        WordGame game;
        firstBlank(game);
        game.start(QString::fromLatin1(c.word));
        EXPECT_EQ(game.mask(), QString::fromLatin1(c.startMask));
        EXPECT_EQ(game.startBlanks(), c.startBlanks);
        EXPECT_TRUE(game.active());
        WordGame::Verdict verdict = WordGame::Verdict::Revealed;
        for (const QString& g : c.guesses) verdict = game.judge(g);
        EXPECT_EQ(verdict, c.last);
        if (verdict == WordGame::Verdict::Right) EXPECT_EQ(game.score(), c.score);
        EXPECT_EQ(game.active(), verdict != WordGame::Verdict::Right);
    }
}

TEST(WordGameRules, FiveLetterWordShowsThreeLettersAtRandomPlaces) {
    for (int pick = 0; pick < 3; ++pick) {
        WordGame game;
        game.choose = [pick](int count) { return std::min(pick, count - 1); };
        game.start(QStringLiteral("lemon"));
        EXPECT_TRUE(game.mask().startsWith('l'));
        EXPECT_EQ(game.blanks(), 2) << game.mask().toStdString();
        for (int i = 0; i < 5; ++i)
            if (game.mask().at(i) != '_') EXPECT_EQ(game.mask().at(i), QStringLiteral("lemon").at(i));
    }
}

// Content text comes as stored: a letter may be a base letter followed by its accent, and
// blank space may surround a word. Each letter is one box the learner can type.
TEST(WordGameRules, ContentTextShowsOneCharacterPerLetter) {
    const struct {
        QString stored;
        QString shown;
    } cases[] = {
        {QStringLiteral("cafe\u0301"), QStringLiteral("caf\u00e9")},
        {QStringLiteral(" apple\t\r\n"), QStringLiteral("apple")},
        {QStringLiteral("nai\u0308ve "), QStringLiteral("na\u00efve")},
        {QStringLiteral("ice cream"), QStringLiteral("ice cream")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored.toStdString());
        EXPECT_EQ(WordGame::displayText(c.stored), c.shown);
    }
    WordGame game;
    firstBlank(game);
    game.start(WordGame::displayText(QStringLiteral("cafe\u0301 ")));
    EXPECT_EQ(game.mask(), QStringLiteral("ca__"));
    EXPECT_EQ(game.judge(QStringLiteral("caf\u00e9")), WordGame::Verdict::Right);
    EXPECT_EQ(game.score(), 100);
}

TEST(LetterBoxesKeys, CursorMovesOverBlanksOnly) {
    LetterBoxes boxes(programLook().style());
    // A screen reader names the boxes in the learner's display language.
    EXPECT_FALSE(boxes.edt->accessibleName().isEmpty());
    EXPECT_EQ(boxes.edt->accessibleName(), programLook().texts.text("LETTER_BOXES", QString()));
    // No blank: no cursor, typing changes nothing, nothing blinks.
    boxes.showMask(QStringLiteral("cat"), true);
    EXPECT_EQ(boxes.cursor(), -1);
    boxes.typeText(QStringLiteral("x"));
    EXPECT_EQ(boxes.currentWord(), QStringLiteral("cat"));
    EXPECT_FALSE(boxes.tmr.isActive());

    boxes.showMask(QStringLiteral("c_f_ee"), true);
    EXPECT_EQ(boxes.cursor(), 1);
    EXPECT_TRUE(boxes.tmr.isActive());
    boxes.typeText(QStringLiteral("o"));
    EXPECT_EQ(boxes.cursor(), 3);
    // The last blank keeps the cursor: typing again overwrites it.
    boxes.typeText(QStringLiteral("x"));
    EXPECT_EQ(boxes.cursor(), 3);
    boxes.typeText(QStringLiteral("f"));
    EXPECT_EQ(boxes.currentWord(), QStringLiteral("coffee"));
    // Delete blanks the box without moving; Left goes back to the previous blank.
    EXPECT_TRUE(boxes.pressKey(Qt::Key_Delete));
    EXPECT_EQ(boxes.currentWord(), QStringLiteral("cof_ee"));
    EXPECT_EQ(boxes.cursor(), 3);
    EXPECT_TRUE(boxes.pressKey(Qt::Key_Left));
    EXPECT_EQ(boxes.cursor(), 1);
    EXPECT_TRUE(boxes.pressKey(Qt::Key_Right));
    EXPECT_EQ(boxes.cursor(), 3);
    // Enter offers the word as spelt; keys through the hidden edit do the same.
    QStringList offered;
    QObject::connect(&boxes, &LetterBoxes::wordEntered, [&](const QString& w) { offered << w; });
    QTest::keyClicks(boxes.edt, QStringLiteral("f"));
    QTest::keyClick(boxes.edt, Qt::Key_Return);
    EXPECT_EQ(offered, QStringList{QStringLiteral("coffee")});
    EXPECT_TRUE(boxes.edt->text().isEmpty());
}

class WordGames : public CourseDatabase {
  protected:
    void SetUp() override {
        CourseDatabase::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        const SqlRows theme = m_db.query(
            "SELECT THI_THM_ID FROM THEME_ITEMS WHERE THI_TIT_TYPE = 4 AND THI_MALE = 1 ORDER BY "
            "THI_ID LIMIT 1",
            {});
        ASSERT_EQ(theme.count(), 1);
        m_theme = theme.integer(0, 0);
        m_screen = std::make_unique<VocabularyScreen>(services());
        m_screen->resize(1000, 600);
        m_screen->reward->loadFolder(QString());
        firstBlank(m_screen->game());
    }
    void TearDown() override {
        m_screen.reset();
        CourseDatabase::TearDown();
    }
    int storedOverall(int itemId) {
        const SqlRows rows = m_db.query(
            "SELECT UTP_OVERALL FROM USER_THEME_PROGRESS WHERE UTP_USER_ID = ? AND UTP_THI_ID = ?",
            {m_user, itemId});
        return rows.count() == 1 ? rows.integer(0, 0) : -1;
    }
    // Types the missing letters of the word into the list, as a learner does without clicking
    // the boxes, and presses Enter there.
    void typeIntoList(const QString& word) {
        QTableView* list = m_screen->listView->lvw;
        const QString mask = m_screen->game().mask();
        for (int i = 0; i < mask.size(); ++i)
            if (mask.at(i) == '_') QTest::keyClicks(list, QString(word.at(i)));
        QTest::keyClick(list, Qt::Key_Return);
    }
    int m_theme = -1;
    std::unique_ptr<VocabularyScreen> m_screen;
};

TEST_F(WordGames, VocabularyWordGuessedAtOnceScores100AndAfterOneWrongGuess50) {
    m_screen->showThemeVocabulary(m_theme);
    EXPECT_FALSE(m_screen->imgListen->isVisibleTo(m_screen.get()));
    const RecordListModel* model = m_screen->listView->model();
    ASSERT_GE(model->rowCount(), 2);
    // The first word: its kind and definition show, a wrong letter first costs nothing yet.
    m_screen->listView->lvw->selectRow(0);
    const int first = m_screen->currentItemId();
    const ThemeItem item = m_ops->content.loadThemeItem(first);
    QTest::keyClicks(m_screen->listView->lvw, QString(item.name.at(m_screen->game().mask().indexOf('_'))));
    screenshot(m_screen.get(), QStringLiteral("vocabulary"));
    QTest::keyClick(m_screen->listView->lvw, Qt::Key_Left);
    EXPECT_TRUE(m_screen->lblDefinition->text().endsWith(item.definition));
    EXPECT_EQ(m_screen->game().target(), item.name);
    typeIntoList(item.name);
    EXPECT_EQ(m_screen->lastScore(), 100);
    EXPECT_EQ(storedOverall(first), 100);
    EXPECT_EQ(model->index(0, 2).data(RecordListModel::ValueRole).toInt(), 100);
    // On to the next word by itself.
    EXPECT_EQ(m_screen->listView->selectedRow(), 1);
    const int second = m_screen->currentItemId();
    ASSERT_NE(second, first);

    const QString word = m_screen->game().target();
    const int blanks = m_screen->game().startBlanks();
    if (blanks >= 2) {
        m_screen->judge(QStringLiteral("zzz"));
        EXPECT_EQ(m_screen->game().credit(), blanks - 1);
        typeIntoList(word);
        // Two blanks (a word of five to nine letters): 50.
        EXPECT_EQ(m_screen->lastScore(), 100 * (blanks - 1) / blanks);
        if (blanks == 2) EXPECT_EQ(m_screen->lastScore(), 50);
    } else {
        typeIntoList(word);
        EXPECT_EQ(m_screen->lastScore(), 100);
    }
    EXPECT_EQ(storedOverall(second), m_screen->lastScore());
    EXPECT_TRUE(shown().isEmpty()) << shown().join('\n').toStdString();
}

// A word stored with a separate accent and a trailing space: one box per letter, typed from the
// list, and the score is stored against the item as it is stored.
TEST_F(WordGames, AWordStoredWithASeparateAccentIsGuessedLetterByLetter) {
    const SqlRows first = m_db.query(
        "SELECT THI_ID FROM THEME_ITEMS WHERE THI_THM_ID = ? AND THI_TIT_TYPE = 4 AND THI_MALE = 1 "
        "ORDER BY THI_ID LIMIT 1",
        {m_theme});
    ASSERT_EQ(first.count(), 1);
    const int id = first.integer(0, 0);
    ASSERT_TRUE(m_db.command("UPDATE THEME_ITEMS SET THI_NAME = ?, THI_DEFINITION = ? WHERE THI_ID = ?",
                             {QStringLiteral("cafe\u0301 "), QStringLiteral(" a small restaurant "), id}));
    m_screen->showThemeVocabulary(m_theme);
    const std::optional<int> row = m_screen->listView->selectByKey(id, false);
    ASSERT_TRUE(row.has_value());
    m_screen->listView->lvw->selectRow(*row);
    ASSERT_EQ(m_screen->currentItemId(), id);
    EXPECT_EQ(m_screen->game().target(), QStringLiteral("caf\u00e9"));
    EXPECT_EQ(m_screen->letterBoxes->currentWord().size(), 4);
    EXPECT_TRUE(m_screen->lblDefinition->text().endsWith(QStringLiteral(": a small restaurant")));
    // Typed from the list as a keyboard sends letters (é has no key code of its own here).
    const QString word = QStringLiteral("caf\u00e9");
    const QString mask = m_screen->game().mask();
    for (int i = 0; i < mask.size(); ++i)
        if (mask.at(i) == '_')
            QTest::sendKeyEvent(QTest::Click, m_screen->listView->lvw, Qt::Key_unknown,
                                QString(word.at(i)), Qt::NoModifier);
    QTest::keyClick(m_screen->listView->lvw, Qt::Key_Return);
    EXPECT_EQ(m_screen->lastScore(), 100);
    EXPECT_EQ(storedOverall(id), 100);
}

TEST_F(WordGames, GivingUpStoresZeroAndTheWordStaysToFinish) {
    m_screen->showThemeListening(m_theme);
    EXPECT_TRUE(m_screen->imgListen->isVisibleTo(m_screen.get()));
    ASSERT_GE(m_screen->listView->model()->rowCount(), 1);
    m_screen->listView->lvw->selectRow(0);
    const int item = m_screen->currentItemId();
    // The listening game plays the word when it is chosen.
    ASSERT_FALSE(m_played.isEmpty());
    EXPECT_EQ(m_played.last(), m_ops->content.loadThemeItem(item).fileName);
    screenshot(m_screen.get(), QStringLiteral("listening"));
    // Letters asked for until fewer than two blanks are left, then one more: 0.
    int guard = 20;
    while (m_screen->lastScore() < 0 && guard-- > 0) m_screen->imgAdd->click();
    EXPECT_EQ(m_screen->lastScore(), 0);
    EXPECT_EQ(storedOverall(item), 0);
    EXPECT_EQ(m_screen->listView->selectedRow(), 0);
    EXPECT_EQ(m_screen->currentItemId(), item);
    EXPECT_EQ(m_screen->game().blanks(), 0);
}

class RolePlay : public CourseDatabase {};

TEST_F(RolePlay, LearnerLinesPassAt50AfterThreeFailuresCount30) {
    const SqlRows theme = m_db.query(
        "SELECT THI_THM_ID FROM THEME_ITEMS WHERE THI_TIT_TYPE = 3 AND THI_MALE = 1 ORDER BY THI_ID "
        "LIMIT 1",
        {});
    ASSERT_EQ(theme.count(), 1);
    RolePlayScreen screen(services());
    screen.tmrSorry.setInterval(1);
    // The recorder's microphone is the end-to-end test's; here each learner line "records" and
    // the test hands in what the analyser would have said.
    QStringList recorded;
    screen.recordLine = [&](const ThemeItem& line) {
        recorded << line.name;
        return true;
    };
    screen.showThemeRolePlay(theme.integer(0, 0));
    const QList<RolePlayLine> lines = screen.lines();
    int learnerLines = 0;
    for (const RolePlayLine& l : lines) learnerLines += l.teacher() ? 0 : 1;
    ASSERT_GE(learnerLines, 2);
    ASSERT_LT(learnerLines, lines.size());

    screen.start();
    const auto waitForLearner = [&] {
        return waitFor([&] {
            return !screen.running() || (screen.currentLine() >= 0 &&
                                         !screen.lines().at(screen.currentLine()).teacher() &&
                                         !screen.tmrSorry.isActive() &&
                                         recorded.size() > 0);
        });
    };
    // The first learner line: 49 twice, then 55, which is kept.
    ASSERT_TRUE(waitForLearner());
    const int first = screen.currentLine();
    for (int overall : {49, 49, 55}) {
        ASSERT_TRUE(waitFor([&] { return !screen.tmrSorry.isActive(); }));
        ASSERT_EQ(screen.currentLine(), first);
        screen.lineAnalysed({overall, overall - 1, overall - 2, overall - 3, overall - 4});
    }
    EXPECT_EQ(recorded.count(lines.at(first).item.name), 3);
    // Every other learner line fails three times.
    while (screen.running()) {
        ASSERT_TRUE(waitForLearner());
        if (!screen.running()) break;
        const int line = screen.currentLine();
        ASSERT_NE(line, first);
        for (int i = 0; i < RolePlayScreen::kTries; ++i) {
            ASSERT_TRUE(waitFor([&] { return !screen.tmrSorry.isActive(); }));
            ASSERT_EQ(screen.currentLine(), line);
            if (i == 1) {
                screen.resize(1000, 600);
                screenshot(&screen, QStringLiteral("role-play"));
            }
            screen.lineFailed();
        }
        ASSERT_TRUE(waitFor([&] { return screen.currentLine() != line; }));
    }
    // Every teacher line was played.
    for (const RolePlayLine& l : lines)
        if (l.teacher()) EXPECT_TRUE(m_played.contains(l.item.fileName)) << l.item.name.toStdString();

    // Saved: the learner's lines only, with the passing try and 30 for the failed ones.
    for (int i = 0; i < lines.size(); ++i) {
        const SqlRows rows = m_db.query(
            "SELECT UTP_OVERALL, UTP_PRON, UTP_LOUDNESS FROM USER_THEME_PROGRESS WHERE "
            "UTP_USER_ID = ? AND UTP_THI_ID = ?",
            {m_user, lines.at(i).item.id});
        if (lines.at(i).teacher()) {
            EXPECT_EQ(rows.count(), 0);
        } else if (i == first) {
            ASSERT_EQ(rows.count(), 1);
            EXPECT_EQ(rows.integer(0, 0), 55);
            EXPECT_EQ(rows.integer(0, 1), 54);
            EXPECT_EQ(rows.integer(0, 2), 51);
        } else {
            ASSERT_EQ(rows.count(), 1);
            EXPECT_EQ(rows.integer(0, 0), 30);
            EXPECT_EQ(rows.integer(0, 2), 30);
        }
    }
    EXPECT_TRUE(screen.imgStart->isEnabled());
}

TEST_F(RolePlay, TeacherLinesOnlyEndWithTheRewardAndStoreNothing) {
    Theme theme;
    theme.name = QStringLiteral("Announcements");
    theme.accentId = m_accent;
    theme.level = 1;
    const int themeId = m_ops->content.addTheme(theme);
    ASSERT_GE(themeId, 0);
    QList<int> ids;
    for (const char* text : {"The train is late.", "Please wait on platform two."}) {
        ThemeItem item;
        item.themeId = themeId;
        item.name = QString::fromLatin1(text);
        item.itemType = 3;
        item.male = 1;
        item.kind = QStringLiteral("T");
        item.fileName = item.name + QStringLiteral(".wav");
        ASSERT_TRUE(m_ops->content.saveThemeItem(item));
        ids << item.id;
    }
    RolePlayScreen screen(services());
    bool rewarded = false;
    QObject::connect(screen.reward, &RewardPanel::rewardFinished, [&] { rewarded = true; });
    int recorded = 0;
    screen.recordLine = [&](const ThemeItem&) { return ++recorded > 0; };
    screen.showThemeRolePlay(themeId);
    ASSERT_EQ(screen.lines().size(), 2);
    screen.start();
    ASSERT_TRUE(waitFor([&] { return !screen.running() && rewarded; }));
    EXPECT_EQ(recorded, 0);
    for (int id : ids)
        EXPECT_EQ(m_db.query("SELECT COUNT(*) FROM USER_THEME_PROGRESS WHERE UTP_THI_ID = ?", {id})
                      .firstInt(),
                  0);
}

}  // namespace

}  // namespace varnolt
