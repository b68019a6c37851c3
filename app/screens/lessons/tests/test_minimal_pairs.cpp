// The minimal-pair listening test and the sound-lesson chooser over the sample course: what five
// answers score, where the score is saved, how the test moves on with and without a reward to
// show, and that nothing can be answered twice.
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QTableView>
#include <QTemporaryDir>

#include "CourseDatabase.h"
#include "data/AttemptHistory.h"
#include "screens/lessons/MinimalPairsScreen.h"
#include "screens/lessons/RewardPanel.h"
#include "screens/lessons/SoundLessonsScreen.h"
#include "widgets/ItemList.h"
#include "widgets/PictureButton.h"
#include "widgets/RecordListView.h"

namespace varnolt {

namespace {

using lessontest::CourseDatabase;

// The consonant "f": six pairs of the course contrast it ("Fin or thin" first by name).
constexpr int kF = -13;

class MinimalPairs : public CourseDatabase {
  protected:
    void SetUp() override {
        CourseDatabase::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        m_screen = std::make_unique<MinimalPairsScreen>(services());
        m_screen->resize(1000, 600);
        // The reward folder of the test (empty unless a test fills it).
        m_screen->reward->loadFolder(m_rewards.path());
        m_screen->showMinimalPairs(kF);
    }
    void TearDown() override {
        m_screen.reset();
        CourseDatabase::TearDown();
    }

    // The learner's saved minimal-pair scores of a lesson: phoneme -> overall.
    QMap<int, int> savedScores(int lessonId) {
        const SqlRows rows = m_db.query(
            "SELECT USP_PHNM_VAL, USP_OVERALL FROM USER_SL_PROGRESS WHERE USP_USR_ID = ? AND "
            "USP_SOL_ID = ? AND USP_SOL_SLT_ID = 1",
            {m_user, lessonId});
        QMap<int, int> out;
        for (int i = 0; i < rows.count(); ++i) out.insert(rows.integer(i, 0), rows.integer(i, 1));
        return out;
    }
    void chooseRow(int row) { m_screen->listView->lvw->selectRow(row); }
    // Clicks the word that was played (right) or the other one.
    void answer(bool right) {
        const int heard = m_screen->rightAnswer();
        (right == (heard == 1) ? m_screen->imgItem1 : m_screen->imgItem2)->click();
    }
    QString attemptBox(int i) {
        return m_screen->imgAttempts[size_t(i)]->property("skinKey").toString();
    }

    QTemporaryDir m_rewards;
    std::unique_ptr<MinimalPairsScreen> m_screen;
};

TEST_F(MinimalPairs, FiveAnswersScoreTwentyEachSavedForBothSounds) {
    const struct {
        std::array<bool, 5> answers;
        int score;
        int status;  // 1 passed, 2 failed
    } cases[] = {
        {{true, true, true, true, true}, 100, 1},
        {{true, false, false, true, false}, 40, 2},
        {{false, false, false, false, false}, 0, 2},
        {{true, true, false, true, false}, 60, 1},
    };
    int row = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.score);
        chooseRow(row);
        const int lessonId = m_screen->listView->keyOfRow(row);
        ASSERT_EQ(m_screen->lesson().id, lessonId);
        const SoundLesson lesson = m_screen->lesson();
        ASSERT_TRUE(lesson.phoneme1 == kF || lesson.phoneme2 == kF);
        const int playsBefore = int(m_played.size());
        for (int i = 0; i < 5; ++i) {
            EXPECT_EQ(m_screen->attempt(), i + 1);
            if (row == 1 && i == 3) screenshot(m_screen.get(), QStringLiteral("minimal-pairs"));
            answer(c.answers[size_t(i)]);
            EXPECT_EQ(attemptBox(i), c.answers[size_t(i)] ? "TICK_BOX_YES" : "TICK_BOX_NO");
        }
        // One more word after each of the first four answers, each one of the pair's two.
        EXPECT_EQ(int(m_played.size()) - playsBefore, 4);
        for (qsizetype k = playsBefore; k < m_played.size(); ++k)
            EXPECT_TRUE(
                m_played.at(k).endsWith(
                    QFileInfo(m_ops->content.loadThemeItem(lesson.itemId1).fileName).fileName()) ||
                m_played.at(k).endsWith(
                    QFileInfo(m_ops->content.loadThemeItem(lesson.itemId2).fileName).fileName()))
                << m_played.at(k).toStdString();
        EXPECT_EQ(m_screen->attempt(), 6);
        const QAbstractItemModel* model = m_screen->listView->lvw->model();
        EXPECT_EQ(model->index(row, 0).data(RecordListModel::ValueRole).toInt(), c.status);
        EXPECT_EQ(model->index(row, 2).data(RecordListModel::ValueRole).toInt(), c.score);
        // Saved once under each of the two sounds.
        const QMap<int, int> saved = savedScores(lessonId);
        EXPECT_EQ(saved, (QMap<int, int>{{lesson.phoneme1, c.score}, {lesson.phoneme2, c.score}}));

