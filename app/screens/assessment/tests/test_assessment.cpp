// Assessments: the run's averages and suggested level (a table of cases), and the screen on a
// fresh SQLite database driven offscreen: Next without a choice warns, the items are taken one
// after another with the step label counting, leaving half-way keeps what was said, and the
// results page lists every item with the five averages while every score is saved at its
// position (and in the attempt history).
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableWidget>

#include "PracticeTestSupport.h"
#include "data/AssessmentRepository.h"
#include "data/ContentRepository.h"
#include "data/ProgressRepository.h"
#include "data/ProgressTracker.h"
#include "data/ReportQueries.h"
#include "screens/assessment/AssessmentScreen.h"

namespace varnolt {

namespace {

// Writes a PNG only when a folder comes from the environment variable or the build's default; an
// empty folder means no file and no check. processEvents lets pending paints finish before the
// grab.
void screenshot(QWidget* widget, const QString& name) {
    const QString dir = qEnvironmentVariable("VARNOLT_SCREENSHOT_DIR", VARNOLT_SCREENSHOT_DIR);
    if (dir.isEmpty()) return;
    QDir().mkpath(dir);
    QApplication::processEvents();
    EXPECT_TRUE(widget->grab().save(QDir(dir).filePath(name + QStringLiteral(".png"))));
}

// What the progress server would be sent: (name, position, overall) of each handed-on score.
class RecordingAssessmentUploader : public AssessmentScoreUploader {
  public:
    // Keeps one formatted line per score in call order, so the test can compare the whole list,
    // duplicates included.
    void uploadAssessmentScore(const QString& name, int position, const Scores& scores) override {
        sent.append(QStringLiteral("%1 #%2: %3").arg(name).arg(position).arg(scores.overall));
    }
    QStringList sent;
};

}  // namespace

// Adds an assessment with three items to the practice database fixture, plus the repositories and
// tracker the screen needs.
class AssessmentTest : public practicetest::PracticeDatabase {
  protected:
    // Builds one level-1 theme with three items, and one level-1 male assessment for the fixture's
    // accent. The items are linked at positions 0, 1 and 2 in list order.
    void SetUp() override {
        PracticeDatabase::SetUp();
        // Stops after a fatal failure in the base SetUp, so no inserts run on a database that was
        // never set up.
        if (HasFatalFailure()) return;
        const int theme = addTheme(QStringLiteral("Greetings"), 1);
        const QStringList names = {"good morning", "how are you", "see you later"};
        for (const QString& name : names) m_items << addItem(theme, name, 1);
        m_assessmentId = int(m_db.insertReturningId(
            "INSERT INTO ASSESSMENTS (ASS_NAME, ASS_LEVEL, ASS_ACC_ID, ASS_MALE) VALUES "
            "('Level 1 check', 1, ?, 1)",
            {m_accent}, "ASS_ID"));
        for (int i = 0; i < m_items.size(); ++i)
            ASSERT_TRUE(m_db.command(
                "INSERT INTO ASSESSMENT_ITEMS (ASI_ASS_ID, ASI_INDEX, ASI_THI_ID) VALUES (?, ?, ?)",
                {m_assessmentId, i, m_items[i]}));
    }

    // (position, overall) of the learner's saved assessment scores, by position.
    QList<QPair<int, int>> savedScores() {
        // Ordering by position lets callers compare the result with a literal list.
        const SqlRows rows = m_db.query(
            "SELECT UAP_ASI_INDEX, UAP_OVERALL FROM USER_ASSESSMENT_PROGRESS WHERE UAP_USR_ID = ? "
            "AND UAP_ASS_ID = ? ORDER BY UAP_ASI_INDEX",
            {m_session.currentUserId, m_assessmentId});
        QList<QPair<int, int>> out;
        for (int i = 0; i < rows.count(); ++i) out << qMakePair(rows.integer(i, 0), rows.integer(i, 1));
        return out;
    }

