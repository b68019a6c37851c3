// The units edition in the program: themes are grouped into units of four levels. The home list
// and the theme chooser list the units of the level chosen on the level tabs, with the
// learner's progress over each unit's themes; a unit chosen offers its exercises in the "Select
// Exercise" dialog, and the one picked opens with the unit recorded for the exercise buttons and
// the breadcrumb (level > unit > theme).
//
// The program runs on a scratch home whose configuration selects the edition. The sample course
// has no units, so the fixture groups its themes into a few (and adds a unit and a theme of
// another accent, which the learner must never see).
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <functional>
#include <memory>

#include "PracticeTestSupport.h"
#include "config/AppConfig.h"
#include "config/Session.h"
#include "config/tests/RecordingPresenter.h"
#include "data/CourseUnitList.h"
#include "data/Passwords.h"
#include "data/ProgressTracker.h"
#include "data/Repositories.h"
#include "data/ThemeCatalogue.h"
#include "screens/assessment/AssessmentScreen.h"
#include "screens/assessment/AssessmentScreens.h"
#include "screens/practice/PracticeScreen.h"
#include "screens/practice/PracticeScreens.h"
#include "screens/practice/ThemeChooserScreen.h"
#include "shell/AppContext.h"
#include "shell/HomeScreen.h"
#include "shell/LogonScreen.h"
#include "shell/MainWindow.h"
#include "shell/NavigationState.h"
#include "shell/TopBar.h"
#include "shell/UnitExerciseDialog.h"
#include "widgets/ItemList.h"
#include "widgets/SkinButton.h"
#include "widgets/TabStrip.h"

namespace varnolt {

namespace {

using practicetest::makeItem;

bool waitFor(const std::function<bool()>& condition, int limitMs = 10000) {
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > limitMs) return false;
        QApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return true;
}

// Saves the widget under VARNOLT_SCREENSHOT_DIR as units-<name>-<width>x<height>.png; a window
// is saved at a small laptop's size and at a full-HD screen's, then given its size back.
void screenshot(QWidget* widget, const QString& name) {
    const QString dir = qEnvironmentVariable("VARNOLT_SCREENSHOT_DIR");
    if (dir.isEmpty()) return;
    QDir().mkpath(dir);
    const QSize size = widget->size();
    const QList<QSize> sizes = widget->isWindow() && !qobject_cast<QDialog*>(widget)
                                   ? QList<QSize>{QSize(1024, 600), QSize(1920, 1080)}
                                   : QList<QSize>{size};
    for (const QSize& shot : sizes) {
        widget->resize(shot);
        waitFor([] { return false; }, 200);
        EXPECT_TRUE(widget->grab().save(QStringLiteral("%1/units-%2-%3x%4.png")
                                            .arg(dir, name)
                                            .arg(widget->width())
                                            .arg(widget->height())));
    }
    widget->resize(size);
}

// The names of the list's item rows, top to bottom.
QStringList rowNames(const ItemList& list) {
    QStringList names;
    for (ItemListEntry* row : list.rows())
        if (auto* item = qobject_cast<ItemEntry*>(row)) names << item->lblCaption->text();
    return names;
}

// The completion and average bars of the list's row with the id.
QPair<int, int> shownOn(const ItemList& list, int id) {
    for (ItemListEntry* row : list.rows())
        if (auto* item = qobject_cast<ItemEntry*>(row); item && item->id == id)
            return {item->imgCompleted->score(), item->imgAverage->score()};
    return {-1, -1};
}

// Answers every "Select Exercise" dialog that opens with `answer` (which must close it),
// keeping what the dialog offered. Without an answer set, a dialog is cancelled.
class ExerciseDialogs {
  public:
    ExerciseDialogs() {
        m_timer.setInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            auto* dialog = qobject_cast<UnitExerciseDialog*>(QApplication::activeModalWidget());
            if (!dialog || dialog == m_answering) return;
            m_answering = dialog;
            ++opened;
            title = dialog->windowTitle();
            offered = rowNames(*dialog->exerciseList());
            if (answer)
                answer(dialog);
            else
                dialog->reject();
            m_answering = nullptr;
        });
        m_timer.start();
    }
    int opened = 0;
    QString title;
    QStringList offered;
    std::function<void(UnitExerciseDialog*)> answer;

  private:
    QTimer m_timer;
    UnitExerciseDialog* m_answering = nullptr;
};

