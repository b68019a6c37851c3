#include "ProgressServer.h"

#include "ServiceDescription.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QPointer>
#include <QFile>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QRegularExpression>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpSocket>
#include <QUrlQuery>

#include <openssl/crypto.h>
#include <openssl/sha.h>

namespace varnolt::server {

namespace {

using Status = QHttpServerResponder::StatusCode;

const QString kServicePath = QStringLiteral("/progress");
const QString kPackPrefix = QStringLiteral("/packs/");
// How long a message id is remembered: far longer than an installation keeps retrying.
constexpr int kMessageDays = 90;
// Bytes a connection has sent since its last request was handed over (a socket property).
const char* const kReceivedBytes = "varnoltReceivedBytes";
// How long a refused connection is drained before it is closed, so that the client reads the
// refusal instead of a reset.
constexpr int kRefusalLingerMs = 2000;

void reply(QHttpServerResponder& r, Status status, const QByteArray& type, const QByteArray& body,
           const QList<std::pair<QByteArray, QByteArray>>& extra = {}) {
    r.writeStatusLine(status);
    r.writeHeader("Content-Type", type);
    for (const auto& h : extra) r.writeHeader(h.first, h.second);
    r.writeHeader("Content-Length", QByteArray::number(body.size()));
    r.writeBody(body);
}

void fault(QHttpServerResponder& r, const ServiceFault& f) {
    const QString code = f.side == ServiceFault::Side::Client ? QStringLiteral("soap:Client")
                                                              : QStringLiteral("soap:Server");
    reply(r, Status::InternalServerError, "text/xml; charset=utf-8", writeFault(code, f.text));
}

// Text from a request as it may appear in the log: one line, control characters shown as '?',
// at most `max` characters, so that no request can forge or split log lines.
QString forLog(const QString& text, qsizetype max = 200) {
    QString out = text.left(max);
    for (QChar& c : out)
        if (c.category() == QChar::Other_Control || c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
            c = QLatin1Char('?');
    return out;
}

QByteArray sha256(const QByteArray& data) {
    QByteArray out(SHA256_DIGEST_LENGTH, '\0');
    SHA256(reinterpret_cast<const unsigned char*>(data.constData()), size_t(data.size()),
           reinterpret_cast<unsigned char*>(out.data()));
    return out;
}

// The operation named by the SOAPAction header ("ns/Name", quoted or not), empty when none.
QString actionOperation(const QByteArray& header) {
    QString action = QString::fromUtf8(header).trimmed();
    if (action.size() >= 2 && action.startsWith('"') && action.endsWith('"')) action = action.mid(1, action.size() - 2);
    return action.mid(action.lastIndexOf('/') + 1);
}

}  // namespace

ProgressServer::ProgressServer(const ServerConfig& config, int passwordIterations)
    : m_config(config), m_passwordIterations(passwordIterations), m_packs(config.packs) {
    m_workers.setMaxThreadCount(std::max(1, config.workers));
    // Workers and their database connections stay for the server's life.
    m_workers.setExpiryTimeout(-1);
    auto forgetOldMessages = [this] {
        m_workers.start([this] {
            const int forgotten = store().forgetMessagesOlderThan(kMessageDays);
            if (forgotten > 0) qInfo().noquote() << "forgot" << forgotten << "message id(s) older than" << kMessageDays << "days";
        });
    };
    QObject::connect(&m_housekeeping, &QTimer::timeout, &m_http, forgetOldMessages);
    m_housekeeping.start(24 * 3600 * 1000);
    forgetOldMessages();
    m_http.setMissingHandler([this](const QHttpServerRequest& request, QHttpServerResponder&& responder) {
        handle(request, std::move(responder));
    });
}

ProgressServer::~ProgressServer() {
    m_workers.waitForDone();
}

ProgressStore& ProgressServer::store() {
    if (!m_stores.hasLocalData())
        m_stores.setLocalData(new ProgressStore(m_config.database, m_passwordIterations));
    return *m_stores.localData();
}

quint16 ProgressServer::start(QString* error) {
    QFile certFile(m_config.certificate);
    if (!certFile.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("The certificate %1 cannot be read.").arg(m_config.certificate);
        return 0;
    }
    const QList<QSslCertificate> chain = QSslCertificate::fromData(certFile.readAll(), QSsl::Pem);
    if (chain.isEmpty() || chain.first().isNull()) {
        *error = QStringLiteral("%1 holds no PEM certificate.").arg(m_config.certificate);
        return 0;
    }
    QFile keyFile(m_config.key);
    if (!keyFile.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("The private key %1 cannot be read.").arg(m_config.key);
        return 0;
    }
    const QByteArray keyData = keyFile.readAll();
    QSslKey key(keyData, QSsl::Rsa, QSsl::Pem);
    if (key.isNull()) key = QSslKey(keyData, QSsl::Ec, QSsl::Pem);
    if (key.isNull()) {
        *error = QStringLiteral("%1 holds no unencrypted PEM RSA or EC private key.").arg(m_config.key);
        return 0;
    }
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setLocalCertificateChain(chain);
    tls.setPrivateKey(key);
    tls.setProtocol(QSsl::TlsV1_2OrLater);
    tls.setPeerVerifyMode(QSslSocket::VerifyNone);  // clients prove themselves with a group key
    // Our own TLS listener rather than the HTTP server's, to see every connection before the
    // HTTP server does (see limitRequestSize).
    auto* listener = new QSslServer(&m_http);
    listener->setSslConfiguration(tls);
    if (!listener->listen(m_config.listen, m_config.port)) {
        *error = QStringLiteral("Cannot listen on %1 port %2: %3")
                     .arg(m_config.listen.toString())
                     .arg(m_config.port)
                     .arg(listener->errorString());
        delete listener;
        return 0;
    }
    QObject::connect(listener, &QSslServer::startedEncryptionHandshake, &m_http,
                     [this](QSslSocket* socket) { limitRequestSize(socket); });
    m_http.bind(listener);
    m_port = listener->serverPort();
    return m_port;
}

// The HTTP server gathers a whole request in memory before it hands it over, however large it
// says it is or grows. So every connection's bytes are counted as they arrive, ahead of the HTTP
// server (this handler is connected first, so it runs first); the count starts again when a
// request is handed over (handle). Once a connection has sent more than the limit without
// completing a request, the HTTP server stops reading it, the client gets 413, and the rest is
// read and dropped until the connection closes: nothing of it is parsed or stored.
void ProgressServer::limitRequestSize(QSslSocket* socket) {
    socket->setProperty(kReceivedBytes, qint64(0));
    QObject::connect(socket, &QIODevice::readyRead, &m_http, [this, socket] {
        const qint64 received = socket->property(kReceivedBytes).toLongLong() + socket->bytesAvailable();
        socket->setProperty(kReceivedBytes, received);
        if (received <= m_config.maxRequestBytes) return;
        // No further signal reaches the HTTP server; the one being delivered now is skipped too.
        QObject::disconnect(socket, &QIODevice::readyRead, nullptr, nullptr);
        if (socket->isTransactionStarted()) socket->commitTransaction();
        socket->readAll();
        const QByteArray body = QByteArrayLiteral("The request is larger than this server accepts (")
                                + QByteArray::number(m_config.maxRequestBytes) + " bytes).\n";
        socket->write("HTTP/1.1 413 Payload Too Large\r\nContent-Type: text/plain; charset=utf-8\r\n"
                      "Connection: close\r\nContent-Length: " + QByteArray::number(body.size()) +
                      "\r\n\r\n" + body);
        QObject::connect(socket, &QIODevice::readyRead, socket, [socket] { socket->readAll(); });
        QTimer::singleShot(kRefusalLingerMs, socket, [socket] { socket->disconnectFromHost(); });
        qInfo().noquote() << socket->peerAddress().toString() << "request larger than"
                          << m_config.maxRequestBytes << "bytes -> 413";
    });
}

std::optional<int> ProgressServer::authenticate(const QHttpServerRequest& request) const {
    const QByteArray header = request.value("Authorization").trimmed();
    if (!header.startsWith("Basic ")) return std::nullopt;
    const QByteArray decoded = QByteArray::fromBase64(header.mid(6).trimmed());
    const qsizetype colon = decoded.indexOf(':');
    if (colon <= 0) return std::nullopt;
    bool ok = false;
    const int group = decoded.left(colon).toInt(&ok);
    // The configuration holds digests; comparing digests also takes the same time whatever
    // the key's length. An unknown group is compared against a digest too, so its answer
    // takes as long as a known group's with a wrong key.
    static const QByteArray none(SHA256_DIGEST_LENGTH, '\0');
    const QByteArray expected = ok ? m_config.groups.value(group, none) : none;
    const QByteArray given = sha256(decoded.mid(colon + 1));
    const bool same = CRYPTO_memcmp(expected.constData(), given.constData(), size_t(expected.size())) == 0;
    if (!ok || !m_config.groups.contains(group) || !same) return std::nullopt;
    return group;
}

void ProgressServer::handle(const QHttpServerRequest& request, QHttpServerResponder&& responder) {
    // A whole request arrived: the connection's count starts again for its next one.
    if (QTcpSocket* socket = responder.socket()) socket->setProperty(kReceivedBytes, qint64(0));
    const QString path = request.url().path();
    if (path == kServicePath) {
        serveSoap(request, std::move(responder));
    } else if (path.startsWith(kPackPrefix)) {
        servePack(request, responder);
    } else {
        reply(responder, Status::NotFound, "text/plain; charset=utf-8", "Not found.\n");
        qInfo().noquote() << request.remoteAddress().toString() << forLog(path) << "-> 404";
    }
}

void ProgressServer::serveSoap(const QHttpServerRequest& request, QHttpServerResponder&& responder) {
    const QString peer = request.remoteAddress().toString();
    if (request.method() == QHttpServerRequest::Method::Get) {
        if (!request.query().hasQueryItem(QStringLiteral("wsdl"))) {
            reply(responder, Status::BadRequest, "text/plain; charset=utf-8",
                  "POST SOAP requests here; GET ?wsdl for the service description.\n");
            return;
        }
        // The address the client used is the endpoint it should call; a Host header that is not
        // a plain host[:port] falls back to the listening address.
        QString host = QString::fromLatin1(request.value("Host"));
        static const QRegularExpression plainHost(QStringLiteral("^[A-Za-z0-9.:\\[\\]-]{1,255}$"));
        if (!plainHost.match(host).hasMatch())
            host = m_config.listen.toString() + ':' + QString::number(m_port);
        reply(responder, Status::Ok, "text/xml; charset=utf-8",
              wsdl(QStringLiteral("https://") + host + kServicePath));
        qInfo().noquote() << peer << "GET ?wsdl -> 200";
        return;
    }
    if (request.method() != QHttpServerRequest::Method::Post) {
        reply(responder, Status::MethodNotAllowed, "text/plain; charset=utf-8", "Use POST.\n", {{"Allow", "GET, POST"}});
        return;
    }
    const std::optional<int> group = authenticate(request);
    if (!group) {
        reply(responder, Status::Unauthorized, "text/plain; charset=utf-8",
              "A group id and its key are needed (HTTP Basic authentication).\n",
              {{"WWW-Authenticate", "Basic realm=\"Varnolt progress\", charset=\"UTF-8\""}});
        qInfo().noquote() << peer << "POST refused: wrong or missing group key -> 401";
        return;
    }

    // The request object lives only as long as this call: the worker gets copies.
    auto pending = std::make_shared<QHttpServerResponder>(std::move(responder));
    QPointer<QTcpSocket> socket = pending->socket();
    const QByteArray body = request.body();
    const QString action = actionOperation(request.value("SOAPAction"));
    QElapsedTimer timer;
    timer.start();
    m_workers.start([this, pending, socket, body, action, peer, timer, group = *group]() mutable {
        QString operationName = QStringLiteral("?");
        QByteArray answer;
        std::optional<ServiceFault> failure;
        try {
            QString error;
            const auto soap = parseRequest(body, &error);
            if (!soap) throw ServiceFault{ServiceFault::Side::Client, error};
            operationName = soap->operation.left(80);
            if (!action.isEmpty() && action != soap->operation)
                throw ServiceFault{ServiceFault::Side::Client,
                                   QStringLiteral("The SOAPAction names %1 but the body holds %2.")
                                       .arg(action.left(80), soap->operation.left(80))};
            const Operation* op = findOperation(soap->operation);
            if (!op)
                throw ServiceFault{ServiceFault::Side::Client,
                                   QStringLiteral("There is no operation %1.").arg(soap->operation.left(80))};
            answer = store().perform(*op, *soap, group);
        } catch (const ServiceFault& f) {
            failure = f;
        }
        // Sockets belong to the main thread: the answer is written there, unless the client
        // has gone meanwhile.
        QMetaObject::invokeMethod(
            &m_http,
            [pending = std::move(pending), socket, answer, failure, operationName, peer, timer, group] {
                if (!socket) {
                    qInfo().noquote() << peer << "group" << group << operationName << "-> client gone";
                    return;
                }
                if (failure) {
                    fault(*pending, *failure);
                    qInfo().noquote() << peer << "group" << group << operationName << "-> fault:" << forLog(failure->text, 400);
                } else {
                    reply(*pending, Status::Ok, "text/xml; charset=utf-8", answer);
                    qInfo().noquote() << peer << "group" << group << operationName << "-> 200" << timer.elapsed()
                                      << "ms";
                }
            },
            Qt::QueuedConnection);
    });
}

void ProgressServer::servePack(const QHttpServerRequest& request, QHttpServerResponder& responder) {
    const bool head = request.method() == QHttpServerRequest::Method::Head;
    if (!head && request.method() != QHttpServerRequest::Method::Get) {
        reply(responder, Status::MethodNotAllowed, "text/plain; charset=utf-8", "Use GET or HEAD.\n",
              {{"Allow", "GET, HEAD"}});
        return;
    }
    const QString name = request.url().path(QUrl::FullyDecoded).mid(kPackPrefix.size());
    const std::optional<QString> file = m_packs.resolve(name);
    const QString peer = request.remoteAddress().toString();
    if (!file) {
        reply(responder, Status::NotFound, "text/plain; charset=utf-8", "No such pack.\n");
        qInfo().noquote() << peer << "pack" << forLog(name) << "-> 404";
        return;
    }
    auto* data = new QFile(*file);
    if (!data->open(QIODevice::ReadOnly)) {
        delete data;
        reply(responder, Status::InternalServerError, "text/plain; charset=utf-8", "The pack cannot be read.\n");
        return;
    }
    const QByteArray size = QByteArray::number(data->size());
    if (head) {
        delete data;
        responder.writeStatusLine(Status::Ok);
        responder.writeHeader("Content-Type", "application/octet-stream");
        responder.writeHeader("Content-Length", size);
        responder.writeBody(QByteArray());
    } else {
        // The responder sends the file in pieces as the connection drains, with its length as
        // Content-Length, and deletes it.
        responder.write(data, {{"Content-Type", "application/octet-stream"}});
    }
    qInfo().noquote() << peer << (head ? "HEAD" : "GET") << "pack" << forLog(name) << "->" << size << "bytes";
}

}  // namespace varnolt::server
