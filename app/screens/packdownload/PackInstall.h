// PackInstall: the work of the pack download wizard apart from its window. It fetches a pack
// from a web address through PackDownload, or copies a file the learner picked into a temporary
// folder under the cache location (so that a disk taken out or a file changed during the import
// cannot harm it), then imports it with the content importer, which unpacks it and adds its
// lines all or nothing. Progress is reported for the three bars (the copy of a picked file on
// the download bar); the window is repainted throughout, so it never looks frozen. The download
// or copy is removed when the work ends, whatever happened.
#pragma once

#include <QObject>
#include <QString>

#include <memory>

class QTemporaryDir;

namespace varnolt {

class ContentRepository;
class AssessmentRepository;
class PackDownload;

class PackInstall : public QObject {
    Q_OBJECT
  public:
    // wordsFolder receives the pack's recordings; cacheFolder holds the download while it lasts.
    PackInstall(ContentRepository& content, AssessmentRepository& assessments,
                QString wordsFolder, QString cacheFolder, QObject* parent = nullptr);
    ~PackInstall() override;

    void startFromAddress(const QString& typedAddress);
    void startFromFile(const QString& packFile);
    bool isRunning() const { return m_running; }
    void setDownloadTimeoutMs(int ms) { m_timeoutMs = ms; }
    void setCaFile(const QString& file) { m_caFile = file; }

  signals:
    void downloadProgress(qint64 done, qint64 total);
    void unpackProgress(qint64 done, qint64 total);
    void databaseProgress(int done, int total);
    // ok: the pack is in the database. error: why not (empty when nothing was tried).
    void finished(bool ok, const QString& error);

  private:
    // The picked file copied into a fresh temporary folder; empty with *error when it could not
    // be copied whole.
    QString copyToCache(const QString& packFile, QString* error);
    void import(const QString& packFile);
    void end(bool ok, const QString& error);

    ContentRepository& m_content;
    AssessmentRepository& m_assessments;
    QString m_wordsFolder;
    QString m_cacheFolder;
    std::unique_ptr<PackDownload> m_download;
    std::unique_ptr<QTemporaryDir> m_copyFolder;
    static constexpr qint64 kCopyChunk = 256 * 1024;
    QString m_caFile;
    int m_timeoutMs = 30000;
    bool m_running = false;
};

}  // namespace varnolt