class UnitsEdition : public ::testing::Test {
  protected:
    void SetUp() override {
        const QString share = QStringLiteral(VARNOLT_SHARE_DIR "/");
        if (!QFileInfo::exists(share + QStringLiteral("Data/varnolt.db")))
            GTEST_SKIP() << "no seed database in the program folder";
        ASSERT_TRUE(m_home.isValid());
        m_oldHome = qgetenv("VARNOLT_HOME");
        qputenv("VARNOLT_HOME", m_home.path().toUtf8());
        Passwords::setIterationsForTesting(1000);
        // The installed configuration with the edition put first (the first line of a key wins).
        QDir().mkpath(m_home.path() + QStringLiteral("/config"));
        QFile installed(share + QStringLiteral("varnolt.cfg"));
        ASSERT_TRUE(installed.open(QIODevice::ReadOnly));
        QFile config(m_home.path() + QStringLiteral("/config/varnolt.cfg"));
        ASSERT_TRUE(config.open(QIODevice::WriteOnly));
        config.write("APPLICATIONTYPE=PELLUCANINDIA\n" + installed.readAll());
        config.close();

        m_program = std::make_unique<AppContext>(QStringList{});
        m_program->presenter = &m_presenter;
        m_program->createAnalyser = false;
        m_program->screenRegistrars = {registerPracticeScreens, registerAssessmentScreens};
        ASSERT_TRUE(m_program->start());
        ASSERT_EQ(m_program->config().edition, Edition::PellucanIndia);
        ASSERT_TRUE(m_program->session().unitsMode);
        m_us = m_program->content().findAccentId(QStringLiteral("US"));
        ASSERT_GE(m_us, 0);
        m_other = accent("UK");
    }
    void TearDown() override {
        m_program.reset();
        Passwords::setIterationsForTesting(0);
        qputenv("VARNOLT_HOME", m_oldHome);
    }

    Database& db() { return m_program->database(); }
    int accent(const char* name) {
        return int(db().insertReturningId("INSERT INTO ACCENTS (ACC_NAME) VALUES (?)",
                                          {QString::fromLatin1(name)}, "ACC_ID"));
    }
    int unit(int level, int accentId, const char* name) {
        return int(db().insertReturningId(
            "INSERT INTO UNITS (UNIT_LEVEL, UNIT_ACC_ID, UNIT_NAME) VALUES (?, ?, ?)",
            {level, accentId, QString::fromUtf8(name)}, "UNIT_ID"));
    }
    int theme(const char* name, int level, int accentId, int unitId) {
        Theme t;
        t.name = QString::fromUtf8(name);
        t.accentId = accentId;
        t.level = level;
        const int id = m_program->content().addTheme(t);
        putInUnit(id, unitId);
        return id;
    }
    void putInUnit(int themeId, int unitId) {
        EXPECT_TRUE(db().command("UPDATE THEMES SET THM_UNIT_ID = ? WHERE THM_ID = ?",
                                 {unitId, themeId}));
    }
    int courseTheme(const char* name) {
        const SqlRows r = db().query("SELECT THM_ID FROM THEMES WHERE THM_NAME = ? AND THM_ACC_ID = ?",
                                     {QString::fromUtf8(name), m_us});
        return r.count() == 1 ? r.integer(0, 0) : -1;
    }

    QTemporaryDir m_home;
    QByteArray m_oldHome;
    RecordingPresenter m_presenter{[](MessageKind, const QString&, const QString&) {}};
    std::unique_ptr<AppContext> m_program;
    int m_us = -1, m_other = -1;
};

// ---- the sample course in units, a learner logged on -----------------------------------------

