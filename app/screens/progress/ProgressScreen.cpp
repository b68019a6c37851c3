/*
 * Shows the progress report pages in a widget with a title, Print and Save as PDF buttons, a
 * four-tab bar and a read-only browser. showReports() loads the session's learner, has the report
 * build its figures and charts, and opens the Overall page. Each tab change opens the page whose
 * enum value is the tab index plus one. openPage() writes the page through the report, reads the
 * file back into m_html and shows it with the report folder as its base. The PDF and print actions
 * then use what is on screen.
 */
#include "screens/progress/ProgressScreen.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPushButton>
#include <QStandardPaths>
#include <QTabBar>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

#include "config/LanguageTexts.h"
#include "config/MessagePresenter.h"
#include "config/Session.h"
#include "data/UserRepository.h"

namespace varnolt {

ProgressScreen::ProgressScreen(ProgressReport& report, Session& session, UserRepository& users,
                               LanguageTexts& texts, MessagePresenter& messages, QWidget* parent)
    : QWidget(parent),
      m_report(report),
      m_session(session),
      m_users(users),
      m_texts(texts),
      m_messages(messages) {
    setObjectName(QStringLiteral("fmeProgress"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 8, 12, 8);

    auto* top = new QHBoxLayout;
    m_title = new QLabel(texts.text(QStringLiteral("PROGRESS_REPORTS"), QStringLiteral("Progress Reports")), this);
    m_title->setObjectName(QStringLiteral("lblTitle"));
    QFont titleFont = m_title->font();
    titleFont.setPointSize(titleFont.pointSize() + 6);
    titleFont.setBold(true);
    m_title->setFont(titleFont);
    top->addWidget(m_title);
    top->addStretch();
    auto* print = new QPushButton(texts.text(QStringLiteral("PRINT"), QStringLiteral("Print")), this);
    print->setObjectName(QStringLiteral("btnPrint"));
    auto* pdf = new QPushButton(texts.text(QStringLiteral("SAVE_AS_PDF"), QStringLiteral("Save as PDF")), this);
    pdf->setObjectName(QStringLiteral("btnSavePdf"));
    top->addWidget(print);
    top->addWidget(pdf);
    layout->addLayout(top);

    m_tabs = new QTabBar(this);
    m_tabs->setObjectName(QStringLiteral("tabReports"));
    m_tabs->addTab(texts.text(QStringLiteral("PROGRESS_OVERALL"), QStringLiteral("Overall")));
    m_tabs->addTab(texts.text(QStringLiteral("PROGRESS_THEMES"), QStringLiteral("Themes")));
    m_tabs->addTab(texts.text(QStringLiteral("PROGRESS_ASSESSMENTS"), QStringLiteral("Assessments")));
    m_tabs->addTab(texts.text(QStringLiteral("PROGRESS_PHONEMES"), QStringLiteral("Phonemes")));
    m_tabs->setExpanding(false);
    layout->addWidget(m_tabs);

    m_browser = new QTextBrowser(this);
    m_browser->setObjectName(QStringLiteral("browserReport"));
    // Links are not followed, so clicking one leaves the shown page in place.
    m_browser->setOpenLinks(false);
    layout->addWidget(m_browser, 1);

    // The tab order must match ReportPage's values 1..4: tab index 2 opens Assessments.
    connect(m_tabs, &QTabBar::currentChanged, this,
            [this](int index) { openPage(ReportPage(index + 1)); });
    connect(print, &QPushButton::clicked, this, [this] { printPage(); });
    connect(pdf, &QPushButton::clicked, this, [this] {
        // Suggests the page's file name with a .pdf suffix in the documents folder, for example
        // overall_report.pdf for the Overall page.
        const QString suggested =
            QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation))
                .filePath(QFileInfo(ProgressReport::pageFileName(m_page)).completeBaseName() +
                          QStringLiteral(".pdf"));
        // askPdfPath, when set, replaces the file dialog; an empty path means the choice was
        // cancelled, and nothing is saved.
        const QString path = askPdfPath ? askPdfPath(suggested)
                                        : QFileDialog::getSaveFileName(
                                              this, m_texts.text(QStringLiteral("SAVE_AS_PDF"),
                                                                 QStringLiteral("Save as PDF")),
                                              suggested, QStringLiteral("PDF (*.pdf)"));
        if (!path.isEmpty()) saveAsPdf(path);
    });
}

void ProgressScreen::showReports() {
    User learner = m_users.loadUser(m_session.currentUserId);
    // When the user cannot be loaded (an id below 0), the session's id is kept, so the figures are
    // still built for that learner.
    if (learner.id < 0) learner.id = m_session.currentUserId;
    m_report.build(learner, m_session.currentAccentId, m_session.currentMale);
    // Signals are blocked so that moving to the first tab does not also open the page through
    // currentChanged; the page is opened explicitly below.
    const QSignalBlocker block(m_tabs);
    m_tabs->setCurrentIndex(0);
    openPage(ReportPage::Overall);
}

bool ProgressScreen::openPage(ReportPage page) {
    m_page = page;
    {
        // Signals are blocked so that updating the tab from code does not call openPage again
        // through currentChanged.
        const QSignalBlocker block(m_tabs);
        m_tabs->setCurrentIndex(int(page) - 1);
    }
    QString error;
    const QString file = m_report.writePage(page, &error);
    // On failure the shown page, the file path and the HTML are cleared, so saveAsPdf then reports
    // that there is no report.
    if (file.isEmpty()) {
        m_messages.showWarning(error);
        m_browser->clear();
        m_reportFile.clear();
        m_html.clear();
        return false;
    }
    m_reportFile = file;
    QFile read(file);
    // A file that cannot be read back leaves m_html empty, which also blocks the PDF export.
    m_html = read.open(QIODevice::ReadOnly) ? QString::fromUtf8(read.readAll()) : QString();
    // The base URL on the report folder lets relative links in the page resolve beside the report
    // files.
    m_browser->document()->setBaseUrl(QUrl::fromLocalFile(m_report.reportFolder() + QLatin1Char('/')));
    m_browser->setHtml(m_html);
    return true;
}

bool ProgressScreen::saveAsPdf(const QString& pdfPath) {
    QString error;
    // An empty m_html leaves no error text, so the no-report message is shown instead.
    if (m_html.isEmpty() || !ProgressReport::exportPdf(m_html, m_report.reportFolder(), pdfPath, &error)) {
        m_messages.showWarning(error.isEmpty()
                                   ? m_texts.text(QStringLiteral("PROGRESS_NO_REPORT"),
                                                  QStringLiteral("There is no report to save."))
                                   : error);
        return false;
    }
    return true;
}

void ProgressScreen::printPage() {
    QPrinter printer(QPrinter::HighResolution);
    QPrintPreviewDialog preview(&printer, this);
    // Prints the browser's own document, so the printout matches the page on screen.
    connect(&preview, &QPrintPreviewDialog::paintRequested, this,
            [this](QPrinter* target) { m_browser->document()->print(target); });
    preview.exec();
}

}  // namespace varnolt