        // The reward folder is empty: the test still ends and the next pair starts.
        ASSERT_TRUE(waitFor([&] { return m_screen->attempt() == 1; }));
        ++row;
        EXPECT_EQ(m_screen->listView->selectedRow(), row);
        EXPECT_EQ(m_screen->lesson().id, m_screen->listView->keyOfRow(row));
        EXPECT_EQ(attemptBox(0), "TICK_BOX_PLAIN");
    }
    EXPECT_TRUE(shown().isEmpty()) << shown().join('\n').toStdString();

    // The list read again shows the scores saved under this sound.
    m_screen->showMinimalPairs(kF);
    const QAbstractItemModel* model = m_screen->listView->lvw->model();
    EXPECT_EQ(model->index(0, 2).data(RecordListModel::ValueRole).toInt(), 100);
    EXPECT_EQ(model->index(1, 2).data(RecordListModel::ValueRole).toInt(), 40);
}

TEST_F(MinimalPairs, NothingIsAnsweredTwiceOrWithoutAPair) {
    // No pair chosen: the learner is told to choose one and nothing counts.
    m_screen->imgItem1->click();
    EXPECT_EQ(shown(), QStringList{"Please choose an item from the list first."});
    EXPECT_EQ(m_screen->attempt(), 0);
    EXPECT_TRUE(m_played.isEmpty());

    // Choosing a pair plays its first word at once.
    chooseRow(0);
    EXPECT_EQ(m_played.size(), 1);
    const int lessonId = m_screen->lesson().id;
    for (int i = 0; i < 5; ++i) answer(true);
    // Clicks after the fifth answer, before the next pair starts, change nothing.
    for (int i = 0; i < 3; ++i) answer(false);
    m_screen->replay();
    EXPECT_EQ(m_screen->attempt(), 6);
    EXPECT_EQ(attemptBox(4), "TICK_BOX_YES");
    EXPECT_EQ(savedScores(lessonId).value(kF), 100);
    ASSERT_TRUE(waitFor([&] { return m_screen->attempt() == 1; }));
    EXPECT_EQ(savedScores(lessonId).value(kF), 100);

    // After the last pair the test ends without a next one.
    chooseRow(m_screen->listView->model()->rowCount() - 1);
    for (int i = 0; i < 5; ++i) answer(true);
    ASSERT_TRUE(waitFor([&] { return m_screen->attempt() == 0; }));
    EXPECT_EQ(m_screen->listView->selectedRow(), -1);
    EXPECT_TRUE(m_screen->lblItem1->text().isEmpty());
}

