/*
 * Shows a three-page dialog built on a stacked widget: source, download and finish. pressNext on
 * the source page moves to the download page and starts the PackInstall. Its progress signals
 * drive the three bars; its finished signal either moves to the finish page or shows the error so
 * the learner can go back. updateButtons runs after every page or state change and derives each
 * button's visibility, enabling and skin images from the page, m_done and whether the install
 * runs. m_added records success and makes the finish button accept the dialog.
 */
#include "screens/packdownload/PackDownloadWizard.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QRadioButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "screens/packdownload/PackInstall.h"
#include "widgets/PictureButton.h"

namespace varnolt {

namespace {

// Each bar starts at range 0..1 and value 0, an empty bar rather than a busy one; setBuddy ties
// the label to its bar, and the stretch after each pair spreads them over the page.
QProgressBar* addBar(QVBoxLayout* layout, QWidget* parent, const QString& name,
                     const QString& text, const QFont& font) {
    auto* label = new QLabel(text, parent);
    label->setFont(font);
    auto* bar = new QProgressBar(parent);
    bar->setObjectName(name);
    bar->setAccessibleName(text);
    bar->setRange(0, 1);
    bar->setValue(0);
    label->setBuddy(bar);
    layout->addWidget(label);
    layout->addWidget(bar);
    layout->addStretch(1);
    return bar;
}

// A bar's range and value from counts that may not fit an int.
void setBar(QProgressBar* bar, qint64 done, qint64 total) {
    // Zero or -1 (size unknown) gives the busy bar.
    if (total <= 0) {
        bar->setRange(0, 0);  // size unknown: a busy bar
        return;
    }
    // The scale keeps the range within an int: a total of 5,000,000,000 gives scale 0.0002, range
    // 1,000,000, and done 2,500,000,000 gives value 500,000. Totals up to 1,000,000 are used
    // unchanged, and qMin keeps the value within the range.
    const double scale = total > 1000000 ? 1000000.0 / double(total) : 1.0;
    bar->setRange(0, int(double(total) * scale));
    bar->setValue(int(double(qMin(done, total)) * scale));
}

}  // namespace

PackDownloadWizard::PackDownloadWizard(WidgetStyle style, PackInstall& install,
                                       QString defaultAddress, std::function<QString()> pickFile,
                                       QWidget* parent)
    : QDialog(parent), m_style(style), m_install(install), m_pickFile(std::move(pickFile)) {
    setObjectName(QStringLiteral("frmPackDownload"));
    setWindowTitle(m_style.text("DW_TITLE", "Download Language Packs Wizard"));
    setMinimumSize(560, 380);

    m_instruction = new QLabel(this);
    m_instruction->setObjectName(QStringLiteral("lblIns"));
    m_instruction->setFont(m_style.titleFont());
    m_instruction->setWordWrap(true);

    m_pages = new QStackedWidget(this);
    m_pages->setObjectName(QStringLiteral("pnlPages"));
    m_pages->setAutoFillBackground(true);
    QPalette palette = m_pages->palette();
    palette.setColor(QPalette::Window, m_style.colour(SkinColour::Control));
    m_pages->setPalette(palette);

    auto* source = new QWidget(m_pages);
    auto* sourceLayout = new QVBoxLayout(source);
    m_fromWeb = new QRadioButton(m_style.text("DW_FROM_WEB", "From a web address"), source);
    m_fromWeb->setObjectName(QStringLiteral("rbWeb"));
    m_fromWeb->setChecked(true);
    m_address = new QLineEdit(defaultAddress, source);
    m_address->setObjectName(QStringLiteral("edtAddress"));
    m_address->setAccessibleName(m_fromWeb->text());
    m_fromDisk = new QRadioButton(m_style.text("DW_FROM_DISK", "From a file on this computer"), source);
    m_fromDisk->setObjectName(QStringLiteral("rbDisk"));
    // The radio buttons share a parent and exclude each other, so choosing the disk option
    // unchecks m_fromWeb and disables the address field.
    connect(m_fromWeb, &QRadioButton::toggled, m_address, &QLineEdit::setEnabled);
    sourceLayout->addWidget(m_fromWeb);
    sourceLayout->addWidget(m_address);
    sourceLayout->addWidget(m_fromDisk);
    sourceLayout->addStretch(1);
    m_pages->addWidget(source);

    auto* download = new QWidget(m_pages);
    download->setObjectName(QStringLiteral("fmeDownloadPackFile"));
    auto* downloadLayout = new QVBoxLayout(download);
    m_downloadBar = addBar(downloadLayout, download, QStringLiteral("pbDownload"),
                        m_style.text("DW_DOWNLOAD_PROGRESS", "Download Progress"),
                        m_style.itemFont());
    m_unpackBar = addBar(downloadLayout, download, QStringLiteral("pbUnpack"),
                      m_style.text("DW_UNPACK_PROGRESS", "Unpacking Progress"), m_style.itemFont());
    m_databaseBar = addBar(downloadLayout, download, QStringLiteral("pbDatabase"),
                        m_style.text("DW_DATABASE_PROGRESS", "Database Progress"),
                        m_style.itemFont());
    m_error = new QLabel(download);
    m_error->setObjectName(QStringLiteral("lblError"));
    m_error->setWordWrap(true);
    m_error->setStyleSheet(QStringLiteral("color: #b00020"));
    // Room for the message and the reason below it, however the bars share the page.
    m_error->setMinimumHeight(m_error->fontMetrics().lineSpacing() * 3);
    m_error->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    downloadLayout->addWidget(m_error);
    m_pages->addWidget(download);

    auto* finish = new QWidget(m_pages);
    finish->setObjectName(QStringLiteral("fmeFinishPackFile"));
    auto* finishLayout = new QVBoxLayout(finish);
    m_finishedText = new QLabel(
        m_style.text("DW_FINISHED",
                     "Pack file added successfully. You will be automatically Logged Off now. "
                     "When you Log In yuo will see the new data that you have loaded."),
        finish);
    m_finishedText->setObjectName(QStringLiteral("lblFinished"));
    m_finishedText->setWordWrap(true);
    m_finishedText->setFont(m_style.itemFont());
    finishLayout->addWidget(m_finishedText);
    finishLayout->addStretch(1);
    m_pages->addWidget(finish);

    // Each button gets an object name, an accessible name and a tooltip; the Next and Cancel skins
    // are set later by updateButtons.
    auto makeButton = [this](const char* name, const QString& text) {
        auto* button = new PictureButton(this);
        button->setObjectName(QString::fromLatin1(name));
        button->setAccessibleName(text);
        button->setToolTip(text);
        return button;
    };
    m_previous = makeButton("imgPrevious", m_style.text("UM_PREVIOUS", "Previous"));
    m_previous->setSkinImages(m_style.skin, "BTN_PREVIOUS", "BTN_PREVIOUS_HOVER");
    m_previous->onClick = [this](PictureButton*) { pressPrevious(); };
    m_next = makeButton("imgNext", m_style.text("UM_NEXT", "Next"));
    m_next->onClick = [this](PictureButton*) { pressNext(); };
    m_cancel = makeButton("imgCancel", m_style.text("UM_CANCEL", "Cancel"));
    m_cancel->onClick = [this](PictureButton*) { pressCancel(); };

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_previous);
    buttons->addStretch(1);
    buttons->addWidget(m_next);
    buttons->addWidget(m_cancel);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 16, 20, 16);
    layout->addWidget(m_instruction);
    layout->addWidget(m_pages, 1);
    layout->addLayout(buttons);

    // The wizard is the context object, so these connections end with it; databaseProgress sends
    // ints, and setBar takes them as qint64.
    connect(&m_install, &PackInstall::downloadProgress, this,
            [this](qint64 done, qint64 total) { setBar(m_downloadBar, done, total); });
    connect(&m_install, &PackInstall::unpackProgress, this,
            [this](qint64 done, qint64 total) { setBar(m_unpackBar, done, total); });
    connect(&m_install, &PackInstall::databaseProgress, this,
            [this](int done, int total) { setBar(m_databaseBar, done, total); });
    connect(&m_install, &PackInstall::finished, this, &PackDownloadWizard::installFinished);

    // m_done starts true so Next works on the source page before any work.
    m_done = true;
    showPage(SourcePage);
}