    // Members are initialised in declaration order, so the repositories are declared before the
    // ProgressRepository and ProgressTracker that take them.
    AssessmentRepository m_assessmentRepo{m_db};
    ContentRepository m_content{m_db};
    ProgressRepository m_progress{m_db, m_assessmentRepo};
    ReportQueries m_reports{m_db};
    ProgressTracker m_tracker{m_reports, programLook().texts, {}};
    // The base uploader instance, passed where the test does not look at uploads.
    AssessmentScoreUploader m_noAssessmentUpload;
    QList<int> m_items;
    int m_assessmentId = -1;
};

// Each case traced: {59, 60} averages 59.5 and drops to 59, staying at level 1. {80, 81} gives 80,
// still level 1. {81, 82} gives 81 and suggests level 2. Level 2 with 100 suggests 3. Level 3 with
// 97 stays at 3. No scores give 0 and keep the level.
TEST_F(AssessmentTest, RunAveragesDropFractionsAndSuggestTheNextLevelAbove80) {
    const struct {
        int level;
        QList<int> overall;
        int average, suggested;
    } cases[] = {
        {1, {59, 60}, 59, 1},  {1, {80, 81}, 80, 1}, {1, {81, 82}, 81, 2},
        {2, {100}, 100, 3},    {3, {95, 99}, 97, 3}, {1, {}, 0, 1},
    };
    for (const auto& c : cases) {
        AssessmentRun run(m_progress, m_noAssessmentUpload);
        Assessment a;
        a.id = m_assessmentId;
        a.name = "Level check";
        a.level = c.level;
        // The item list always has at least one entry, so start succeeds even for the case with no
        // scores. Every entry repeats the first item.
        a.items = QList<int>(std::max<qsizetype>(1, c.overall.size()), m_items[0]);
        ASSERT_TRUE(run.start(a, m_session.currentUserId));
        // All five scores are equal, so both the overall and the loudness averages must equal the
        // case's average.
        for (int score : c.overall) run.recordResult({score, score, score, score, score}, {});
        EXPECT_EQ(run.averages().overall, c.average) << c.level;
        EXPECT_EQ(run.averages().loudness, c.average) << c.level;
        EXPECT_EQ(run.suggestedLevel(), c.suggested) << c.level << " " << c.average;
    }
    // An Assessment with no items is refused, and the run stays in Choosing.
    AssessmentRun empty(m_progress, m_noAssessmentUpload);
    EXPECT_FALSE(empty.start(Assessment{}, 1));
    EXPECT_EQ(empty.state(), AssessmentRun::State::Choosing);
}

TEST_F(AssessmentTest, TakingAnAssessmentSavesEveryItemAtItsPosition) {
    RecordingAssessmentUploader uploader;
    const AssessmentServices parts{m_assessmentRepo, m_content, m_progress, m_tracker, uploader};
    AssessmentScreen screen(services(), parts);
    screen.resize(1000, 700);
    screen.show();
    // -1 opens the list with nothing selected; Next is enabled and Cancel is not.
    screen.openAssessments(-1);
    auto* next = screen.findChild<QPushButton*>("imgNext");
    auto* cancel = screen.findChild<QPushButton*>("imgCancel");
    auto* pages = screen.findChild<QStackedWidget*>("pnlAll");
    ASSERT_TRUE(next && cancel && pages);
    EXPECT_TRUE(next->isEnabled());
    EXPECT_FALSE(cancel->isEnabled());

    // Next without a choice: the warning, and the list stays.
    m_messages.clear();
    next->click();
    ASSERT_EQ(m_messages.size(), 1);
    EXPECT_EQ(m_messages[0],
              programLook().texts.text("MUST_SELECT", "Please select an item first."));
    EXPECT_EQ(screen.run().state(), AssessmentRun::State::Choosing);

    // Builds the expected step label, two spaces then "Test n of m" with the default texts, e.g. "
    // Test 1 of 3".
    const auto step = [](int n, int of) {
        return QStringLiteral("  %1 %2 %3 %4")
            .arg(programLook().texts.text("TEST", "Test"))
            .arg(n)
            .arg(programLook().texts.text("OF", "of"))
            .arg(of);
    };
    auto* label = screen.findChild<QLabel*>("lblProgress");
    ASSERT_TRUE(screen.selectAssessment(m_assessmentId));
    next->click();
    ASSERT_EQ(screen.run().state(), AssessmentRun::State::Taking);
    EXPECT_EQ(label->text(), step(1, 3));
    EXPECT_EQ(pages->currentIndex(), 1);
    EXPECT_FALSE(next->isEnabled());
    // Recording the first item moves the label to the second step.
    screen.recordItemResult({59, 50, 51, 52, 53}, {PhonemeScore{2, 1, 44}});
    EXPECT_EQ(label->text(), step(2, 3));
    screenshot(&screen, "assessment_in_progress");

    // Leaving half-way keeps the first item's score.
    cancel->click();
    // Cancel goes back to the list with only position 0 saved, and the assessment stays selected,
    // so the Next below starts it again from the first item.
    EXPECT_EQ(screen.run().state(), AssessmentRun::State::Choosing);
    EXPECT_EQ(savedScores(), (QList<QPair<int, int>>{{0, 59}}));
    EXPECT_EQ(screen.selectedAssessmentId(), m_assessmentId);

    next->click();
    screen.recordItemResult({59, 50, 50, 50, 50});
    screen.recordItemResult({60, 61, 62, 63, 64});
    screen.recordItemResult({90, 91, 92, 93, 94});
    ASSERT_EQ(screen.run().state(), AssessmentRun::State::Results);
    EXPECT_EQ(pages->currentIndex(), 2);
    EXPECT_TRUE(cancel->isEnabled());
    // After the second run there is still one saved row per position, while the uploads and the
    // attempt history below count the cancelled run's first item as well.
    EXPECT_EQ(savedScores(), (QList<QPair<int, int>>{{0, 59}, {1, 60}, {2, 90}}));
    // Each saved score went on to the server with its 0-based position, the first run's too.
    EXPECT_EQ(uploader.sent, (QStringList{"Level 1 check #0: 59", "Level 1 check #0: 59",
                                          "Level 1 check #1: 60", "Level 1 check #2: 90"}));
    // Four attempts of kind 3 for this assessment: one from the cancelled run plus the three from
    // the complete run.
    EXPECT_EQ(m_db.query("SELECT COUNT(*) FROM ATTEMPT_HISTORY WHERE ATH_KIND = 3 AND "
                         "ATH_ASS_ID = ?",
                         {m_assessmentId})
                  .firstInt(),
              4);

    auto* rows = screen.findChild<QTableWidget*>("fmeVlvwItems");
    ASSERT_EQ(rows->rowCount(), 3);
    // Column 0 holds the 1-based position, column 2 the overall score and column 6 the fifth
    // score, loudness.
    EXPECT_EQ(rows->item(1, 0)->text(), "2");
    EXPECT_EQ(rows->item(1, 1)->text(), "how are you");
    EXPECT_EQ(rows->item(2, 2)->text(), "90");
    EXPECT_EQ(rows->item(2, 6)->text(), "94");
    // Averages: (59 + 60 + 90) / 3 = 69.67 shows 69; pron (50 + 61 + 91) / 3 = 67.33.
    EXPECT_EQ(screen.run().averages().overall, 69);
    EXPECT_EQ(screen.run().averages().pron, 67);
    auto* averages = screen.findChild<QTableWidget*>("fmeItemListOverall");
    ASSERT_EQ(averages->rowCount(), 5);
    auto* overallBar = qobject_cast<QProgressBar*>(averages->cellWidget(0, 1));
    ASSERT_NE(overallBar, nullptr);
    EXPECT_EQ(overallBar->value(), 69);
    // With an overall average of 69, the result text names Beginner.
    EXPECT_TRUE(screen.findChild<QLabel*>("redt")->text().contains("Beginner"));
    screenshot(&screen, "assessment_results");

    // The list then shows the assessment done and its score.
    cancel->click();
    // The rebuilt tracker rounds the overall average, so 69.67 gives 70. The second value, 100, is
    // what is expected once every item has a saved score.
    m_tracker.buildAssessmentProgress(m_session.currentUserId, m_accent, 1);
    EXPECT_EQ(m_tracker.assessmentProgress(m_assessmentId), qMakePair(70, 100));  // 69.67 rounds
}

}  // namespace varnolt