// Every test is kept: a weaker last test leaves the better one as the pair's best, in the list
// of either sound of the pair; the listening tests stay out of the spoken weekly figures.
TEST_F(MinimalPairs, ABetterEarlierTestStaysTheBestInEachSoundsList) {
    AttemptHistory history(m_db);
    m_screen->history = &history;
    m_screen->showMinimalPairs(kF);
    const QAbstractItemModel* model = m_screen->listView->lvw->model();
    const auto cells = [&](int lessonId) {
        const int row = m_screen->listView->model()->rowOfKey(lessonId);
        return QList<QVariant>{model->index(row, 2).data(RecordListModel::ValueRole),
                               model->index(row, 3).data(RecordListModel::ValueRole)};
    };
    EXPECT_EQ(model->headerData(2, Qt::Horizontal).toString(), "Latest (%)");
    EXPECT_EQ(model->headerData(3, Qt::Horizontal).toString(), "Best (%)");
    EXPECT_EQ(model->index(0, 3).data(RecordListModel::ValueRole), QVariant());  // never tested

    chooseRow(0);
    const SoundLesson lesson = m_screen->lesson();
    for (bool right : {true, true, true, true, true}) answer(right);
    ASSERT_TRUE(waitFor([&] { return m_screen->attempt() == 1; }));
    chooseRow(0);
    for (bool right : {true, false, false, true, false}) answer(right);
    EXPECT_EQ(cells(lesson.id), (QList<QVariant>{40, 100}));
    EXPECT_EQ(model->index(0, 3).data(Qt::AccessibleTextRole), QStringLiteral("best score 100"));

    // Read back, from this sound's list and from the other sound's.
    const int other = lesson.phoneme1 == kF ? lesson.phoneme2 : lesson.phoneme1;
    for (int sound : {kF, other}) {
        m_screen->showMinimalPairs(sound);
        EXPECT_EQ(cells(lesson.id), (QList<QVariant>{40, 100})) << sound;
    }
    EXPECT_EQ(m_db.query("SELECT COUNT(*) FROM ATTEMPT_HISTORY WHERE ATH_SOL_ID = ?", {lesson.id})
                  .firstInt(),
              4);  // two tests, each under both sounds
    EXPECT_TRUE(history.weeklyScores(m_user).rows.isEmpty());
    m_screen->resize(1024, 600);
    screenshot(m_screen.get(), QStringLiteral("minimal-pairs-best-1024x600"));
}

TEST_F(MinimalPairs, PairWithoutASecondSoundSavesOnce) {
    // "And or hand": the first word has no sound of its own in the contrast.
    m_screen->showMinimalPairs(-17);
    const int row = m_screen->listView->model()->rowOfKey(
        m_ops->content.loadSoundLessonByName(QStringLiteral("And or hand"), 1, m_accent, 1).id);
    ASSERT_GE(row, 0);
    chooseRow(row);
    for (int i = 0; i < 5; ++i) answer(true);
    EXPECT_EQ(savedScores(m_screen->lesson().id), (QMap<int, int>{{-17, 100}}));
}

