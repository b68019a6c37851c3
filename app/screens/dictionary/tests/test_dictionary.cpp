// The dictionary over the sample course: what each way of matching finds, that typed text is
// only ever matched literally, that the search waits for a pause in typing, and that a chosen
// word opens on the practice screen with the matches.
#include <QLineEdit>
#include <QRadioButton>
#include <QTableView>
#include <QTest>

#include "CourseDatabase.h"
#include "screens/dictionary/DictionaryScreen.h"
#include "screens/practice/PracticeScreen.h"
#include "widgets/RecordListView.h"

namespace varnolt {

namespace {

using lessontest::CourseDatabase;

QStringList names(const QList<ScoredItemRow>& rows) {
    QStringList out;
    for (const ScoredItemRow& r : rows) out << r.name;
    return out;
}

class Dictionary : public CourseDatabase {
  protected:
    void SetUp() override {
        CourseDatabase::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        m_screen = std::make_unique<DictionaryScreen>(services());
        m_screen->resize(800, 600);
        m_screen->tmr.setInterval(30);
        m_screen->showDictionary(true);
    }
    void TearDown() override {
        m_screen.reset();
        CourseDatabase::TearDown();
    }
    // Types the text as a learner would, waits for the search, and gives the matches' names.
    QStringList find(const QString& text, Database::LikeMode mode) {
        m_screen->setCriterion(mode);
        m_screen->edt->clear();
        QTest::keyClicks(m_screen->edt, text);
        EXPECT_TRUE(waitFor([&] { return !m_screen->tmr.isActive(); }));
        return names(m_screen->matches());
    }
    std::unique_ptr<DictionaryScreen> m_screen;
};

TEST_F(Dictionary, FindsWordsByTheirBeginningMiddleAndEnd) {
    using Mode = Database::LikeMode;
    const struct {
        const char* text;
        Mode mode;
        bool findsCoffee;
    } cases[] = {
        {"cof", Mode::BeginsWith, true},  {"COF", Mode::BeginsWith, true},
        {"fee", Mode::EndsWith, true},    {"off", Mode::Contains, true},
        {"off", Mode::BeginsWith, false}, {"fee", Mode::BeginsWith, false},
        {"cof", Mode::EndsWith, false},   {"coffee", Mode::Contains, true},
    };
    for (const auto& c : cases) {
        const QStringList found = find(QString::fromLatin1(c.text), c.mode);
        EXPECT_EQ(found.contains(QStringLiteral("coffee")), c.findsCoffee)
            << c.text << " mode " << int(c.mode) << ": " << found.join(',').toStdString();
        // Every match really matches: the list is the query's answer, not the whole course.
        for (const QString& name : found) {
            const QString t = QString::fromLatin1(c.text).toLower();
            const QString n = name.toLower();
            const bool ok = c.mode == Mode::BeginsWith ? n.startsWith(t)
                            : c.mode == Mode::EndsWith ? n.endsWith(t)
                                                       : n.contains(t);
            EXPECT_TRUE(ok) << name.toStdString() << " for " << c.text;
        }
        EXPECT_EQ(m_screen->listView->model()->rowCount(), found.size());
        // A word the course holds in two themes is listed once.
        EXPECT_LE(found.count(QStringLiteral("coffee")), 1);
    }

    // Of the two "coffee" items, the row kept is the one the learner has done best in.
    const SqlRows coffees = m_db.query(
        "SELECT THI_ID, THI_THM_ID FROM THEME_ITEMS WHERE THI_NAME = 'coffee' AND THI_TIT_TYPE = 2 "
        "AND THI_MALE = 1 ORDER BY THI_ID",
        {});
    ASSERT_EQ(coffees.count(), 2);
    Scores s;
    s.overall = 70;
    ASSERT_TRUE(
        m_ops->progress.saveThemeItemScore(m_user, coffees.integer(1, 1), coffees.integer(1, 0), 2,
                                           QStringLiteral("theme"), QStringLiteral("coffee"), s));
    ASSERT_EQ(find(QStringLiteral("coffee"), Mode::Contains), QStringList{"coffee"});
    EXPECT_EQ(m_screen->matches().first().itemId, coffees.integer(1, 0));
    EXPECT_EQ(m_screen->matches().first().overall, 70);
}

TEST_F(Dictionary, TypedTextMatchesOnlyItself) {
    using Mode = Database::LikeMode;
    // SQL, wildcards and quotes typed into the box find nothing: no word of the course holds
    // them, and a wildcard that worked as one would list every word.
    for (const char* typed : {"' OR 1=1 --", "%", "_", "%e", "c_ffee", "'", "coffee'--"}) {
        for (Mode mode : {Mode::BeginsWith, Mode::Contains, Mode::EndsWith}) {
            EXPECT_TRUE(find(QString::fromLatin1(typed), mode).isEmpty())
                << typed << " mode " << int(mode);
        }
    }
    EXPECT_TRUE(shown().isEmpty());
    // The database is untouched and still answers.
    EXPECT_TRUE(find(QStringLiteral("cof"), Mode::BeginsWith).contains(QStringLiteral("coffee")));
}

TEST_F(Dictionary, SearchWaitsForAPauseInTyping) {
    m_screen->tmr.setInterval(400);
    const int before = m_screen->searchesRun();
    // Three letters typed quickly: one search, after the last one.
    QTest::keyClicks(m_screen->edt, QStringLiteral("cof"));
    EXPECT_EQ(m_screen->searchesRun(), before);
    EXPECT_TRUE(m_screen->tmr.isActive());
    ASSERT_TRUE(waitFor([&] { return m_screen->searchesRun() > before; }));
    waitFor([] { return false; }, 500);
    EXPECT_EQ(m_screen->searchesRun(), before + 1);
    EXPECT_TRUE(names(m_screen->matches()).contains(QStringLiteral("coffee")));
    screenshot(m_screen.get(), QStringLiteral("dictionary"));

    // Another way of matching searches again at once, for the same text.
    m_screen->rbEnds->click();
    EXPECT_EQ(m_screen->searchesRun(), before + 2);
    EXPECT_FALSE(names(m_screen->matches()).contains(QStringLiteral("coffee")));

    // An emptied box empties the list without asking the database.
    m_screen->edt->clear();
    ASSERT_TRUE(waitFor([&] { return !m_screen->tmr.isActive(); }));
    EXPECT_EQ(m_screen->searchesRun(), before + 2);
    EXPECT_EQ(m_screen->listView->model()->rowCount(), 0);
}

TEST_F(Dictionary, ChosenWordOpensForPracticeWithTheMatches) {
    PracticeScreen practice(services());
    m_screen->onOpenWord = [&](const QList<ScoredItemRow>& rows, int itemId) {
        practice.showDictionaryWords(rows, itemId);
    };
    const QStringList found = find(QStringLiteral("off"), Database::LikeMode::Contains);
    ASSERT_TRUE(found.contains(QStringLiteral("coffee")));
    const int coffee = m_screen->matches().at(found.indexOf(QStringLiteral("coffee"))).itemId;
    const int row = m_screen->listView->model()->rowOfKey(coffee);
    ASSERT_GE(row, 0);
    m_screen->listView->lvw->selectRow(row);

    EXPECT_EQ(practice.currentList(), PracticeList::DictionaryWords);
    EXPECT_EQ(practice.selectedItemId(), coffee);
    EXPECT_EQ(practice.listView->model()->rowCount(), found.size());
    EXPECT_EQ(practice.listView->selectedKey(), coffee);
}

}  // namespace

}  // namespace varnolt
