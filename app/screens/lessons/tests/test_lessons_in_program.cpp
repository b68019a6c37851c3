// The new screens as the program plugs them in: on a temporary VARNOLT_HOME with the seed
// database (the sample course), a learner logs on and goes through the section tabs, the theme
// chooser and the pronunciation tab to the sound lessons, the minimal pairs, the word games and
// the dictionary, and from a dictionary word to the practice screen.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include "config/Session.h"
#include "config/tests/RecordingPresenter.h"
#include "data/Passwords.h"
#include "data/Repositories.h"
#include "data/ThemeCatalogue.h"
#include "screens/dictionary/DictionaryScreen.h"
#include "screens/dictionary/DictionaryScreens.h"
#include "screens/feedback/FeedbackBlock.h"
#include "screens/feedback/PronunciationTab.h"
#include "screens/games/GameScreens.h"
#include "screens/games/RolePlayScreen.h"
#include "screens/games/VocabularyScreen.h"
#include "screens/lessons/LessonScreens.h"
#include "screens/lessons/MinimalPairsScreen.h"
#include "screens/lessons/SoundLessonsScreen.h"
#include "screens/practice/PracticeScreen.h"
#include "screens/practice/PracticeScreens.h"
#include "screens/practice/ThemeChooserScreen.h"
#include "shell/AppContext.h"
#include "shell/LogonScreen.h"
#include "shell/MainWindow.h"
#include "shell/NavigationState.h"
#include "widgets/TabStrip.h"
#include "widgets/ItemList.h"
#include "widgets/RecordListView.h"

namespace varnolt {

namespace {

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

void screenshot(QWidget* widget, const QString& name) {
    const QString dir = qEnvironmentVariable("VARNOLT_SCREENSHOT_DIR");
    if (dir.isEmpty()) return;
    QDir().mkpath(dir);
    waitFor([] { return false; }, 300);
    EXPECT_TRUE(widget->grab().save(dir + QStringLiteral("/program-") + name + QStringLiteral(".png")));
}

template <class Screen>
Screen* frame(MainWindow* main, const char* name) {
    QWidget* f = main->frames().findFrame(QString::fromLatin1(name));
    return f && f->isVisible() ? qobject_cast<Screen*>(f) : nullptr;
}

class LessonsInProgram : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!QFileInfo::exists(QStringLiteral(VARNOLT_SHARE_DIR "/Data/varnolt.db")))
            GTEST_SKIP() << "no seed database in the program folder";
        ASSERT_TRUE(m_home.isValid());
        qputenv("VARNOLT_HOME", m_home.path().toUtf8());
        Passwords::setIterationsForTesting(1000);
    }
    void TearDown() override {
        Passwords::setIterationsForTesting(0);
        qunsetenv("VARNOLT_HOME");
    }
    QTemporaryDir m_home;
    QStringList m_messages;
    RecordingPresenter m_presenter{
        [this](MessageKind, const QString&, const QString& text) { m_messages << text; }};
};