class UnitsInProgram : public UnitsEdition {
  protected:
    void SetUp() override {
        UnitsEdition::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        // Level 1: two units (the course's sound themes stay outside any unit); level 2 and 3:
        // one each; level 4: none. A unit and a level-1 theme of another accent.
        m_hello = unit(1, m_us, "Unit 1: Hello there");
        m_people = unit(1, m_us, "Unit 2: People");
        m_out = unit(2, m_us, "Unit 3: Out and about");
        m_modern = unit(3, m_us, "Unit 4: Modern life");
        unit(1, m_other, "Unit 9: Elsewhere");
        const struct {
            const char* theme;
            int unit;
        } grouping[] = {{"Greetings", m_hello}, {"At the Cafe", m_hello},  {"My Family", m_people},
                        {"Travel", m_out},      {"Shopping", m_out},       {"At Work", m_out},
                        {"Health", m_modern},   {"Technology", m_modern}, {"The Environment", m_modern}};
        for (const auto& g : grouping) {
            const int id = courseTheme(g.theme);
            ASSERT_GT(id, 0) << g.theme;
            putInUnit(id, g.unit);
        }
        theme("Tea Time", 1, m_other, m_hello);

        User learner;
        learner.name = QStringLiteral("Uma Learner");
        learner.logon = QStringLiteral("UMA");
        learner.email = QStringLiteral("uma@example.org");
        learner.accentId = m_us;
        ASSERT_TRUE(m_program->users().saveUserLocal(0, learner));
        m_main = m_program->mainWindow();
        m_main->splashMs = 0;
        m_main->runUserManagement = [] {};
        m_program->showMainWindow();
        m_main->showNormal();
        m_main->resize(1024, 600);
        // The deferred start-up reads the catalogue and the units as the program does.
        ASSERT_TRUE(waitFor([&] { return !m_main->tmrReg.isActive(); }));
        ASSERT_EQ(m_program->units().unitCount(), 5);
        auto* logon =
            qobject_cast<LogonScreen*>(m_main->frames().findFrame(QStringLiteral("fmeLogon")));
        ASSERT_NE(logon, nullptr);
        logon->fillLogonList();
        ASSERT_TRUE(logon->imgLoginClick());
        ASSERT_TRUE(waitFor([&] { return shown<HomeScreen>("fmeMain") != nullptr; }));
    }

    template <class Screen>
    Screen* shown(const char* name) {
        QWidget* f = m_main->frames().findFrame(QString::fromLatin1(name));
        return f && f->isVisible() ? qobject_cast<Screen*>(f) : nullptr;
    }
    QString crumb() const { return m_main->topBar->breadcrumbText(); }
    NavigationState& at() { return m_program->navigation(); }

    MainWindow* m_main = nullptr;
    int m_hello = -1, m_people = -1, m_out = -1, m_modern = -1;
};

