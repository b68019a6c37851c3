// A small SOAP answerer on a loopback port for the client's tests: it records every message it is
// sent, stores each report once by its message id, and answers through a replaceable handler. It
// can be stopped and started again on the same port, and serve TLS with a given certificate.
#pragma once

#include <QHostAddress>
#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponse>
#include <QSet>
#include <QSslCertificate>
#include <QSslKey>

#include <functional>
#include <memory>

#include "progress/SoapEnvelope.h"

namespace varnolt {

struct ReceivedMessage {
    QString operation;   // from the SOAPAction header, without the namespace
    QString messageId;   // from the header; empty for reads
    QByteArray authorization;
    QByteArray body;
    SoapElement request;  // the operation element
};

class LoopbackProgressServer {
  public:
    using Handler = std::function<QHttpServerResponse(const ReceivedMessage&)>;

    LoopbackProgressServer() { start(); }

    bool start(quint16 port = 0) {
        m_server = std::make_unique<QHttpServer>();
        if (!m_certificate.isNull()) m_server->sslSetup(m_certificate, m_key);
        m_server->route("/progress", QHttpServerRequest::Method::Post,
                        [this](const QHttpServerRequest& request) { return answer(request); });
        m_server->route("/service.wsdl", QHttpServerRequest::Method::Get, [this] {
            ++descriptionReads;
            if (description.isEmpty())
                return QHttpServerResponse(QHttpServerResponse::StatusCode::NotFound);
            return QHttpServerResponse("text/xml; charset=utf-8", description);
        });
        m_port = m_server->listen(QHostAddress::LocalHost, port ? port : m_port);
        return m_port != 0;
    }
    void stop() { m_server.reset(); }
    void useTls(const QSslCertificate& certificate, const QSslKey& key) {
        m_certificate = certificate;
        m_key = key;
        stop();
        start(m_port);
    }

    quint16 port() const { return m_port; }
    QString url(const QString& scheme = QStringLiteral("http")) const {
        return scheme + QStringLiteral("://127.0.0.1:") + QString::number(m_port) +
               QStringLiteral("/progress");
    }

    QList<ReceivedMessage> received;  // every message, repeats included
    QList<ReceivedMessage> stored;    // each report once, in the order first received
    Handler handler;                  // unset: every operation answers "<op>Result" 0
    QByteArray requiredAuthorization;  // when set, other credentials get 401
    QByteArray description;            // served at /service.wsdl; unset: 404
    int descriptionReads = 0;

    // A service description whose port is at `address`.
    static QByteArray describing(const QString& address) {
        return "<wsdl:definitions xmlns:wsdl='http://schemas.xmlsoap.org/wsdl/' "
               "xmlns:soap='http://schemas.xmlsoap.org/wsdl/soap/'><wsdl:service name='Varnolt'>"
               "<wsdl:port name='VarnoltSoap'><soap:address location='" +
               address.toUtf8() + "'/></wsdl:port></wsdl:service></wsdl:definitions>";
    }

    static QHttpServerResponse intResult(const QString& operation, int value) {
        return xml(QStringLiteral("<%1Response xmlns=\"urn:varnolt:progress\"><%1Result>%2"
                                  "</%1Result></%1Response>")
                       .arg(operation)
                       .arg(value));
    }
    static QHttpServerResponse xml(const QString& bodyContent,
                                   QHttpServerResponse::StatusCode status =
                                       QHttpServerResponse::StatusCode::Ok) {
        const QString envelope =
            QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?><s:Envelope "
                           "xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Body>") +
            bodyContent + QStringLiteral("</s:Body></s:Envelope>");
        return QHttpServerResponse("text/xml; charset=utf-8", envelope.toUtf8(), status);
    }

  private:
    QHttpServerResponse answer(const QHttpServerRequest& request) {
        ReceivedMessage m;
        QString action = QString::fromUtf8(request.value("SOAPAction"));
        action.remove(QLatin1Char('"'));
        m.operation = action.section(QLatin1Char('/'), -1);
        m.authorization = request.value("Authorization");
        m.body = request.body();
        const SoapEnvelope::Answer parsed = SoapEnvelope::parse(m.body);
        // The request's envelope reads like an answer: its header holds the message id.
        if (const SoapElement* op = parsed.body.children.isEmpty() ? nullptr
                                                                   : &parsed.body.children.first())
            m.request = *op;
        const int at = m.body.indexOf("<MessageId");
        if (at >= 0) {
            const int start = m.body.indexOf('>', at) + 1;
            m.messageId = QString::fromUtf8(m.body.mid(start, m.body.indexOf('<', start) - start));
        }
        received.append(m);
        if (!requiredAuthorization.isEmpty() && m.authorization != requiredAuthorization)
            return QHttpServerResponse(QHttpServerResponse::StatusCode::Unauthorized);
        if (handler) return handler(m);
        if (m.messageId.isEmpty() || !m_seen.contains(m.messageId)) {
            m_seen.insert(m.messageId);
            stored.append(m);
        }
        return intResult(m.operation, 0);
    }

    std::unique_ptr<QHttpServer> m_server;
    quint16 m_port = 0;
    QSet<QString> m_seen;
    QSslCertificate m_certificate;
    QSslKey m_key;
};

}  // namespace varnolt
