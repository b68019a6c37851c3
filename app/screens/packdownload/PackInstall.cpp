#include "screens/packdownload/PackInstall.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include "ContentImporter.h"
#include "screens/packdownload/PackDownload.h"

namespace varnolt {

namespace {

// Lets the window repaint now and then during long work; the learner's input waits.
class Repainter {
  public:
    void tick() {
        if (!m_timer.isValid() || m_timer.elapsed() > 50) {
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
            m_timer.restart();
        }
    }

  private:
    QElapsedTimer m_timer;
};

}  // namespace

PackInstall::PackInstall(ContentRepository& content, AssessmentRepository& assessments,
                         QString wordsFolder, QString cacheFolder, QObject* parent)
    : QObject(parent),
      m_content(content),
      m_assessments(assessments),
      m_wordsFolder(std::move(wordsFolder)),
      m_cacheFolder(std::move(cacheFolder)) {}

PackInstall::~PackInstall() = default;

void PackInstall::startFromAddress(const QString& typedAddress) {
    if (m_running) return;
    m_running = true;
    m_download = std::make_unique<PackDownload>(m_cacheFolder);
    m_download->setTimeoutMs(m_timeoutMs);
    m_download->setCaFile(m_caFile);
    connect(m_download.get(), &PackDownload::received, this, &PackInstall::downloadProgress);
    connect(m_download.get(), &PackDownload::finished, this, [this](bool ok, const QString& error) {
        if (!ok) {
            end(false, error);
            return;
        }
        // Imported from a queued call: the download's own signal has returned by then.
        QTimer::singleShot(0, this, [this] { import(m_download->packFile()); });
    });
    m_download->start(PackDownload::packAddress(typedAddress));
}

void PackInstall::startFromFile(const QString& packFile) {
    if (m_running) return;
    m_running = true;
    QTimer::singleShot(0, this, [this, packFile] { import(packFile); });
}

void PackInstall::import(const QString& packFile) {
    Repainter repainter;
    ImportOptions options;
    options.wordsFolder = m_wordsFolder;
    options.unpackProgress = [&](qint64 done, qint64 total) {
        emit unpackProgress(done, total);
        repainter.tick();
    };
    options.progress = [&](int done, int total) {
        emit databaseProgress(done, total);
        repainter.tick();
    };
    ContentImporter importer(m_content, m_assessments);
    const ImportResult result = importer.importPack(packFile, options);
    end(result.ok, result.ok ? QString() : result.errorText());
}

void PackInstall::end(bool ok, const QString& error) {
    m_running = false;
    // The downloaded file and its temporary folder go now, whatever happened.
    if (m_download) m_download->deleteLater();
    m_download.release();
    emit finished(ok, error);
}

}  // namespace varnolt