// The theme chooser shows the units of the level on the level tabs, in one full-width list; a
// level tab refills it and names the level in the breadcrumb. The unit the screen selects itself
// opens nothing.
TEST_F(UnitsInProgram, LevelTabsListTheUnitsOfTheirLevel) {
    ExerciseDialogs dialogs;
    m_main->showThemes(-1);
    auto* chooser = shown<ThemeChooserScreen>("fmeThemes");
    ASSERT_NE(chooser, nullptr);
    EXPECT_TRUE(chooser->showsUnits());
    EXPECT_FALSE(chooser->pnlStep2->isVisible());
    EXPECT_TRUE(m_main->exerciseBarShown());
    EXPECT_EQ(m_main->levelTabs->currentTab(), 1);
    EXPECT_EQ(rowNames(*chooser->themeList),
              (QStringList{"Unit 1: Hello there", "Unit 2: People"}));
    EXPECT_EQ(crumb(), QStringLiteral("Level 1"));
    screenshot(m_main, QStringLiteral("theme-chooser"));

    const struct {
        int tab;
        QStringList units;
        const char* breadcrumb;
    } cases[] = {
        {2, {"Unit 3: Out and about"}, "Home > Level 2"},
        {4, {}, "Home > Level 4"},
        {3, {"Unit 4: Modern life"}, "Home > Level 3"},
        {1, {"Unit 1: Hello there", "Unit 2: People"}, "Home > Level 1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tab);
        m_main->levelTabs->selectTab(c.tab);
        EXPECT_EQ(shown<ThemeChooserScreen>("fmeThemes"), chooser);
        EXPECT_EQ(rowNames(*chooser->themeList), c.units);
        EXPECT_EQ(at().currentLevel, c.tab);
        EXPECT_EQ(crumb(), QString::fromUtf8(c.breadcrumb));
        // The first unit is selected for the keyboard, without opening it.
        EXPECT_EQ(chooser->themeList->selectedId(), c.units.isEmpty() ? -1 : chooser->themeList->firstSelectableId());
    }
    // Back from a level goes home, where the level chosen is shown.
    m_main->levelTabs->selectTab(2);
    m_main->topBar->imgBack->click();
    auto* home = shown<HomeScreen>("fmeMain");
    ASSERT_NE(home, nullptr);
    EXPECT_EQ(home->tabStrip->currentTab(), 2);
    EXPECT_EQ(rowNames(*home->itemList), QStringList{"Unit 3: Out and about"});
    EXPECT_EQ(dialogs.opened, 0);
}

// A unit chosen on the chooser offers its exercises; the one picked opens its sentences with the
// unit recorded, so the exercise buttons move through the unit and the breadcrumb names it.
TEST_F(UnitsInProgram, AUnitChosenOpensTheExercisePickedInItsDialog) {
    ExerciseDialogs dialogs;
    const int shopping = courseTheme("Shopping");
    at().currentLevel = 2;
    m_main->showThemes(-1);
    auto* chooser = shown<ThemeChooserScreen>("fmeThemes");
    ASSERT_NE(chooser, nullptr);
    dialogs.answer = [&](UnitExerciseDialog* dialog) {
        screenshot(dialog, QStringLiteral("select-exercise"));
        EXPECT_TRUE(dialog->okButton()->isEnabled());
        dialog->exerciseList()->selectById(shopping);
        dialog->okButton()->click();
    };
    // The mouse picks the unit the screen had selected itself.
    auto* row = chooser->themeList->findRow(m_out);
    ASSERT_NE(row, nullptr);
    const QPoint point(20, row->height() / 2);
    QWidget* under = row->childAt(point) ? row->childAt(point) : row;
    QTest::mouseClick(under, Qt::LeftButton, {}, under->mapFrom(row, point));
    ASSERT_TRUE(waitFor([&] { return shown<PracticeScreen>("fmeSpeech") != nullptr; }));
    EXPECT_EQ(dialogs.opened, 1);
    EXPECT_EQ(dialogs.title, QStringLiteral("Select Exercise"));
    // In catalogue order (by name within the level).
    EXPECT_EQ(dialogs.offered, (QStringList{"At Work", "Shopping", "Travel"}));

    auto* practice = shown<PracticeScreen>("fmeSpeech");
    EXPECT_EQ(practice->currentList(), PracticeList::ThemeSentences);
    EXPECT_GT(practice->listView->model()->rowCount(), 0);
    EXPECT_EQ(at().currentUnitId, m_out);
    EXPECT_EQ(at().currentLevel, 2);
    EXPECT_EQ(at().currentThemeId, shopping);
    EXPECT_EQ(at().currentExerciseType, 1);
    EXPECT_EQ(m_main->levelTabs->currentTab(), 2);
    EXPECT_EQ(crumb(), QStringLiteral("Level 2 > Unit 3: Out and about > Shopping"));
    EXPECT_TRUE(m_main->btnPrevExercise->isEnabled());
    EXPECT_TRUE(m_main->btnNextExercise->isEnabled());
    screenshot(m_main, QStringLiteral("exercise"));

    // The unit's last exercise: no next one.
    m_main->btnNextExercise->click();
    EXPECT_EQ(at().currentThemeId, courseTheme("Travel"));
    EXPECT_EQ(crumb(), QStringLiteral("Level 2 > Unit 3: Out and about > Travel"));
    EXPECT_FALSE(m_main->btnNextExercise->isEnabled());
    // Back from an exercise goes home, at the unit's level.
    m_main->topBar->imgBack->click();
    auto* home = shown<HomeScreen>("fmeMain");
    ASSERT_NE(home, nullptr);
    EXPECT_EQ(home->tabStrip->currentTab(), 2);
}

// From the home list: a unit's dialog offers only its themes of the learner's accent; Cancel
// leaves the learner where he was with the unit recorded, and Enter on the list offers it again.
TEST_F(UnitsInProgram, HomeUnitRowsOfferTheUnitsExercises) {
    ExerciseDialogs dialogs;
    auto* home = shown<HomeScreen>("fmeMain");
    ASSERT_NE(home, nullptr);
    EXPECT_EQ(home->tabStrip->tabCount(), 4);
    EXPECT_EQ(home->tabStrip->lbl[3]->text(), QStringLiteral("Level 4"));
    EXPECT_EQ(rowNames(*home->itemList), (QStringList{"Unit 1: Hello there", "Unit 2: People"}));
    screenshot(m_main, QStringLiteral("home"));

    home->itemList->selectById(m_hello);
    ASSERT_TRUE(waitFor([&] { return dialogs.opened == 1; }));
    EXPECT_EQ(dialogs.offered, (QStringList{"At the Cafe", "Greetings"}));
    EXPECT_EQ(shown<HomeScreen>("fmeMain"), home);
    EXPECT_EQ(at().currentUnitId, m_hello);
    EXPECT_EQ(at().currentLevel, 1);

    dialogs.answer = [](UnitExerciseDialog* dialog) {
        QTest::keyClick(dialog->exerciseList(), Qt::Key_Down);
        QTest::keyClick(dialog->exerciseList(), Qt::Key_Return);
    };
    home->itemList->setFocus();
    QTest::keyClick(home->itemList, Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return shown<PracticeScreen>("fmeSpeech") != nullptr; }));
    EXPECT_EQ(dialogs.opened, 2);
    EXPECT_EQ(at().currentThemeId, courseTheme("Greetings"));
    EXPECT_EQ(crumb(), QStringLiteral("Level 1 > Unit 1: Hello there > Greetings"));
    // A level tab on the exercise leads to that level's units.
    m_main->levelTabs->selectTab(3);
    auto* chooser = shown<ThemeChooserScreen>("fmeThemes");
    ASSERT_NE(chooser, nullptr);
    EXPECT_EQ(rowNames(*chooser->themeList), QStringList{"Unit 4: Modern life"});
    EXPECT_EQ(crumb(), QStringLiteral("Level 3"));
}

