// The home list and the theme chooser show the progress tracker's figures, nothing worked out on
// their own: in the program (one tracker for every screen) over a learner of known scores, each
// row shows the hand-computed completion and average, and the tracker gives the same.
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QTemporaryDir>

#include "PracticeTestSupport.h"
#include "config/Session.h"
#include "config/tests/RecordingPresenter.h"
#include "data/Passwords.h"
#include "data/ProgressTracker.h"
#include "data/Repositories.h"
#include "data/ThemeCatalogue.h"
#include "screens/practice/ThemeChooserScreen.h"
#include "shell/AppContext.h"
#include "shell/HomeScreen.h"
#include "widgets/ItemList.h"

namespace varnolt {

namespace {

using practicetest::makeItem;
using practicetest::screenshot;

// A missing row leaves both figures at -1, so the comparisons against expected figures, all 0 or
// more, fail instead of reading a row that isn't there.
struct Shown {
    int completion = -1;
    int average = -1;
};

// The completion and average bars of the list's row with the id and tag.
Shown shownOn(const ItemList& list, int id, quint8 tag) {
    // Rows that are not ItemEntry are skipped by the cast; the tests look up themes with tag 1 and
    // assessments with tag 0, so the id alone would not pick one row.
    for (ItemListEntry* row : list.rows()) {
        auto* item = qobject_cast<ItemEntry*>(row);
        if (item && item->id == id && item->tag == tag)
            return {item->imgCompleted->score(), item->imgAverage->score()};
    }
    return {};
}

class ProgressFigures : public ::testing::Test {
  protected:
    void SetUp() override {
        // Without the seed database the fixture skips the test rather than failing it.
        if (!QFileInfo::exists(QStringLiteral(VARNOLT_SHARE_DIR "/Data/varnolt.db")))
            GTEST_SKIP() << "no seed database in the program folder";
        ASSERT_TRUE(m_home.isValid());
        // The previous VARNOLT_HOME is kept so TearDown can restore it after the program has run
        // on the scratch home.
        m_oldHome = qgetenv("VARNOLT_HOME");
        qputenv("VARNOLT_HOME", m_home.path().toUtf8());
        // Fewer password iterations keep saving the two users quick; TearDown passes 0 to undo it.
        Passwords::setIterationsForTesting(1000);
        m_program = std::make_unique<AppContext>(QStringList{});
        m_program->presenter = &m_presenter;
        m_program->createAnalyser = false;
        ASSERT_TRUE(m_program->start());
        // fill runs only after start, since it writes through the program's database and
        // repositories.
        ASSERT_TRUE(fill());
    }
    void TearDown() override {
        // The program is destroyed first, while VARNOLT_HOME still points at the scratch home it
        // was started on.
        m_program.reset();
        Passwords::setIterationsForTesting(0);
        qputenv("VARNOLT_HOME", m_oldHome);
    }

    // Every theme goes to the test accent at level 1; fill checks only the last id, m_bakery, for
    // failure.
    int theme(const char* name) {
        Theme t;
        t.name = QString::fromUtf8(name);
        t.accentId = m_accent;
        t.level = 1;
        return m_program->content().addTheme(t);
    }
    // male defaults to 1 to match the learner's voice; passing 0 makes items of the other voice,
    // as for the bakery. Each id is read after saveThemeItem has filled it in.
    QList<int> items(int themeId, int type, int count, int male = 1) {
        QList<int> ids;
        for (int i = 0; i < count; ++i) {
            ThemeItem item = makeItem(themeId, QStringLiteral("item %1 %2").arg(type).arg(i), type);
            item.male = male;
            EXPECT_TRUE(m_program->content().saveThemeItem(item));
            ids << item.id;
        }
        return ids;
    }
    // Only the overall score varies; the other four are fixed at 50, so every expected figure
    // follows from the overall values alone.
    bool score(int user, int themeId, int itemId, int type, int overall) {
        return m_program->progress().saveThemeItemScore(user, themeId, itemId, type, "t", "i",
                                                        Scores{overall, 50, 50, 50, 50});
    }
    // The assessment is inserted directly at level 1 for the test accent and male voice; its items
    // get indexes 0, 1, ... in the order given.
    int assessment(const char* name, const QList<int>& itemIds) {
        Database& db = m_program->database();
        const int id = int(db.insertReturningId(
            "INSERT INTO ASSESSMENTS (ASS_NAME, ASS_LEVEL, ASS_ACC_ID, ASS_MALE) VALUES (?, 1, ?, 1)",
            {QString::fromUtf8(name), m_accent}, "ASS_ID"));
        for (int i = 0; i < itemIds.size(); ++i)
            db.command("INSERT INTO ASSESSMENT_ITEMS (ASI_ASS_ID, ASI_INDEX, ASI_THI_ID) VALUES "
                       "(?, ?, ?)",
                       {id, i, itemIds[i]});
        return id;
    }