TEST_F(MinimalPairs, RewardShowsItsPictureThenTheTestGoesOn) {
    // A reward of the program folder: a sound file and its picture; a sound without a picture
    // is no reward.
    ASSERT_TRUE(QFile::copy(QStringLiteral(VARNOLT_SHARE_DIR "/Data/Rewards/star.svg"),
                            m_rewards.filePath(QStringLiteral("star.svg"))));
    for (const char* name : {"star.wav", "lonely.wav"}) {
        QFile f(m_rewards.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    m_screen->reward->loadFolder(m_rewards.path());
    ASSERT_EQ(m_screen->reward->rewards().size(), 1);
    bool shown = false;
    QObject::connect(m_screen->reward, &RewardPanel::rewardFinished, [&] { shown = true; });
    m_screen->reward->hideDelayMs = 1500;
    chooseRow(0);
    for (int i = 0; i < 5; ++i) answer(true);
    EXPECT_TRUE(m_played.contains(m_rewards.filePath(QStringLiteral("star.wav"))));
    EXPECT_TRUE(m_screen->reward->isVisibleTo(m_screen.get()));
    screenshot(m_screen.get(), QStringLiteral("minimal-pairs-reward"));
    ASSERT_TRUE(waitFor([&] { return shown && m_screen->attempt() == 1; }));
    EXPECT_FALSE(m_screen->reward->isVisible());
    EXPECT_EQ(m_screen->listView->selectedRow(), 1);

    // A missing folder has no rewards and ends the same way.
    m_screen->reward->loadFolder(m_rewards.filePath(QStringLiteral("gone")));
    EXPECT_TRUE(m_screen->reward->rewards().isEmpty());
}

class SoundLessonChooser : public CourseDatabase {};

TEST_F(SoundLessonChooser, ShowsEachSoundsProgressAndOpensItsLessons) {
    SoundLessonsScreen screen(services(), *m_tracker);
    QList<QPair<int, int>> opened;
    screen.onOpenLessons = [&](int kind, int phoneme) { opened.append({kind, phoneme}); };
    // Two lessons of "f" tried, one said "f" three times.
    Scores s;
    s.overall = 80;
    const SoundLesson pinFin =
        m_ops->content.loadSoundLessonByName(QStringLiteral("Pin or fin"), 1, m_accent, 1);
    const SoundLesson hatFat =
        m_ops->content.loadSoundLessonByName(QStringLiteral("Hat or fat"), 1, m_accent, 1);
    ASSERT_TRUE(m_ops->progress.saveSoundLessonScore(m_user, pinFin.id, 1, pinFin.name, s, kF));
    s.overall = 40;
    ASSERT_TRUE(m_ops->progress.saveSoundLessonScore(m_user, hatFat.id, 1, hatFat.name, s, kF));
    for (int pron : {50, 70, 90})
        ASSERT_TRUE(m_ops->progress.savePhonemeScore(m_user, kF, 0, pron));

    screen.showSoundLessons(SoundLessonsScreen::kNoPhoneme);
    EXPECT_EQ(screen.selectedPhoneme(), SoundLessonsScreen::kNoPhoneme);
    // A kind of lesson before a sound: the learner is told to choose a sound.
    screen.kindList->selectById(SoundLessonsScreen::WordLessons);
    EXPECT_EQ(shown(), QStringList{"Please choose a sound from the list first."});
    EXPECT_TRUE(opened.isEmpty());

    const int row = screen.rowOfPhoneme(kF);
    ASSERT_GE(row, 0);
    const QAbstractItemModel* model = screen.phonemeList->lvw->model();
    EXPECT_EQ(model->index(row, 3).data(RecordListModel::ValueRole).toInt(), 3);
    EXPECT_EQ(model->index(row, 4).data(RecordListModel::ValueRole).toInt(), 70);
    screen.phonemeList->lvw->selectRow(row);
    EXPECT_EQ(screen.selectedPhoneme(), kF);
    screen.resize(1000, 600);
    screenshot(&screen, QStringLiteral("sound-lessons"));
    const LessonProgress pairs = screen.progress(kF, SoundLessonsScreen::MinimalPairLessons);
    EXPECT_EQ(pairs.completed, 100 * 2 / 6);
    EXPECT_EQ(pairs.average, 60);

    screen.kindList->selectById(SoundLessonsScreen::MinimalPairLessons);
    screen.kindList->selectById(SoundLessonsScreen::WordLessons);
    EXPECT_EQ(opened, (QList<QPair<int, int>>{{SoundLessonsScreen::MinimalPairLessons, kF},
                                              {SoundLessonsScreen::WordLessons, kF}}));
    // Shown again without a phoneme, the chosen one stays chosen.
    screen.showSoundLessons(SoundLessonsScreen::kNoPhoneme);
    EXPECT_EQ(screen.selectedPhoneme(), kF);
    EXPECT_EQ(screen.phonemeList->selectedRow(), row);
}

TEST_F(SoundLessonChooser, MissingPhonemePicturesAreLoggedNotShown) {
    // Every picture missing: the list still comes, with no message to answer for each.
    PhonemeTable table(&m_ops->content, m_folder.filePath(QStringLiteral("gone/")));
    ASSERT_TRUE(table.load());
    SoundLessonsScreen screen(servicesWith(table), *m_tracker);
    screen.showSoundLessons(kF);
    EXPECT_GT(screen.phonemeList->model()->rowCount(), 40);
    EXPECT_EQ(screen.selectedPhoneme(), kF);
    EXPECT_TRUE(m_messages.isEmpty()) << m_messages.join('\n').toStdString();
}

}  // namespace

}  // namespace varnolt