// The assessments section lists the assessments of the level on the level tabs.
TEST_F(UnitsInProgram, TheAssessmentListFollowsTheLevelTabs) {
    const auto assessment = [&](const char* name) {
        const SqlRows r = db().query(
            "SELECT ASS_ID FROM ASSESSMENTS WHERE ASS_NAME = ? AND ASS_ACC_ID = ? AND ASS_MALE = ?",
            {QString::fromUtf8(name), m_us, m_program->session().currentMale ? 1 : 0});
        return r.count() == 1 ? r.integer(0, 0) : -1;
    };
    const int beginner = assessment("Beginner Assessment");
    const int intermediate = assessment("Intermediate Assessment");
    ASSERT_GT(beginner, 0);
    ASSERT_GT(intermediate, 0);
    at().currentLevel = 2;
    m_main->showAssessment(-1);
    auto* screen = shown<AssessmentScreen>("fmeAssessment");
    ASSERT_NE(screen, nullptr);
    EXPECT_TRUE(m_main->exerciseBarShown());
    EXPECT_EQ(m_main->levelTabs->currentTab(), 2);
    EXPECT_TRUE(screen->selectAssessment(intermediate));
    EXPECT_FALSE(screen->selectAssessment(beginner));
    m_main->levelTabs->selectTab(1);
    EXPECT_EQ(at().currentLevel, 1);
    EXPECT_TRUE(screen->selectAssessment(beginner));
    EXPECT_FALSE(screen->selectAssessment(intermediate));
}

// ---- unit figures on a course of known scores ------------------------------------------------