int PackDownloadWizard::page() const { return m_pages->currentIndex(); }

void PackDownloadWizard::showPage(int page) {
    m_pages->setCurrentIndex(page);
    switch (page) {
        case SourcePage:
            m_instruction->setText(m_style.text("DW_STEP1", "Choose where the new content pack comes "
                                                     "from, then press Next."));
            break;
        case DownloadPage:
            m_instruction->setText(
                m_style.text("DW_STEP3", "The content pack is downloaded and added. Please wait."));
            break;
        case FinishPage:
            m_instruction->setText(m_style.text("DW_STEP4", "The content pack has been added."));
            break;
    }
    updateButtons();
}

void PackDownloadWizard::updateButtons() {
    const int current = page();
    // Previous shows only on the download page once nothing runs. A success moves on at once, so
    // it shows after a failure or a cancelled file choice.
    m_previous->setVisible(current == DownloadPage && !m_install.isRunning());
    m_next->setVisible(current != FinishPage);
    // After a failure m_done is false, so Next stays disabled until Previous sets it true on the
    // way back.
    m_next->setEnabled(m_done && !m_install.isRunning());
    m_next->setSkinImages(m_style.skin,
                           m_next->isEnabled() ? QStringLiteral("BTN_NEXT")
                                                : QStringLiteral("BTN_NEXT_DISABLED"),
                           m_next->isEnabled() ? QStringLiteral("BTN_NEXT_HOVER") : QString());
    const bool last = current == FinishPage;
    // While an install runs Cancel is disabled, and pressCancel ignores it as well; on the finish
    // page the same button becomes Finish.
    m_cancel->setEnabled(!m_install.isRunning());
    m_cancel->setSkinImages(m_style.skin, last ? QStringLiteral("BTN_FINISH") : QStringLiteral("BTN_CANCEL"),
                             last ? QStringLiteral("BTN_FINISH_HOVER") : QStringLiteral("BTN_CANCEL_HOVER"));
    m_cancel->setAccessibleName(last ? m_style.text("DW_FINISH_BUTTON", "Finish")
                                      : m_style.text("UM_CANCEL", "Cancel"));
}

