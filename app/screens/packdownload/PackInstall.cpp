/*
 * Runs one pack import at a time, from a web address through PackDownload or from a file copied
 * into a temporary cache folder. The resulting file goes to ContentImporter. The copy and the
 * import run synchronously; Repainter keeps the window painting meanwhile. The file path and the
 * download's success both continue from a zero-delay timer. m_running refuses a second start until
 * end, which drops the download and copy folder and emits finished.
 */
#include "screens/packdownload/PackInstall.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include "ContentImporter.h"
#include "screens/packdownload/PackDownload.h"

namespace varnolt {

namespace {

// Lets the window repaint now and then during long work; the learner's input waits.
class Repainter {
  public:
    // The first call always processes events, because the timer is not yet valid; after that at
    // most once per 50 ms, and user input stays queued.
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
    // A second start while one runs is ignored and emits nothing.
    if (m_running) return;
    m_running = true;
    // Each run gets a fresh PackDownload with the current timeout and CA file.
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
    // An unusable address fails inside this call, so end and finished run before startFromAddress
    // returns.
    m_download->start(PackDownload::packAddress(typedAddress));
}

void PackInstall::startFromFile(const QString& packFile) {
    if (m_running) return;
    m_running = true;
    // Deferred so the caller has switched pages and cursor before the copy blocks.
    QTimer::singleShot(0, this, [this, packFile] {
        QString error;
        const QString copy = copyToCache(packFile, &error);
        if (copy.isEmpty())
            end(false, error);
        else
            import(copy);
    });
}

// The copy goes in kCopyChunk pieces, reported as download progress; the copy and its folder live
// in m_copyFolder until end.
QString PackInstall::copyToCache(const QString& packFile, QString* error) {
    QDir().mkpath(m_cacheFolder);
    m_copyFolder = std::make_unique<QTemporaryDir>(m_cacheFolder + QStringLiteral("/pack-XXXXXX"));
    if (!m_copyFolder->isValid()) {
        *error = QStringLiteral("No temporary folder could be made in ") + m_cacheFolder;
        return {};
    }
    QFile in(packFile);
    if (!in.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("The pack file %1 cannot be read.").arg(packFile);
        return {};
    }
    const QString copy = m_copyFolder->filePath(QStringLiteral("picked.pck"));
    QFile out(copy);
    if (!out.open(QIODevice::WriteOnly)) {
        *error = QStringLiteral("The pack cannot be written to ") + copy;
        return {};
    }
    // The size when the copy starts is the size the copy must have: a file on a removable or
    // network disk that shrinks, grows or goes away meanwhile is not imported.
    const qint64 size = in.size();
    Repainter repainter;
    qint64 copied = 0;
    emit downloadProgress(0, size);
    while (copied < size) {
        const QByteArray chunk = in.read(qMin<qint64>(kCopyChunk, size - copied));
        // An empty read ends the loop early; copied then falls short of size and the copy fails.
        if (chunk.isEmpty()) break;
        if (out.write(chunk) != chunk.size()) {
            *error = QStringLiteral("The pack could not be written to ") + copy;
            return {};
        }
        copied += chunk.size();
        emit downloadProgress(copied, size);
        repainter.tick();
    }
    // Example: 10 MB at the start and 11 MB now means not at end, so the copy is refused.
    const bool grew = !in.atEnd() || in.size() != size;
    if (copied != size || grew || in.error() != QFileDevice::NoError) {
        *error = QStringLiteral("The pack file %1 changed or went away while it was copied.")
                     .arg(packFile);
        return {};
    }
    if (!out.flush()) {
        *error = QStringLiteral("The pack could not be written to ") + copy;
        return {};
    }
    return copy;
}

void PackInstall::import(const QString& packFile) {
    Repainter repainter;
    ImportOptions options;
    options.wordsFolder = m_wordsFolder;
    // The callbacks capture repainter by reference; it outlives them because importPack runs
    // synchronously.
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
    // m_running is cleared before finished so a handler may start again.
    m_running = false;
    // The downloaded or copied file and its temporary folder go now, whatever happened.
    if (m_download) m_download->deleteLater();
    m_download.release();
    m_copyFolder.reset();
    emit finished(ok, error);
}

}  // namespace varnolt