// The unit rows of the home list and the chooser show the tracker's unit figures: each unit's
// completion and average are the means of its themes' (a theme without items of the learner's
// voice counts with 0), as worked out by hand here.
TEST_F(UnitsEdition, UnitRowsShowTheTrackersUnitFigures) {
    const int test = accent("Test");
    User learner;
    learner.name = learner.logon = QStringLiteral("figures");
    learner.male = 1;
    learner.accentId = test;
    User other = learner;
    other.name = other.logon = QStringLiteral("other");
    ASSERT_TRUE(m_program->users().saveUserLocal(0, learner));
    ASSERT_TRUE(m_program->users().saveUserLocal(0, other));

    const int town = unit(1, test, "Town");
    const int shops = unit(1, test, "Shops");
    const int empty = unit(1, test, "Nothing yet");
    const int later = unit(2, test, "Later");
    unit(1, m_other, "Elsewhere");
    auto items = [&](int themeId, int type, int count, int male = 1) {
        QList<int> ids;
        for (int i = 0; i < count; ++i) {
            ThemeItem item = makeItem(themeId, QStringLiteral("item %1 %2").arg(type).arg(i), type);
            item.male = male;
            EXPECT_TRUE(m_program->content().saveThemeItem(item));
            ids << item.id;
        }
        return ids;
    };
    auto score = [&](int user, int themeId, int itemId, int type, int overall) {
        EXPECT_TRUE(m_program->progress().saveThemeItemScore(user, themeId, itemId, type, "t", "i",
                                                             Scores{overall, 50, 50, 50, 50}));
    };
    // Town: Cafe (sentences 1/2 at 80, words 2/4 at 50 and 70, role play at 90: 62 % done,
    // average 76), Station (1 word of 300 at 40: 1 %, 40), Market (only another learner's
    // score: 0, 0). Shops: Kiosk (both words, 60 and 90: 100 %, 75), Bakery (items of the other
    // voice only: 0, 0).
    const int cafe = theme("Cafe", 1, test, town), station = theme("Station", 1, test, town),
              market = theme("Market", 1, test, town), kiosk = theme("Kiosk", 1, test, shops),
              bakery = theme("Bakery", 1, test, shops);
    theme("Harbour", 2, test, later);
    const QList<int> cafeSentences = items(cafe, 1, 2), cafeWords = items(cafe, 2, 4),
                     cafeLines = items(cafe, 3, 2), stationWords = items(station, 2, 300),
                     marketSentences = items(market, 1, 3), kioskWords = items(kiosk, 2, 2),
                     bakerySentences = items(bakery, 1, 2, 0);
    score(learner.id, cafe, cafeSentences[0], 1, 80);
    score(learner.id, cafe, cafeWords[0], 2, 50);
    score(learner.id, cafe, cafeWords[1], 2, 70);
    score(learner.id, cafe, cafeLines[0], 3, 90);
    score(learner.id, station, stationWords[0], 2, 40);
    score(other.id, market, marketSentences[0], 1, 30);
    score(learner.id, kiosk, kioskWords[0], 2, 60);
    score(learner.id, kiosk, kioskWords[1], 2, 90);
    score(learner.id, bakery, bakerySentences[0], 1, 70);

    ASSERT_TRUE(m_program->catalogue().rebuildCatalogue(m_program->content()));
    Session& session = m_program->session();
    session.currentUserId = learner.id;
    session.currentAccentId = test;
    session.currentMale = true;

    HomeScreen home(*m_program);
    home.resize(1024, 600);
    home.show();
    home.refreshLists();  // reads the units, as on every visit
    PracticeServices services{m_program->analysisClient(), m_program->soundPlayer(),
                              m_program->phonemeTable(),   m_program->pictures(),
                              m_program->content(),        m_program->progress(),
                              m_program->reports(),        m_program->session(),
                              m_program->config(),         m_program->messages(),
                              m_program->texts(),          m_program->skin(),
                              m_program->scoreUploader()};
    ThemeChooserScreen chooser(services, m_program->progressTracker());
    chooser.programCatalogue = &m_program->catalogue();
    chooser.programUnits = &m_program->units();
    chooser.resize(1024, 600);
    chooser.show();
    chooser.showUnits(1, -1);

    EXPECT_EQ(rowNames(*home.itemList), (QStringList{"Town", "Shops", "Nothing yet"}));
    EXPECT_EQ(rowNames(*chooser.themeList), rowNames(*home.itemList));
    const struct {
        const char* name;
        int unitId;
        QPair<int, int> expected;  // (completion, average)
    } cases[] = {
        {"town: (62 + 1 + 0) / 3 done, (76 + 40 + 0) / 3 average", town, {21, 38}},
        {"shops: (100 + 0) / 2 done, (75 + 0) / 2 average", shops, {50, 37}},
        {"a unit without themes", empty, {0, 0}},
    };
    const ProgressTracker& tracker = m_program->progressTracker();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QPair<int, int> own = tracker.unitScore(m_program->catalogue(), c.unitId);
        EXPECT_EQ(own, qMakePair(c.expected.second, c.expected.first));
        EXPECT_EQ(shownOn(*home.itemList, c.unitId), c.expected);
        EXPECT_EQ(shownOn(*chooser.themeList, c.unitId), c.expected);
    }
    screenshot(&home, QStringLiteral("home-figures"));
    // Level 2 from the home tabs.
    home.tabStrip->selectTab(2);
    EXPECT_EQ(rowNames(*home.itemList), QStringList{"Later"});
    EXPECT_EQ(shownOn(*home.itemList, later), qMakePair(0, 0));
    EXPECT_EQ(m_program->navigation().currentLevel, 2);
}

}  // namespace

}  // namespace varnolt
