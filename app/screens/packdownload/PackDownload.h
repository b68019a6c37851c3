// PackDownload: fetches a content pack file from a web address into a temporary folder under the
// cache location (never the program folder). The server is asked for the file's size first; the
// download counts only when every announced byte arrived, so a pack cut short is a failed
// download and nothing is imported from it. Only https, or plain http to this machine.
//
// Runs on the caller's event loop; nothing here waits.
#pragma once

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QTemporaryDir>
#include <QUrl>

#include <memory>

class QFile;

namespace varnolt {

class PackDownload : public QObject {
    Q_OBJECT
  public:
    // cacheFolder: where the temporary folder is made (created when missing).
    explicit PackDownload(QString cacheFolder, QObject* parent = nullptr);
    ~PackDownload() override;

    // The address as typed: every blank becomes "%20".
    static QUrl packAddress(const QString& typed);
    // Why the address may not be used, or empty.
    static QString addressProblem(const QUrl& address);

    // Starts the download; finished follows (also for an address that may not be used).
    void start(const QUrl& address);
    void cancel();
    // The downloaded pack while this object lives (empty before a good download).
    QString packFile() const { return m_done ? m_file : QString(); }

    void setTimeoutMs(int ms) { m_timeoutMs = ms; }
    // A school's own CA certificates (PEM), trusted besides the system's.
    void setCaFile(const QString& file) { m_caFile = file; }

  signals:
    // The size the server announced (-1 when it announced none).
    void sizeAnnounced(qint64 bytes);
    void received(qint64 bytes, qint64 total);
    void finished(bool ok, const QString& error);

  private:
    void headFinished();
    void getReadyRead();
    void getFinished();
    void fail(const QString& error);

    QString m_cacheFolder;
    QNetworkAccessManager m_network;
    std::unique_ptr<QTemporaryDir> m_folder;
    std::unique_ptr<QFile> m_out;
    QPointer<QNetworkReply> m_reply;
    QUrl m_address;
    QString m_file;
    qint64 m_announced = -1;
    qint64 m_received = 0;
    QNetworkRequest request() const;

    QString m_caFile;
    int m_timeoutMs = 30000;
    bool m_done = false;
};

}  // namespace varnolt