void PackDownloadWizard::pressNext() {
    // Calls made from code act like mouse presses: a hidden or disabled Next does nothing.
    if (!m_next->isVisible() || !m_next->isEnabled()) return;
    if (page() == SourcePage) {
        showPage(DownloadPage);
        startInstall();
    } else if (page() == DownloadPage && m_added) {
        showPage(FinishPage);
    }
}

void PackDownloadWizard::pressPrevious() {
    // Going back is allowed only once the install has stopped, and it makes Next usable again.
    if (page() == DownloadPage && !m_install.isRunning()) {
        m_done = true;
        showPage(SourcePage);
    }
}

void PackDownloadWizard::pressCancel() {
    if (m_install.isRunning()) return;
    // Finish accepts the dialog, which runPackDownload needs before it logs off; every other page
    // rejects.
    if (page() == FinishPage)
        accept();
    else
        reject();
}

void PackDownloadWizard::startInstall() {
    // The bars and error line are reset so a retry starts empty.
    for (QProgressBar* bar : {m_downloadBar, m_unpackBar, m_databaseBar}) {
        bar->setRange(0, 1);
        bar->setValue(0);
    }
    m_error->clear();
    m_done = false;
    if (m_fromDisk->isChecked()) {
        // The file dialog opens only after the download page shows; an empty result counts as
        // cancelled.
        const QString file = m_pickFile ? m_pickFile() : QString();
        if (file.isEmpty()) {
            // A cancelled file choice is no error: the learner may pick again.
            updateButtons();
            return;
        }
        m_install.startFromFile(file);
    } else {
        m_install.startFromAddress(m_address->text());
    }
    // The wait cursor is pushed only when an install started, matching the single restore in
    // installFinished.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    updateButtons();
}

void PackDownloadWizard::installFinished(bool ok, const QString& error) {
    // Both m_added and m_done take ok, so after a failure Next stays disabled and Finish is never
    // reached.
    QApplication::restoreOverrideCursor();
    m_added = ok;
    m_done = ok;
    if (!ok) {
        QString text = m_style.text("DW_DOWNLOAD_ERROR",
                                    "The content pack could not be downloaded or added. Nothing "
                                    "has been changed.");
        // PackInstall's reason goes on its own line below the general message.
        if (!error.isEmpty()) text += QStringLiteral("\n") + error;
        m_error->setText(text);
        updateButtons();
        return;
    }
    // A good import moves on at once.
    showPage(FinishPage);
}

}  // namespace varnolt
