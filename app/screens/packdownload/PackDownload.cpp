/*
 * Fetches a content pack into a temporary folder under the cache folder, using two requests in
 * turn. start checks the address, makes the folder and sends a HEAD request. headFinished keeps
 * the announced length, opens the output file and sends the GET. getReadyRead streams the body
 * into the file, and getFinished checks the byte count against the announced lengths. Failure
 * paths after start end in fail, which removes the partial file and folder and emits
 * finished(false, reason); m_reply holds whichever request is in flight, so cancel and the
 * destructor act on it.
 */
#include "screens/packdownload/PackDownload.h"

#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QSslCertificate>
#include <QSslConfiguration>

namespace varnolt {

PackDownload::PackDownload(QString cacheFolder, QObject* parent)
    : QObject(parent), m_cacheFolder(std::move(cacheFolder)) {
    // Requests skip any system or application proxy and go straight to the server.
    m_network.setProxy(QNetworkProxy(QNetworkProxy::NoProxy));
}

PackDownload::~PackDownload() {
    // The reply is disconnected before abort, because an aborted reply still emits finished, which
    // would otherwise reach headFinished or getFinished on an object being destroyed.
    if (m_reply) {
        m_reply->disconnect(this);
        m_reply->abort();
        delete m_reply;
    }
}

QUrl PackDownload::packAddress(const QString& typed) {
    QString text = typed.trimmed();
    text.replace(QLatin1Char(' '), QStringLiteral("%20"));
    return QUrl(text, QUrl::StrictMode);
}

QString PackDownload::addressProblem(const QUrl& address) {
    if (!address.isValid() || address.host().isEmpty())
        return QStringLiteral("The address is not a web address.");
    const QString scheme = address.scheme().toLower();
    if (scheme == QLatin1String("https")) return {};
    const QString host = address.host();
    if (scheme == QLatin1String("http") &&
        (host == QLatin1String("localhost") || QHostAddress(host).isLoopback()))
        return {};
    return QStringLiteral("Packs are downloaded over https only.");
}

void PackDownload::start(const QUrl& address) {
    // Per-download state is reset first so a reused object keeps no old size or count, and
    // packFile stays empty until this download succeeds.
    m_done = false;
    m_announced = -1;
    m_received = 0;
    m_address = address;
    const QString problem = addressProblem(address);
    // An unusable address is still reported through finished, before start returns.
    if (!problem.isEmpty()) {
        fail(problem);
        return;
    }
    QDir().mkpath(m_cacheFolder);
    // QTemporaryDir fills in XXXXXX with a unique suffix and removes the folder and its contents
    // when destroyed, so resetting m_folder cleans up.
    m_folder = std::make_unique<QTemporaryDir>(m_cacheFolder + QStringLiteral("/pack-XXXXXX"));
    if (!m_folder->isValid()) {
        fail(QStringLiteral("No temporary folder could be made in ") + m_cacheFolder);
        return;
    }
    m_file = m_folder->filePath(QStringLiteral("download.pck"));
    // HEAD comes first so the size is known before any body bytes arrive.
    m_reply = m_network.head(request());
    connect(m_reply, &QNetworkReply::finished, this, &PackDownload::headFinished);
}

// Both the HEAD and the GET are built here, so they share the transfer timeout, the same-origin
// redirect rule and the TLS trust.
QNetworkRequest PackDownload::request() const {
    QNetworkRequest request(m_address);
    request.setTransferTimeout(m_timeoutMs);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::SameOriginRedirectPolicy);
    // The extra CA certificates are added to the default set, not put in its place.
    if (!m_caFile.isEmpty()) {
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.addCaCertificates(QSslCertificate::fromPath(m_caFile, QSsl::Pem));
        request.setSslConfiguration(tls);
    }
    return request;
}

void PackDownload::cancel() {
    // The aborted reply still emits finished with an error, so a cancel ends through the finished
    // handlers and fail.
    if (m_reply) m_reply->abort();
}

void PackDownload::headFinished() {
    // m_reply is cleared first so fail and the next request see no stale reply; deleteLater is
    // used because this runs inside the reply's own signal.
    QNetworkReply* reply = m_reply;
    m_reply = nullptr;
    reply->deleteLater();
    if (reply->error() != QNetworkReply::NoError) {
        fail(reply->errorString());
        return;
    }
    const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
    // -1 when the server sent no Content-Length.
    m_announced = length.isValid() ? length.toLongLong() : -1;
    emit sizeAnnounced(m_announced);

    m_out = std::make_unique<QFile>(m_file);
    if (!m_out->open(QIODevice::WriteOnly)) {
        fail(QStringLiteral("The pack cannot be written to ") + m_file);
        return;
    }
    m_reply = m_network.get(request());
    connect(m_reply, &QNetworkReply::readyRead, this, &PackDownload::getReadyRead);
    connect(m_reply, &QNetworkReply::finished, this, &PackDownload::getFinished);
}

void PackDownload::getReadyRead() {
    const QByteArray bytes = m_reply->readAll();
    // On a short write the reply is aborted; getFinished then sees the abort error and fails.
    if (m_out->write(bytes) != bytes.size()) {
        m_reply->abort();
        return;
    }
    m_received += bytes.size();
    emit received(m_received, m_announced);
}

void PackDownload::getFinished() {
    QNetworkReply* reply = m_reply;
    m_reply = nullptr;
    reply->deleteLater();
    // Bytes that arrived after the last readyRead are written here.
    if (reply->bytesAvailable() > 0) {
        const QByteArray rest = reply->readAll();
        m_out->write(rest);
        m_received += rest.size();
    }
    const bool written = m_out->flush();
    m_out->close();
    // The network error is checked before the write result, so its message is the one shown.
    if (reply->error() != QNetworkReply::NoError) {
        fail(reply->errorString());
        return;
    }
    if (!written) {
        fail(QStringLiteral("The pack could not be written completely."));
        return;
    }
    const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
    // The GET's length wins and the HEAD's is the fallback. Example: HEAD announced 1000, GET says
    // 1000, 998 received gives "ended after 998 of 1000 bytes"; with neither length known, any
    // count passes.
    const qint64 expected = length.isValid() ? length.toLongLong() : m_announced;
    // A pack that lacks even one byte is damaged: nothing may be imported from it.
    if ((expected >= 0 && m_received != expected) ||
        (m_announced >= 0 && m_received != m_announced)) {
        fail(QStringLiteral("The download ended after %1 of %2 bytes.")
                 .arg(m_received)
                 .arg(expected >= 0 ? expected : m_announced));
        return;
    }
    // m_done is set before the signals so handlers of finished already get the path from packFile.
    m_done = true;
    emit received(m_received, m_received);
    emit finished(true, QString());
}

// The partial file is removed explicitly, and then resetting m_folder removes the temporary folder
// as well.
void PackDownload::fail(const QString& error) {
    m_done = false;
    if (m_out) m_out->close();
    m_out.reset();
    if (!m_file.isEmpty()) QFile::remove(m_file);
    m_folder.reset();
    emit finished(false, error);
}

}  // namespace varnolt
