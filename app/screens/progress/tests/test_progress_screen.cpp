// The progress screen on a fresh SQLite database with a learner's scores and attempt history:
// the four report pages carry his figures, names from the database are escaped (a learner or
// theme name cannot break or inject into the page), the week-by-week charts are drawn, and the
// PDF of a page is a valid PDF (pdfinfo) that replaces an old one only when complete.
// Screenshots of the four pages and the PDF's first page go to the build's screenshots folder.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QRegularExpression>
#include <QProcess>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTextBrowser>

#include "config/LanguageTexts.h"
#include "config/Session.h"
#include "config/tests/RecordingPresenter.h"
#include "data/AssessmentRepository.h"
#include "data/AttemptHistory.h"
#include "data/ContentRepository.h"
#include "data/Database.h"
#include "data/ProgressRepository.h"
#include "data/ReportQueries.h"
#include "data/ThemeCatalogue.h"
#include "data/UserRepository.h"
#include "screens/progress/ProgressReport.h"
#include "screens/progress/ProgressScreen.h"

namespace varnolt {

namespace {

// pdfinfo's report of a file, or empty when it does not take the file as a PDF.
QString pdfInfo(const QString& path) {
    QProcess p;
    p.start(QStringLiteral("pdfinfo"), {path});
    if (!p.waitForFinished(20000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return {};
    return QString::fromUtf8(p.readAllStandardOutput());
}

}  // namespace

class ProgressScreenTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(m_db.connectTo(ProgressLocation::Home, m_folder.filePath("p.db"), true))
            << m_db.connectError().toStdString();
        m_us = m_db.query("SELECT ACC_ID FROM ACCENTS WHERE ACC_NAME = 'US'").firstInt();
        User learner;
        learner.name = m_learnerName;
        learner.logon = QStringLiteral("ann");
        learner.male = 1;
        learner.accentId = m_us;
        ASSERT_TRUE(m_users.saveUserLocal(0, learner));
        m_session.currentUserId = learner.id;
        m_session.currentAccentId = m_us;
        m_session.currentMale = true;

        const int theme = int(m_db.insertReturningId(
            "INSERT INTO THEMES (THM_ACC_ID, THM_NAME, THM_LEVEL) VALUES (?, ?, 1)",
            {m_us, m_themeName}, "THM_ID"));
        QList<int> items;
        for (int i = 0; i < 4; ++i)
            items << int(m_db.insertReturningId(
                "INSERT INTO THEME_ITEMS (THI_THM_ID, THI_NAME, THI_TIT_TYPE, THI_MALE) VALUES "
                "(?, ?, 1, 1)",
                {theme, QStringLiteral("sentence %1").arg(i)}, "THI_ID"));
        const int test = int(m_db.insertReturningId(
            "INSERT INTO ASSESSMENTS (ASS_NAME, ASS_LEVEL, ASS_ACC_ID, ASS_MALE) VALUES "
            "('Level 1 <check>', 1, ?, 1)",
            {m_us}, "ASS_ID"));
        for (int i = 0; i < 2; ++i)
            ASSERT_TRUE(m_db.command(
                "INSERT INTO ASSESSMENT_ITEMS (ASI_ASS_ID, ASI_INDEX, ASI_THI_ID) VALUES (?, ?, ?)",
                {test, i, items[i]}));
        // Three weeks of attempts on two sentences, the learner getting better; the vowel of
        // "ship" (2) stays weak, s (-7) is good.
        const int scores[] = {40, 55, 70};
        for (int week = 0; week < 3; ++week) {
            Attempt a;
            a.userId = learner.id;
            a.time = QDateTime(QDate(2026, 11, 2).addDays(7 * week), QTime(9, 0));
            a.scores = {scores[week], scores[week] + 5, scores[week] - 5, scores[week] + 10,
                        scores[week] - 10};
            a.themeItem = Attempt::ThemeItemTarget{theme, items[week % 2], 1, m_themeName, "s"};
            a.phonemes = {PhonemeScore{2, 1, 30 + week * 5}, PhonemeScore{-7, 0, 80 + week}};
            ASSERT_TRUE(m_progress.saveAttempt(a));
        }
        Attempt said;
        said.userId = learner.id;
        said.scores = {66, 60, 70, 65, 75};
        said.assessmentItem = Attempt::AssessmentItemTarget{test, 0, "Level 1 <check>"};
        ASSERT_TRUE(m_progress.saveAttempt(said));
        ASSERT_TRUE(m_catalogue.rebuildCatalogue(m_content));
    }