TEST_F(LessonsInProgram, SectionsAndLinksOpenTheNewScreens) {
    AppContext program({});
    program.presenter = &m_presenter;
    program.createAnalyser = false;
    program.screenRegistrars = {registerPracticeScreens, registerLessonScreens, registerGameScreens,
                                registerDictionaryScreens};
    ASSERT_TRUE(program.start());
    MainWindow* main = program.mainWindow();
    main->splashMs = 0;
    main->runUserManagement = [] {};
    // The sound lessons' and the dictionary's sections are there.
    EXPECT_TRUE(main->visibleTabs().contains(4));
    EXPECT_TRUE(main->visibleTabs().contains(6));
    User learner;
    learner.name = QStringLiteral("Tom Learner");
    learner.logon = QStringLiteral("TOM");
    learner.email = QStringLiteral("tom@example.org");
    learner.male = 1;
    learner.accentId = program.content().findAccentId(QStringLiteral("US"));
    ASSERT_TRUE(program.users().saveUserLocal(0, learner));
    program.showMainWindow();
    main->showNormal();
    main->resize(1200, 800);
    ASSERT_TRUE(waitFor([&] { return !main->tmrReg.isActive(); }));
    auto* logon = qobject_cast<LogonScreen*>(main->frames().findFrame(QStringLiteral("fmeLogon")));
    ASSERT_NE(logon, nullptr);
    logon->fillLogonList();
    ASSERT_TRUE(logon->imgLoginClick());

    // Sound lessons: no sound chosen from the tab; "f" and its minimal pairs.
    main->tabClick(4);
    auto* lessons = frame<SoundLessonsScreen>(main, "fmeSoundLessons");
    ASSERT_NE(lessons, nullptr);
    EXPECT_EQ(lessons->selectedPhoneme(), SoundLessonsScreen::kNoPhoneme);
    const int f = -13;
    lessons->phonemeList->lvw->selectRow(lessons->rowOfPhoneme(f));
    screenshot(main, QStringLiteral("sound-lessons"));
    lessons->kindList->selectById(SoundLessonsScreen::MinimalPairLessons);
    auto* pairs = frame<MinimalPairsScreen>(main, "fmeSoundLessonsMinimalPairs");
    ASSERT_NE(pairs, nullptr);
    EXPECT_EQ(pairs->phoneme(), f);
    EXPECT_EQ(pairs->listView->model()->rowCount(), 6);
    screenshot(main, QStringLiteral("minimal-pairs"));
    // Its word lessons open on the practice screen.
    main->showSoundLessons(f);
    lessons = frame<SoundLessonsScreen>(main, "fmeSoundLessons");
    ASSERT_NE(lessons, nullptr);
    EXPECT_EQ(lessons->selectedPhoneme(), f);
    lessons->kindList->selectById(SoundLessonsScreen::WordLessons);
    auto* speech = frame<PracticeScreen>(main, "fmeSpeech");
    ASSERT_NE(speech, nullptr);
    EXPECT_EQ(speech->currentList(), PracticeList::SoundLessonWords);
    EXPECT_GT(speech->listView->model()->rowCount(), 0);
    // From a word lesson to another sound's lesson and back: the same sound's word lessons, on
    // the word practised.
    {
        const int lessonWords = speech->listView->model()->rowCount();
        speech->listView->lvw->selectRow(lessonWords - 1);
        const int word = speech->selectedItemId();
        ASSERT_GE(word, 0);
        speech->feedbackBlock->pronunciationTab->onOpenSoundLesson(-8);
        lessons = frame<SoundLessonsScreen>(main, "fmeSoundLessons");
        ASSERT_NE(lessons, nullptr);
        ASSERT_TRUE(lessons->btnReturn->isVisible());
        lessons->btnReturn->click();
        speech = frame<PracticeScreen>(main, "fmeSpeech");
        ASSERT_NE(speech, nullptr);
        EXPECT_EQ(speech->currentList(), PracticeList::SoundLessonWords);
        EXPECT_EQ(speech->lessonPhoneme(), f);
        EXPECT_EQ(speech->listView->model()->rowCount(), lessonWords);
        EXPECT_EQ(speech->selectedItemId(), word);
        EXPECT_EQ(speech->listView->selectedKey(), word);
    }

    // A weak phoneme on the practice screen's pronunciation tab opens its lesson, by its code
    // (-1 included, which is also the "no phoneme" of the section tab), and leads back to the
    // item practised.
    const int sentence = program.content().findThemeItemByName(
        QStringLiteral("I would like a cup of coffee."), 1, 1);
    ASSERT_GE(sentence, 0);
    main->showThemeSentences(program.content().loadThemeItem(sentence).themeId);
    speech = frame<PracticeScreen>(main, "fmeSpeech");
    ASSERT_NE(speech, nullptr);
    speech->listView->lvw->selectRow(speech->listView->model()->rowOfKey(sentence));
    ASSERT_EQ(speech->selectedItemId(), sentence);
    PronunciationTab* tab = speech->feedbackBlock->pronunciationTab;
    ASSERT_TRUE(tab->onOpenSoundLesson && tab->onOpenMinimalPairs && tab->hasMinimalPairs);
    EXPECT_TRUE(tab->hasMinimalPairs(-8));
    EXPECT_FALSE(tab->hasMinimalPairs(2));
    for (int phoneme : {-8, -1}) {
        tab->onOpenSoundLesson(phoneme);
        lessons = frame<SoundLessonsScreen>(main, "fmeSoundLessons");
        ASSERT_NE(lessons, nullptr);
        EXPECT_EQ(lessons->selectedPhoneme(), phoneme);
        EXPECT_EQ(lessons->phonemeList->selectedRow(), lessons->rowOfPhoneme(phoneme));
        ASSERT_TRUE(lessons->btnReturn->isVisible());
        lessons->btnReturn->click();
        speech = frame<PracticeScreen>(main, "fmeSpeech");
        ASSERT_NE(speech, nullptr);
        EXPECT_EQ(speech->currentList(), PracticeList::ThemeSentences);
        EXPECT_EQ(speech->selectedItemId(), sentence);
        EXPECT_EQ(speech->listView->selectedKey(), sentence);
        tab = speech->feedbackBlock->pronunciationTab;
    }
    tab->onOpenMinimalPairs(-8);
    pairs = frame<MinimalPairsScreen>(main, "fmeSoundLessonsMinimalPairs");
    ASSERT_NE(pairs, nullptr);
    EXPECT_EQ(pairs->phoneme(), -8);
    ASSERT_TRUE(pairs->btnReturn->isVisible());
    screenshot(main, QStringLiteral("minimal-pairs-from-practice"));
    pairs->btnReturn->click();
    speech = frame<PracticeScreen>(main, "fmeSpeech");
    ASSERT_NE(speech, nullptr);
    EXPECT_EQ(speech->selectedItemId(), sentence);
    // Opened from its section, the lessons offer no way back.
    main->tabClick(4);
    lessons = frame<SoundLessonsScreen>(main, "fmeSoundLessons");
    ASSERT_NE(lessons, nullptr);
    EXPECT_FALSE(lessons->btnReturn->isVisible());

    // The theme chooser offers the games and the role play, which open for the theme.
    main->tabClick(3);
    auto* themes = frame<ThemeChooserScreen>(main, "fmeThemes");
    ASSERT_NE(themes, nullptr);
    const int theme = themes->selectedThemeId();
    ASSERT_GE(theme, 0);
    for (int exercise : {int(ThemeChooserScreen::ExerciseRolePlay), int(ThemeChooserScreen::ExerciseVocabulary),
                         int(ThemeChooserScreen::ExerciseListening)})
        EXPECT_TRUE(themes->typeList->findRow(exercise)->isVisible()) << exercise;
    screenshot(main, QStringLiteral("themes"));
    themes->typeList->selectById(ThemeChooserScreen::ExerciseListening);
    auto* words = frame<VocabularyScreen>(main, "fmeThemeVocab");
    ASSERT_NE(words, nullptr);
    EXPECT_EQ(words->mode(), VocabularyScreen::Mode::Listening);
    screenshot(main, QStringLiteral("listening"));
    main->showThemes(theme);
    frame<ThemeChooserScreen>(main, "fmeThemes")->typeList->selectById(ThemeChooserScreen::ExerciseRolePlay);
    auto* rolePlay = frame<RolePlayScreen>(main, "fmeThemeRolePlay");
    ASSERT_NE(rolePlay, nullptr);
    EXPECT_FALSE(rolePlay->lines().isEmpty());
    for (const RolePlayLine& line : rolePlay->lines()) EXPECT_EQ(line.item.themeId, theme);

    // The dictionary: a word found and chosen opens on the practice screen with the matches.
    main->tabClick(6);
    auto* dictionary = frame<DictionaryScreen>(main, "fmeDictionary");
    ASSERT_NE(dictionary, nullptr);
    dictionary->tmr.setInterval(20);
    QTest::keyClicks(dictionary->edt, QStringLiteral("cof"));
    ASSERT_TRUE(waitFor([&] { return !dictionary->matches().isEmpty(); }));
    screenshot(main, QStringLiteral("dictionary"));
    const int coffee = dictionary->matches().first().itemId;
    const int matches = int(dictionary->matches().size());
    dictionary->listView->lvw->selectRow(0);
    speech = frame<PracticeScreen>(main, "fmeSpeech");
    ASSERT_NE(speech, nullptr);
    EXPECT_EQ(speech->currentList(), PracticeList::DictionaryWords);
    EXPECT_EQ(speech->selectedItemId(), coffee);
    EXPECT_EQ(speech->listView->model()->rowCount(), matches);
    screenshot(main, QStringLiteral("dictionary-word"));
    // From the word to a lesson and back: the dictionary's matches, on the word.
    speech->feedbackBlock->pronunciationTab->onOpenMinimalPairs(-8);
    pairs = frame<MinimalPairsScreen>(main, "fmeSoundLessonsMinimalPairs");
    ASSERT_NE(pairs, nullptr);
    ASSERT_TRUE(pairs->btnReturn->isVisible());
    pairs->btnReturn->click();
    speech = frame<PracticeScreen>(main, "fmeSpeech");
    ASSERT_NE(speech, nullptr);
    EXPECT_EQ(speech->currentList(), PracticeList::DictionaryWords);
    EXPECT_EQ(speech->listView->model()->rowCount(), matches);
    EXPECT_EQ(speech->selectedItemId(), coffee);
    // The top bar's back button leads on to the dictionary with the learner's search.
    main->backClick();
    dictionary = frame<DictionaryScreen>(main, "fmeDictionary");
    ASSERT_NE(dictionary, nullptr);
    EXPECT_EQ(dictionary->edt->text(), QStringLiteral("cof"));
    EXPECT_EQ(int(dictionary->matches().size()), matches);
    EXPECT_TRUE(main->close());
}

