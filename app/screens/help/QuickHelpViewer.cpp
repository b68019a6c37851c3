/*
 * Builds the modal quick-help window and loads help pages into it. The constructor stacks a text
 * browser over a row holding the automatic-help check box and the OK button, and the box writes
 * its setting the moment it changes. setPage loads a page only when the file exists, and showPage
 * combines the steps: it builds a viewer, loads the page and runs it modally only if the load
 * worked.
 */
#include "screens/help/QuickHelpViewer.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTextBrowser>
#include <QTextDocument>
#include <QUrl>
#include <QVBoxLayout>

#include "config/AppConfig.h"
#include "config/LanguageTexts.h"

namespace varnolt {

QuickHelpViewer::QuickHelpViewer(AppConfig& config, const LanguageTexts& texts, QWidget* parent)
    : QDialog(parent), m_config(config) {
    setObjectName(QStringLiteral("frmHelpViewer"));
    setWindowTitle(texts.text(QStringLiteral("QUICK_HELP_CAPTION"),
                              QStringLiteral("Varnolt Quick Help")));
    m_browser = new QTextBrowser(this);
    m_browser->setObjectName(QStringLiteral("wbHelp"));
    m_browser->setAccessibleName(texts.text(QStringLiteral("QUICK_HELP_PAGE"),
                                            QStringLiteral("Help page")));
    // External links are passed to the system, while relative links stay inside the browser
    // because setOpenLinks is on.
    m_browser->setOpenExternalLinks(true);
    m_browser->setOpenLinks(true);
    m_autoHelp = new QCheckBox(texts.text(QStringLiteral("QUICK_HELP_AUTO"),
                                          QStringLiteral("&Show these hints when I change screen.")),
                               this);
    m_autoHelp->setObjectName(QStringLiteral("cboxShow"));
    m_autoHelp->setChecked(config.autoHelp);
    // Each toggle stores the flag and writes the whole configuration at once, so the choice holds
    // however the window is closed afterwards.
    connect(m_autoHelp, &QCheckBox::toggled, this, [this](bool on) {
        m_config.autoHelp = on;
        m_config.writeConfiguration();
    });
    auto* ok = new QPushButton(texts.text(QStringLiteral("BTN_OK"), QStringLiteral("OK")), this);
    ok->setObjectName(QStringLiteral("btnOk"));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(m_autoHelp);
    bottom->addStretch(1);
    bottom->addWidget(ok);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_browser, 1);
    layout->addLayout(bottom);
    resize(560, 460);
}

bool QuickHelpViewer::setPage(const QString& fileName) {
    // Both an empty name and a path that is not a regular file (missing, or a folder) clear the
    // view, so an earlier page is not left on show.
    if (fileName.isEmpty() || !QFileInfo(fileName).isFile()) {
        m_browser->clear();
        return false;
    }
    // Loading through a file URL lets relative links and images in the page resolve against the
    // page's own folder.
    m_browser->setSource(QUrl::fromLocalFile(fileName));
    return true;
}

QString QuickHelpViewer::pageTitle() const {
    return m_browser->documentTitle();
}

bool QuickHelpViewer::showPage(const QString& fileName, AppConfig& config,
                               const LanguageTexts& texts, QWidget* parent) {
    QuickHelpViewer viewer(config, texts, parent);
    // The return comes before exec, so a missing page shows nothing; exec blocks until OK or
    // close, and the viewer is destroyed on return.
    if (!viewer.setPage(fileName)) return false;
    viewer.exec();
    return true;
}

}  // namespace varnolt