    // A course of an accent of its own (the sample course's themes and assessments stay out of
    // the way) and a learner's scores; another learner's scores must never count.
    bool fill() {
        Database& db = m_program->database();
        m_accent = int(db.insertReturningId("INSERT INTO ACCENTS (ACC_NAME) VALUES ('Test')", {},
                                            "ACC_ID"));
        User learner;
        learner.name = learner.logon = QStringLiteral("figures");
        learner.male = 1;
        learner.accentId = m_accent;
        // The other learner is a copy, so he shares the accent and voice and differs only in name
        // and logon.
        User other = learner;
        other.name = other.logon = QStringLiteral("other");
        if (m_accent < 0 || !m_program->users().saveUserLocal(0, learner) ||
            !m_program->users().saveUserLocal(0, other))
            return false;
        // saveUserLocal has filled in the learner's id.
        m_user = learner.id;

        m_cafe = theme("Cafe");
        m_station = theme("Station");
        m_market = theme("Market");
        m_bakery = theme("Bakery");
        // Cafe gets 2 sentences, 4 words and 2 role-play lines; Station 300 words; Market 3
        // sentences; Bakery 2 sentences of the other voice.
        const QList<int> cafeSentences = items(m_cafe, 1, 2), cafeWords = items(m_cafe, 2, 4),
                         cafeLines = items(m_cafe, 3, 2), stationWords = items(m_station, 2, 300),
                         marketSentences = items(m_market, 1, 3),
                         bakerySentences = items(m_bakery, 1, 2, 0);
        // The chain stops at the first failed save, and fill then reports failure.
        bool ok = score(m_user, m_cafe, cafeSentences[0], 1, 80) &&
                  score(m_user, m_cafe, cafeWords[0], 2, 50) &&
                  score(m_user, m_cafe, cafeWords[1], 2, 70) &&
                  score(m_user, m_cafe, cafeLines[0], 3, 90) &&
                  score(m_user, m_station, stationWords[0], 2, 40) &&
                  score(m_user, m_bakery, bakerySentences[0], 1, 70) &&
                  score(other.id, m_market, marketSentences[0], 1, 30);
        // Alpha takes four items and Beta three; only Alpha gets scores here, items 0 and 1 at 59
        // and 61.
        m_alpha = assessment("Alpha", {cafeSentences[0], cafeSentences[1], cafeWords[0], cafeWords[1]});
        m_beta = assessment("Beta", {cafeWords[0], cafeWords[1], cafeWords[2]});
        ok = ok && m_program->progress().saveAssessmentItemScore(m_user, m_alpha, 0, "Alpha",
                                                                 {59, 50, 50, 50, 50}) &&
             m_program->progress().saveAssessmentItemScore(m_user, m_alpha, 1, "Alpha",
                                                           {61, 50, 50, 50, 50});
        // The catalogue is rebuilt after the themes are added, so the screens can list them.
        m_program->catalogue().rebuildCatalogue(m_program->content());

        // The session is pointed at the learner, the test accent and the male voice, which is
        // whose figures the screens show.
        Session& session = m_program->session();
        session.currentUserId = m_user;
        session.currentAccentId = m_accent;
        session.currentMale = true;
        return ok && m_bakery >= 0 && m_beta >= 0;
    }

    PracticeServices services() const {
        AppContext& p = *m_program;
        return {p.analysisClient(), p.soundPlayer(), p.phonemeTable(), p.pictures(), p.content(),
                p.progress(),       p.reports(),     p.session(),      p.config(),   p.messages(),
                p.texts(),          p.skin(),        p.scoreUploader()};
    }

