#include "progress/SoapTransport.h"

#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTimer>

namespace varnolt {

SoapTransport::SoapTransport(ProgressServerSettings settings) : m_settings(std::move(settings)) {}

QNetworkRequest SoapTransport::request(const QString& operation) const {
    if (!m_settings.endpointProblem().isEmpty()) return QNetworkRequest();
    QNetworkRequest request(m_settings.endpoint);
    request.setHeader(QNetworkRequest::ContentTypeHeader,
                      QStringLiteral("text/xml; charset=utf-8"));
    request.setRawHeader("SOAPAction",
                         '"' + SoapEnvelope::soapAction(operation).toUtf8() + '"');
    if (!m_settings.groupKey.isEmpty()) {
        const QByteArray credentials =
            QByteArray::number(m_settings.groupId) + ':' + m_settings.groupKey.toUtf8();
        request.setRawHeader("Authorization", "Basic " + credentials.toBase64());
    }
    request.setTransferTimeout(m_settings.timeoutMs);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    if (m_settings.endpoint.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0) {
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
        if (!m_settings.caFile.isEmpty()) {
            const QList<QSslCertificate> extra =
                QSslCertificate::fromPath(m_settings.caFile, QSsl::Pem);
            if (!extra.isEmpty()) tls.addCaCertificates(extra);
        }
        request.setSslConfiguration(tls);
    }
    return request;
}

void SoapTransport::configure(QNetworkAccessManager& manager) {
    manager.setProxy(QNetworkProxy(QNetworkProxy::NoProxy));
}

QNetworkReply* SoapTransport::post(QNetworkAccessManager& manager, const QString& operation,
                                   const QByteArray& envelope) const {
    const QNetworkRequest r = request(operation);
    if (r.url().isEmpty()) return nullptr;
    return manager.post(r, envelope);
}

SoapCallResult SoapTransport::finish(QNetworkReply& reply) {
    SoapCallResult result;
    result.httpStatus = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QByteArray bytes = reply.isOpen() ? reply.readAll() : QByteArray();
    if (result.httpStatus == 401 || result.httpStatus == 403) {
        result.error = QStringLiteral("the progress server refused this group's key");
        return result;
    }
    if (reply.error() != QNetworkReply::NoError && result.httpStatus != 500) {
        result.error = reply.errorString();
        return result;
    }
    result.answer = SoapEnvelope::parse(bytes);
    result.answered = result.answer.ok || result.answer.isFault;
    result.ok = result.answer.ok && result.httpStatus == 200;
    if (!result.ok)
        result.error = result.answer.error.isEmpty() ? reply.errorString() : result.answer.error;
    return result;
}

SoapCallResult SoapTransport::call(const SoapElement& operation, const QString& messageId) const {
    SoapCallResult result;
    const QString problem = m_settings.endpointProblem();
    if (!problem.isEmpty()) {
        result.error = problem;
        return result;
    }
    QNetworkAccessManager manager;
    configure(manager);
    QNetworkReply* reply =
        post(manager, operation.name, SoapEnvelope::compose(operation, messageId));
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // The transfer timeout covers a stalled transfer; this covers everything else.
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, reply, &QNetworkReply::abort);
    guard.start(m_settings.timeoutMs + 1000);
    if (!reply->isFinished()) loop.exec(QEventLoop::ExcludeUserInputEvents);
    result = finish(*reply);
    delete reply;
    return result;
}

}  // namespace varnolt
