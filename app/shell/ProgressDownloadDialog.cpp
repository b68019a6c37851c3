/*
 * Builds five tick-and-label rows, one per download step, and drives the download: rows start
 * plain, the download's step callback turns each to yes or no, and the first show queues the run
 * on the event loop so the window appears before the work starts.
 */
#include "shell/ProgressDownloadDialog.h"

#include <QApplication>
#include <QGridLayout>
#include <QLabel>
#include <QTimer>

namespace varnolt {

namespace {

// Row texts in ProgressDownload::Step order: index i labels step i, so this count must match the
// loops of five below.
const char* const kStepTexts[] = {"Delete Existing Data", "Retrieved Theme Data",
                                  "Retrieved Assessment Data", "Retrieved Sound Lesson Data",
                                  "Retrieved Phoneme Data"};

}  // namespace

ProgressDownloadDialog::ProgressDownloadDialog(WidgetStyle style, ProgressDownload& download,
                                               const Session& session, QWidget* parent)
    : QDialog(parent), m_style(style), m_download(download), m_session(session) {
    setObjectName(QStringLiteral("frmDownloadProgress"));
    setWindowTitle(QStringLiteral("Downloading User Progress"));
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(24, 20, 24, 20);
    grid->setHorizontalSpacing(12);
    for (int i = 0; i < 5; ++i) {
        auto* tick = new QLabel(this);
        tick->setObjectName(QStringLiteral("imgTick%1").arg(i + 1));
        tick->setFixedSize(24, 24);
        auto* label = new QLabel(QString::fromLatin1(kStepTexts[i]), this);
        label->setObjectName(QStringLiteral("lblStep%1").arg(i + 1));
        label->setFont(m_style.titleFont());
        label->setBuddy(tick);
        tick->setAccessibleName(label->text());
        grid->addWidget(tick, i, 0);
        grid->addWidget(label, i, 1);
        m_ticks.append(tick);
    }
    // Every row starts as a plain box before any step reports.
    for (int i = 0; i < 5; ++i) setTick(ProgressDownload::Step(i), QStringLiteral("TICK_BOX_PLAIN"));
    // The callback captures this, so runDownload clears it before the dialog can be destroyed.
    m_download.stepDone = [this](ProgressDownload::Step step, bool ok) {
        setTick(step, ok ? QStringLiteral("TICK_BOX_YES") : QStringLiteral("TICK_BOX_NO"));
    };
}

void ProgressDownloadDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Only the first show starts the work; without this a later show would run the download again.
    if (m_started) return;
    m_started = true;
    QTimer::singleShot(0, this, &ProgressDownloadDialog::runDownload);
}

void ProgressDownloadDialog::runDownload() {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    m_replaced = m_download.run(m_session);
    QApplication::restoreOverrideCursor();
    m_download.stepDone = nullptr;
    // Accepting closes the dialog and ends the exec that opened it.
    accept();
}

void ProgressDownloadDialog::setTick(ProgressDownload::Step step, const QString& pictureKey) {
    // value gives null for a step outside the five rows, and that step is ignored.
    QLabel* tick = m_ticks.value(int(step));
    if (!tick) return;
    tick->setProperty("pictureKey", pictureKey);
    tick->setPixmap(loadPicture(m_style.pictureFile(pictureKey), devicePixelRatioF(), tick->size()));
    tick->setAccessibleDescription(pictureKey == QLatin1String("TICK_BOX_YES")  ? QStringLiteral("done")
                                   : pictureKey == QLatin1String("TICK_BOX_NO") ? QStringLiteral("failed")
                                                                              : QString());
}

}  // namespace varnolt