// The units edition's exercise bar: level tabs (and on an exercise the buttons through the unit)
// above the assessments and themes sections only; a level tab chosen on an exercise leads to
// that level's themes. The standard edition never shows the bar.
TEST_F(LessonsInProgram, TheUnitsEditionsLevelTabsShowOnTheThemeSectionOnly) {
    for (const bool units : {true, false}) {
        SCOPED_TRACE(units ? "units edition" : "standard edition");
        AppContext program({});
        program.presenter = &m_presenter;
        program.createAnalyser = false;
        program.screenRegistrars = {registerPracticeScreens, registerLessonScreens,
                                    registerGameScreens, registerDictionaryScreens};
        ASSERT_TRUE(program.start());
        program.session().unitsMode = units;
        MainWindow* main = program.mainWindow();
        main->splashMs = 0;
        main->runUserManagement = [] {};
        User learner;
        learner.name = QStringLiteral("Una Learner");
        learner.logon = units ? QStringLiteral("UNA") : QStringLiteral("STAN");
        learner.email = QStringLiteral("una@example.org");
        learner.accentId = program.content().findAccentId(QStringLiteral("US"));
        ASSERT_TRUE(program.users().saveUserLocal(0, learner));
        program.showMainWindow();
        main->showNormal();
        main->resize(1024, 600);
        ASSERT_TRUE(waitFor([&] { return !main->tmrReg.isActive(); }));
        auto* logon = qobject_cast<LogonScreen*>(main->frames().findFrame(QStringLiteral("fmeLogon")));
        ASSERT_NE(logon, nullptr);
        logon->fillLogonList();
        ASSERT_TRUE(logon->imgLoginClick());
        ASSERT_GT(program.catalogue().count(), 0);
        const int theme = program.catalogue().at(0).id;
        // The unit being worked on, as choosing a unit's exercise sets it.
        program.navigation().currentUnitId = program.catalogue().at(0).unitId;
        if (units) EXPECT_EQ(main->levelTabs->tabCount(), 4);

        const struct {
            Destination destination;
            int id;
            bool bar;
            bool buttons;
        } cases[] = {
            {Destination::Main, -1, false, false},
            {Destination::Themes, -1, true, false},
            {Destination::ThemeSentences, theme, true, true},
            {Destination::ThemeVocabulary, theme, true, true},
            {Destination::ThemeListening, theme, true, true},
            {Destination::ThemeRolePlay, theme, true, true},
            {Destination::SoundLessons, -32500, false, false},
            {Destination::MinimalPairs, -13, false, false},
            {Destination::Dictionary, -1, false, false},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(MainWindow::destinationInfo(c.destination).frame.toStdString());
            ASSERT_TRUE(main->showDestination(c.destination, {c.id, {}}));
            EXPECT_EQ(main->exerciseBarShown(), units && c.bar);
            EXPECT_EQ(main->btnNextLesson->isVisibleTo(main), units && c.buttons);
        }
        if (!units) continue;
        // Sentences offer the role play when the theme has one; the role play offers sentences.
        main->showThemeRolePlay(theme);
        screenshot(main, QStringLiteral("units-exercise-bar"));
        EXPECT_TRUE(main->btnNextLesson->isEnabled());
        main->btnNextLesson->click();
        EXPECT_NE(frame<PracticeScreen>(main, "fmeSpeech"), nullptr);
        EXPECT_EQ(program.navigation().currentExerciseType, 1);
        // A level tab on an exercise: the level is recorded and its themes open.
        main->showThemeVocabulary(theme);
        main->levelTabs->selectTab(3);
        EXPECT_EQ(program.navigation().currentLevel, 3);
        EXPECT_NE(frame<ThemeChooserScreen>(main, "fmeThemes"), nullptr);
        EXPECT_EQ(main->levelTabs->currentTab(), 3);
        // Away from the exercises the tabs answer nothing until a screen binds them.
        main->showSoundLessons(-32500);
        main->levelTabs->selectTab(2);
        EXPECT_EQ(program.navigation().currentLevel, 3);
        EXPECT_NE(frame<SoundLessonsScreen>(main, "fmeSoundLessons"), nullptr);
        EXPECT_TRUE(main->close());
    }
}

}  // namespace

}  // namespace varnolt