    QTemporaryDir m_home;
    QByteArray m_oldHome;
    // Messages the program would show are discarded.
    RecordingPresenter m_presenter{[](MessageKind, const QString&, const QString&) {}};
    std::unique_ptr<AppContext> m_program;
    int m_accent = -1, m_user = -1;
    int m_cafe = -1, m_station = -1, m_market = -1, m_bakery = -1, m_alpha = -1, m_beta = -1;
};

TEST_F(ProgressFigures, HomeListAndThemeChooserShowTheTrackersFigures) {
    ProgressTracker& tracker = m_program->progressTracker();
    HomeScreen home(*m_program);
    home.resize(1024, 600);
    home.show();
    home.refreshLists();
    ThemeChooserScreen chooser(services(), tracker);
    chooser.resize(1024, 600);
    chooser.show();
    // Choosing Cafe also fills the chooser's exercise rows, which are read for Cafe further down.
    chooser.showThemes(m_cafe);

    // Completion counts each kind's share of the items (a role play is done once a line is
    // said) and cuts the fraction, but any progress shows as at least 1 %; the average is the
    // mean of the begun kinds' averages. Items of the other voice count for nobody.
    const struct {
        const char* name;
        int themeId;
        Shown expected;
    } themes[] = {
        {"cafe: sentences 1/2 at 80, words 2/4 at 60, role play at 90", m_cafe, {62, 76}},
        {"station: 1 word of 300", m_station, {1, 40}},
        {"market: only another learner's score", m_market, {0, 0}},
        {"bakery: a score, but no items of his voice", m_bakery, {0, 0}},
    };
    for (const auto& c : themes) {
        // themeScore gives (average, completion), the reverse of Shown's order, hence first and
        // second crossed below.
        const QPair<int, int> own = tracker.themeScore(c.themeId);  // (average, completion)
        // The same theme must show the same figures on the home list and on the chooser.
        for (const ItemList* list : {home.itemList, chooser.themeList}) {
            const Shown shown = shownOn(*list, c.themeId, 1);
            EXPECT_EQ(shown.completion, c.expected.completion) << c.name << " on " << qPrintable(list->objectName());
            EXPECT_EQ(shown.average, c.expected.average) << c.name << " on " << qPrintable(list->objectName());
            EXPECT_EQ(shown.completion, own.second) << c.name;
            EXPECT_EQ(shown.average, own.first) << c.name;
        }
    }

    // The chosen theme's exercise rows: one kind each.
    const struct {
        int exercise;
        Shown expected;
    } kinds[] = {
        {ThemeChooserScreen::ExerciseSentences, {50, 80}},
        {ThemeChooserScreen::ExerciseWords, {50, 60}},
        {ThemeChooserScreen::ExerciseRolePlay, {100, 90}},
        {ThemeChooserScreen::ExerciseVocabulary, {0, 0}},
    };
    // Cafe words: 2 of 4 begun gives 50 % done, and (50 + 70) / 2 gives an average of 60. Role
    // play is 100 % after one line.
    for (const auto& c : kinds) {
        auto* row = qobject_cast<LargeItemEntry*>(chooser.typeList->findRow(c.exercise));
        ASSERT_NE(row, nullptr);
        const QPair<int, int> own = tracker.themeKindProgress(m_cafe, c.exercise);
        EXPECT_EQ(row->imgCompleted->score(), c.expected.completion) << c.exercise;
        EXPECT_EQ(row->imgAverage->score(), c.expected.average) << c.exercise;
        // themeKindProgress gives (average, completion), so the row's figures are paired in that
        // order.
        EXPECT_EQ(qMakePair(row->imgAverage->score(), row->imgCompleted->score()), own);
    }
    // The screenshots are saved only when the helper is set up to save them.
    screenshot(&home, QStringLiteral("home-list-1024x600"));
    screenshot(&chooser, QStringLiteral("theme-chooser-1024x600"));
}

TEST_F(ProgressFigures, HomeOffersTheFirstAssessmentNotBegunOrElseTheLast) {
    HomeScreen home(*m_program);
    const struct {
        const char* state;
        bool betaBegun;
        int shownId;
        Shown expected;
    } cases[] = {
        // Alpha: 2 of 4 items at 59 and 61; Beta not begun.
        {"beta not begun", false, m_beta, {0, 0}},
        // Beta: 1 of 3 at 100; all begun, so the last of the level.
        {"all begun", true, m_beta, {33, 100}},
    };
    // The cases run in order: Beta's score saved in the second case stays for the rest of the
    // test.
    for (const auto& c : cases) {
        if (c.betaBegun) {
            ASSERT_TRUE(m_program->progress().saveAssessmentItemScore(m_user, m_beta, 0, "Beta",
                                                                      {100, 50, 50, 50, 50}));
        }
        // fillItems(1) rebuilds the home list for level 1, so it picks up the score saved just
        // before.
        home.fillItems(1);
        int assessmentRows = 0;
        // Assessment rows carry tag 0; home offers exactly one of them.
        for (ItemListEntry* row : home.itemList->rows())
            if (qobject_cast<ItemEntry*>(row) && row->tag == 0) ++assessmentRows;
        EXPECT_EQ(assessmentRows, 1) << c.state;
        const Shown shown = shownOn(*home.itemList, c.shownId, 0);
        // Beta with 1 of 3 items at 100: completion 33 (33.3 cut) and average 100.
        EXPECT_EQ(shown.completion, c.expected.completion) << c.state;
        EXPECT_EQ(shown.average, c.expected.average) << c.state;
        const QPair<int, int> own = m_program->progressTracker().assessmentProgress(c.shownId);
        EXPECT_EQ(qMakePair(shown.average, shown.completion), own) << c.state;
    }
    // Alpha's own figures, as the assessment list would show them.
    EXPECT_EQ(m_program->progressTracker().assessmentProgress(m_alpha), qMakePair(60, 50));
}

}  // namespace

}  // namespace varnolt