    QTemporaryDir m_folder;
    Database m_db{QStringLiteral("progress")};
    ContentRepository m_content{m_db};
    UserRepository m_users{m_db, m_content};
    AssessmentRepository m_assessments{m_db};
    ProgressRepository m_progress{m_db, m_assessments};
    ReportQueries m_reports{m_db};
    AttemptHistory m_history{m_db};
    ThemeCatalogue m_catalogue;
    LanguageTexts m_texts;
    Session m_session;
    QStringList m_messages;
    RecordingPresenter m_presenter{
        [this](MessageKind, const QString&, const QString& text) { m_messages << text; }};
    ProgressTracker m_tracker{m_reports, m_texts, [](int) {
                                  const QString pictures =
                                      QStringLiteral(VARNOLT_SHARE_DIR "/Data/PhonemeImages/");
                                  return QList<PhonemeFacts>{
                                      {2, "\u026A", pictures + "ih.png", "Vowel"},
                                      {-7, "s", pictures + "s.png", "Consonant"}};
                              }};
    ProgressReport m_report{m_tracker, m_history, m_catalogue, m_texts,
                            m_folder.filePath("Reports")};
    int m_us = -1;
    const QString m_learnerName = QStringLiteral("Ann <script>alert(1)</script> & \"Bo\" **DATE");
    const QString m_themeName = QStringLiteral("Food & <b>Drink</b>");
};

TEST_F(ProgressScreenTest, FourPagesShowTheLearnersFiguresWithNamesEscaped) {
    ProgressScreen screen(m_report, m_session, m_users, m_texts, m_presenter);
    screen.resize(1000, 760);
    screen.show();
    screen.showReports();
    ASSERT_EQ(screen.currentPage(), ReportPage::Overall);

    // Per page: what it must hold. 2 of 4 sentences tried (50 %), level average (55 + 70) / 2;
    // the assessment 1 of 2 items; the weak vowel before s.
    const struct {
        ReportPage page;
        const char* name;
        QStringList holds;
    } pages[] = {
        {ReportPage::Overall, "overall",
         {"Ann &lt;script&gt;alert(1)&lt;/script&gt; &amp; &quot;Bo&quot; **DATE", "progress_weeks.png",
          "Beginner"}},
        {ReportPage::Themes, "themes", {"Food &amp; &lt;b&gt;Drink&lt;/b&gt;", "50%", "63%"}},
        {ReportPage::Assessments, "assessments", {"Level 1 &lt;check&gt;", "50%", "66%"}},
        // The weakest sounds come with their pictures.
        {ReportPage::Phonemes, "phonemes", {"progress_sounds.png", "/\u026A/", "/s/", "ih.png\""}},
    };
    for (const auto& p : pages) {
        ASSERT_TRUE(screen.openPage(p.page)) << p.name << ": " << m_messages.join("; ").toStdString();
        QFile file(screen.currentReportFile());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << p.name;
        const QString html = QString::fromUtf8(file.readAll());
        for (const QString& expected : p.holds)
            EXPECT_TRUE(html.contains(expected)) << p.name << " lacks " << expected.toStdString();
        EXPECT_FALSE(html.contains("<script>")) << p.name;
        EXPECT_FALSE(html.contains("<b>Drink")) << p.name;
        EXPECT_FALSE(html.contains("**PHNM")) << p.name << ": a placeholder left unfilled";
        const QString shots = qEnvironmentVariable("VARNOLT_SCREENSHOT_DIR", VARNOLT_SCREENSHOT_DIR);
        if (!shots.isEmpty()) {
            QDir().mkpath(shots);
            QApplication::processEvents();
            EXPECT_TRUE(screen.grab().save(QDir(shots).filePath(
                QStringLiteral("progress_%1.png").arg(QString::fromLatin1(p.name)))));
        }
    }
    // The overall page's name line is the only place the learner's name is, and the "**DATE" in
    // it stayed text: the fill never looks into a value.
    EXPECT_TRUE(QFileInfo::exists(m_folder.filePath("Reports/progress_weeks.png")));
    EXPECT_TRUE(m_messages.isEmpty()) << m_messages.join("; ").toStdString();
}

TEST_F(ProgressScreenTest, SaveAsPdfWritesAValidPdfAndReplacesTheOldOneWhole) {
    ProgressScreen screen(m_report, m_session, m_users, m_texts, m_presenter);
    screen.showReports();
    ASSERT_TRUE(screen.openPage(ReportPage::Themes));
    const QString pdf = m_folder.filePath("themes.pdf");
    {
        QFile old(pdf);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("an old, broken report");
    }
    screen.askPdfPath = [&pdf](const QString&) { return pdf; };
    screen.findChild<QPushButton*>("btnSavePdf")->click();
    const QString info = pdfInfo(pdf);
    ASSERT_FALSE(info.isEmpty()) << "pdfinfo does not take the file as a PDF";
    EXPECT_TRUE(info.contains(QRegularExpression("Pages:\\s+[1-9]"))) << info.toStdString();
    EXPECT_FALSE(QFileInfo::exists(pdf + ".part"));

    // The first page rendered for a look, beside the screenshots.
    const QString shots = qEnvironmentVariable("VARNOLT_SCREENSHOT_DIR", VARNOLT_SCREENSHOT_DIR);
    if (!shots.isEmpty()) {
        QDir().mkpath(shots);
        QProcess render;
        render.start("pdftoppm", {"-png", "-r", "60", "-f", "1", "-l", "1", "-singlefile", pdf,
                                  QDir(shots).filePath("progress_themes_pdf")});
        EXPECT_TRUE(render.waitForFinished(30000));
        EXPECT_EQ(render.exitCode(), 0);
    }

    // A PDF that cannot be written leaves the old one as it was, and says so.
    const QByteArray before = [&] {
        QFile f(pdf);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    EXPECT_FALSE(screen.saveAsPdf(m_folder.filePath("no/such/folder/themes.pdf")));
    EXPECT_EQ(m_messages.size(), 1);
    QFile again(pdf);
    ASSERT_TRUE(again.open(QIODevice::ReadOnly));
    EXPECT_EQ(again.readAll(), before);
}

TEST_F(ProgressScreenTest, AMissingTemplateIsReportedAndShowsNothing) {
    m_report.templateFolder = m_folder.filePath("templates");
    QDir().mkpath(m_report.templateFolder);
    {
        // A folder template replaces the built-in one.
        QFile own(QDir(m_report.templateFolder).filePath("theme_template.html"));
        ASSERT_TRUE(own.open(QIODevice::WriteOnly));
        own.write("<p>**NAME: **PERCENTAGE_COMPLETED</p>");
    }
    ProgressScreen screen(m_report, m_session, m_users, m_texts, m_presenter);
    screen.showReports();
    ASSERT_TRUE(screen.openPage(ReportPage::Themes));
    QFile file(screen.currentReportFile());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(file.readAll()).endsWith("16%</p>"));  // (50 + 0 + 0) / 3, cut

    QFile unreadable(QDir(m_report.templateFolder).filePath("phoneme_template.html"));
    ASSERT_TRUE(QDir().mkpath(unreadable.fileName()));  // a folder where the file should be
    EXPECT_FALSE(screen.openPage(ReportPage::Phonemes));
    EXPECT_EQ(m_messages.size(), 1);
    EXPECT_TRUE(screen.currentReportFile().isEmpty());
}

}  // namespace varnolt
