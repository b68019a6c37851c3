// ProgressScreen: the learner's progress reports ("Progress Reports"): four tabs (overall,
// themes, assessments, phonemes), the chosen report shown in the screen, and buttons to print it
// and to save it as a PDF. Showing the screen builds the figures afresh for the logged-on learner
// and opens the first report.
#pragma once

#include <QWidget>

#include <functional>
#include <memory>

#include "screens/progress/ProgressReport.h"

class QTabBar;
class QTextBrowser;
class QPushButton;
class QLabel;

namespace varnolt {

struct Session;
class UserRepository;
class MessagePresenter;

class ProgressScreen : public QWidget {
    Q_OBJECT
  public:
    ProgressScreen(ProgressReport& report, Session& session, UserRepository& users,
                   LanguageTexts& texts, MessagePresenter& messages, QWidget* parent = nullptr);

    // Builds the figures for the logged-on learner and opens tab 1.
    void showReports();
    // Opens a report page (writes it first); false when it could not be made.
    bool openPage(ReportPage page);
    ReportPage currentPage() const { return m_page; }
    // The path of the page shown (empty before the first).
    QString currentReportFile() const { return m_reportFile; }
    // Writes the shown page to pdfPath; false (and a warning) when it fails.
    bool saveAsPdf(const QString& pdfPath);

    // Asks where to save the PDF (tests replace it); empty: cancelled.
    std::function<QString(const QString& suggested)> askPdfPath;

  private:
    void printPage();

    ProgressReport& m_report;
    Session& m_session;
    UserRepository& m_users;
    LanguageTexts& m_texts;
    MessagePresenter& m_messages;
    QTabBar* m_tabs = nullptr;
    QTextBrowser* m_browser = nullptr;
    QLabel* m_title = nullptr;
    ReportPage m_page = ReportPage::Overall;
    QString m_reportFile;
    QString m_html;
};

}  // namespace varnolt
