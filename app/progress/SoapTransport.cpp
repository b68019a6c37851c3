/*
 * Sends one SOAP message per call over a fresh QNetworkAccessManager with no proxy and waits for
 * it in a local event loop. When the settings name a service description not yet used, call first
 * reads it, and useDescription replaces m_settings.endpoint and sets m_described. call then checks
 * the endpoint, composes the envelope, posts it through request() and turns the reply into a
 * SoapCallResult in finish. Message and description requests share the TLS setup, the time limit
 * and the manual redirect policy. The group key travels only in the Basic Authorization header.
 */
#include "progress/SoapTransport.h"

#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTimer>

#include <memory>

namespace varnolt {

SoapTransport::SoapTransport(ProgressServerSettings settings) : m_settings(std::move(settings)) {}

QNetworkRequest SoapTransport::request(const QString& operation) const {
    // An empty QNetworkRequest is the invalid marker; post and readDescription test
    // url().isEmpty().
    if (!m_settings.endpointProblem().isEmpty()) return QNetworkRequest();
    QNetworkRequest request(m_settings.endpoint);
    request.setHeader(QNetworkRequest::ContentTypeHeader,
                      QStringLiteral("text/xml; charset=utf-8"));
    // The value is quoted, e.g. "urn:varnolt:progress/E2_UserLogon" including the double quotes.
    request.setRawHeader("SOAPAction",
                         '"' + SoapEnvelope::soapAction(operation).toUtf8() + '"');
    // Without a key, no Authorization header is sent; with group 3 and key "k", the credentials
    // are "3:k" in Base64.
    if (!m_settings.groupKey.isEmpty()) {
        const QByteArray credentials =
            QByteArray::number(m_settings.groupId) + ':' + m_settings.groupKey.toUtf8();
        request.setRawHeader("Authorization", "Basic " + credentials.toBase64());
    }
    // This aborts a transfer that stalls for timeoutMs; waitFor adds a bound on the whole
    // exchange.
    request.setTransferTimeout(m_settings.timeoutMs);
    // A 3xx answer is not followed, so the request and its key go only to the address the settings
    // checked.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    if (m_settings.endpoint.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0)
        request.setSslConfiguration(tlsConfiguration());
    return request;
}

QSslConfiguration SoapTransport::tlsConfiguration() const {
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
    // A CA file that yields no PEM certificates adds nothing and raises no error; the system CAs
    // stay in use.
    if (!m_settings.caFile.isEmpty()) {
        const QList<QSslCertificate> extra = QSslCertificate::fromPath(m_settings.caFile, QSsl::Pem);
        if (!extra.isEmpty()) tls.addCaCertificates(extra);
    }
    return tls;
}

QNetworkRequest SoapTransport::descriptionRequest() const {
    const QUrl& address = m_settings.description;
    // The description's address must pass the same check as an endpoint.
    if (!ProgressServerSettings::addressProblem(address).isEmpty()) return QNetworkRequest();
    QNetworkRequest request(address);
    request.setTransferTimeout(m_settings.timeoutMs);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    if (address.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0)
        request.setSslConfiguration(tlsConfiguration());
    return request;
}

bool SoapTransport::useDescription(QNetworkReply& reply, QString* error) {
    const QString where = m_settings.description.toDisplayString();
    // The status is 0 when no HTTP answer arrived at all.
    const int status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply.error() != QNetworkReply::NoError || status != 200) {
        *error = QStringLiteral("the service description at %1 could not be read: %2")
                     .arg(where, status != 0 && status != 200 ? QStringLiteral("HTTP %1").arg(status)
                                                              : reply.errorString());
        return false;
    }
    const QUrl endpoint(serviceAddressFromDescription(reply.readAll()).trimmed());
    if (endpoint.isEmpty()) {
        *error = QStringLiteral("the service description at %1 names no service address").arg(where);
        return false;
    }
    // The description may not send the group key anywhere the settings could not.
    const QString problem = ProgressServerSettings::addressProblem(endpoint);
    if (!problem.isEmpty()) {
        *error = QStringLiteral("the service description at %1 names an address that may not be "
                                "used: %2")
                     .arg(where, problem);
        return false;
    }
    // From here calls go to the described endpoint, and m_described stops needsDescription from
    // asking again. A failure above leaves m_described false, so the next call tries the
    // description again.
    m_settings.endpoint = endpoint;
    m_described = true;
    return true;
}

bool SoapTransport::readDescription(QString* error) {
    const QNetworkRequest request = descriptionRequest();
    if (request.url().isEmpty()) {
        *error = ProgressServerSettings::addressProblem(m_settings.description);
        return false;
    }
    // The reply, declared after the manager, is destroyed first when the scope ends.
    QNetworkAccessManager manager;
    configure(manager);
    std::unique_ptr<QNetworkReply> reply(manager.get(request));
    waitFor(*reply);
    return useDescription(*reply, error);
}

void SoapTransport::waitFor(QNetworkReply& reply) const {
    QEventLoop loop;
    QObject::connect(&reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // The transfer timeout covers a stalled transfer; this covers everything else.
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, &reply, &QNetworkReply::abort);
    guard.start(m_settings.timeoutMs + 1000);
    // The finished connection is made before this check, so no finish is missed; a reply already
    // finished skips the loop, which would otherwise wait for a signal that has passed.
    if (!reply.isFinished()) loop.exec(QEventLoop::ExcludeUserInputEvents);
}

void SoapTransport::configure(QNetworkAccessManager& manager) {
    // No system or environment proxy is used, so traffic and key go straight to the checked
    // address.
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
    // A reply that never opened has nothing to read.
    const QByteArray bytes = reply.isOpen() ? reply.readAll() : QByteArray();
    // Checked first, so a refused key gives a fixed message rather than the server's text.
    if (result.httpStatus == 401 || result.httpStatus == 403) {
        result.error = QStringLiteral("the progress server refused this group's key");
        return result;
    }
    // 500 is let through because SOAP 1.1 servers send faults with status 500, and parse reads the
    // fault from the body.
    if (reply.error() != QNetworkReply::NoError && result.httpStatus != 500) {
        result.error = reply.errorString();
        return result;
    }
    result.answer = SoapEnvelope::parse(bytes);
    // answered includes faults, so callers can tell a message the server refused from one it never
    // got. A fault with 500 gives answered true, ok false, and the faultstring as the error.
    result.answered = result.answer.ok || result.answer.isFault;
    result.ok = result.answer.ok && result.httpStatus == 200;
    if (!result.ok)
        result.error = result.answer.error.isEmpty() ? reply.errorString() : result.answer.error;
    return result;
}

SoapCallResult SoapTransport::call(const SoapElement& operation, const QString& messageId) {
    SoapCallResult result;
    // The description is read on the first call that needs it; a failure returns unanswered with
    // its reason.
    if (needsDescription() && !readDescription(&result.error)) return result;
    const QString problem = m_settings.endpointProblem();
    if (!problem.isEmpty()) {
        result.error = problem;
        return result;
    }
    // Each call uses its own manager, so call works on a thread with no event loop of its own
    // running.
    QNetworkAccessManager manager;
    configure(manager);
    std::unique_ptr<QNetworkReply> reply(
        post(manager, operation.name, SoapEnvelope::compose(operation, messageId)));
    waitFor(*reply);
    return finish(*reply);
}

}  // namespace varnolt
