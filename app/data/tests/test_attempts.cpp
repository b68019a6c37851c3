// An attempt's scores and its phoneme rows are saved whole or not at all: when a statement fails,
// and when the saving process is killed at any moment of the save.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>

#include <chrono>
#include <thread>

#include "DatabaseTestFixture.h"
#include "data/AssessmentRepository.h"
#include "data/ProgressRepository.h"

namespace varnolt {

namespace {

constexpr int kPhonemesPerAttempt = 13;

// The attempt of a learner on one word: its scores under the theme item and 13 phoneme rows.
Attempt wordAttempt(int userId, int itemId) {
    Attempt attempt;
    attempt.userId = userId;
    attempt.scores = {70, 65, 60, 55, 50};
    attempt.themeItem = Attempt::ThemeItemTarget{1, itemId, 2, "Food", "apple"};
    for (int p = 0; p < kPhonemesPerAttempt; ++p)
        attempt.phonemes.append(PhonemeScore{p % 2 ? p : -p, p % 2, 40 + p});
    return attempt;
}

// Per learner: how many theme-item rows and how many phoneme rows he has.
struct SavedRows {
    int scores = 0;
    int phonemes = 0;
};

QMap<int, SavedRows> savedRowsByLearner(Database& db) {
    QMap<int, SavedRows> out;
    const SqlRows scores = db.query(
        "SELECT UTP_USER_ID, COUNT(*) FROM USER_THEME_PROGRESS GROUP BY UTP_USER_ID");
    const SqlRows phonemes = db.query(
        "SELECT UPS_USR_ID, COUNT(*) FROM USER_PHONEME_SCORE GROUP BY UPS_USR_ID");
    EXPECT_TRUE(scores.ok && phonemes.ok);
    for (int i = 0; i < scores.count(); ++i) out[scores.integer(i, 0)].scores = scores.integer(i, 1);
    for (int i = 0; i < phonemes.count(); ++i)
        out[phonemes.integer(i, 0)].phonemes = phonemes.integer(i, 1);
    return out;
}

}  // namespace

class AttemptSaveTest : public DatabaseTest {
  protected:
    // Saves attempts of learners first, first + 1, ... on its own connection, one byte to fd
    // after each commit, until killed. Runs in a forked child: it never returns.
    [[noreturn]] void saveUntilKilled(int first, int fd) {
        Database own(QStringLiteral("saver"));
        if (!reconnect(own)) ::_exit(2);
        AssessmentRepository assessments(own);
        ProgressRepository progress(own, assessments);
        for (int i = 0; i < 100000; ++i) {
            if (!progress.saveAttempt(wordAttempt(first + i, 500 + i))) ::_exit(3);
            const char done = 1;
            if (::write(fd, &done, 1) != 1) ::_exit(4);
        }
        ::_exit(0);
    }
};

TEST_P(AttemptSaveTest, FailedPhonemeRowLeavesNoScoreBehind) {
    AssessmentRepository assessments(*m_db);
    ProgressRepository progress(*m_db, assessments);

    Attempt lesson = wordAttempt(8, 0);
    lesson.themeItem.reset();
    lesson.soundLesson = Attempt::SoundLessonTarget{3, 2, "apple", -4};
    ASSERT_TRUE(progress.saveAttempt(lesson));
    EXPECT_EQ(m_db->query("SELECT USP_OVERALL FROM USER_SL_PROGRESS WHERE USP_USR_ID = ? AND "
                          "USP_PHNM_VAL = ?",
                          {8, -4})
                  .firstInt(),
              70);
    EXPECT_EQ(savedRowsByLearner(*m_db).value(8).phonemes, kPhonemesPerAttempt);

    // The phoneme rows cannot be written: the item's scores must not stay behind alone.
    ASSERT_TRUE(m_db->command("DROP TABLE USER_PHONEME_SCORE"));
    EXPECT_FALSE(progress.saveAttempt(wordAttempt(9, 500)));
    EXPECT_EQ(m_db->query("SELECT COUNT(*) FROM USER_THEME_PROGRESS").firstInt(), 0);
    EXPECT_FALSE(m_db->inTransaction());
}

TEST_P(AttemptSaveTest, KilledSaverLeavesEachAttemptWholeOrAbsent) {
    // Each round times one save in the child, then kills it at a later fraction of a save after
    // a commit, so that the kills fall at different moments of an attempt's statements.
    constexpr int kRounds = 10;
    int reported = 0;
    for (int round = 0; round < kRounds; ++round) {
        const int first = 1000 * (round + 1);
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(fds[0]);
            saveUntilKilled(first, fds[1]);
        }
        ::close(fds[1]);
        using Clock = std::chrono::steady_clock;
        Clock::time_point commits[2];
        int committed = 0;
        char byte = 0;
        while (committed < 2 && ::read(fds[0], &byte, 1) == 1) commits[committed++] = Clock::now();
        if (committed == 2) {
            const auto oneSave = commits[1] - commits[0];
            std::this_thread::sleep_for(oneSave * (round + 1) / (kRounds + 1));
        }
        ::kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ::close(fds[0]);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the saver ended by itself, status " << status;
        ASSERT_EQ(committed, 2) << "the saver failed before it was killed";
        reported += committed;

        // Every attempt the child reported as saved is there.
        const QMap<int, SavedRows> rows = savedRowsByLearner(*m_db);
        for (int i = 0; i < committed; ++i)
            EXPECT_EQ(rows.value(first + i).phonemes, kPhonemesPerAttempt) << round << ' ' << i;
    }

    // However the kill fell, no attempt is there in part.
    const QMap<int, SavedRows> rows = savedRowsByLearner(*m_db);
    int whole = 0;
    for (auto it = rows.cbegin(); it != rows.cend(); ++it) {
        const bool isWhole = it->scores == 1 && it->phonemes == kPhonemesPerAttempt;
        EXPECT_TRUE(isWhole || (it->scores == 0 && it->phonemes == 0))
            << "learner " << it.key() << ": " << it->scores << " score rows, " << it->phonemes
            << " phoneme rows";
        whole += isWhole ? 1 : 0;
    }
    EXPECT_GE(whole, reported);
}

VARNOLT_BOTH_BACKENDS(AttemptSaveTest);

}  // namespace varnolt
