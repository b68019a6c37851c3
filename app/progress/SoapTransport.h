// SoapTransport: posts one message to the progress server and reads the answer. TLS
// certificates are verified (against the system's CAs and a configured CA file); no proxy is
// used; the group id and key go as HTTP Basic authentication; every call has a time limit.
// When the settings name a service description, it is read first (once per transport, by the
// same rules) and its soap:address is where the messages go.
#pragma once

#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QString>

#include "progress/ProgressServerSettings.h"
#include "progress/SoapEnvelope.h"

class QNetworkAccessManager;
class QNetworkReply;

namespace varnolt {

struct SoapCallResult {
    bool ok = false;        // a well-formed answer without a fault
    bool answered = false;  // the server answered the message (ok, or a SOAP fault)
    int httpStatus = 0;
    QString error;          // why not ok; never holds the key
    SoapEnvelope::Answer answer;
};

class SoapTransport {
  public:
    explicit SoapTransport(ProgressServerSettings settings);

    const ProgressServerSettings& settings() const { return m_settings; }

    // Whether the service description still has to be read before a message can go.
    bool needsDescription() const { return !m_settings.description.isEmpty() && !m_described; }
    // The request for the service description (TLS and time limit as for messages; no
    // redirect). Invalid (empty URL) when its address may not be used.
    QNetworkRequest descriptionRequest() const;
    // Takes the endpoint from a description's answer; false with *error when it could not be
    // read or names no address that may be used.
    bool useDescription(QNetworkReply& reply, QString* error);
    // Reads the description now, waiting as call() does; false with *error.
    bool readDescription(QString* error);

    // The request for an operation: endpoint, SOAP action, content type, authentication, TLS
    // configuration and time limit. Invalid (empty URL) when the endpoint is not allowed.
    QNetworkRequest request(const QString& operation) const;
    // A network access manager that uses no proxy.
    static void configure(QNetworkAccessManager& manager);
    // Posts the envelope with the manager; the reply belongs to the caller.
    QNetworkReply* post(QNetworkAccessManager& manager, const QString& operation,
                        const QByteArray& envelope) const;
    // Reads a finished reply.
    static SoapCallResult finish(QNetworkReply& reply);

    // Sends the operation and waits for the answer in a local event loop that leaves user
    // input alone, so a window keeps painting; usable on any thread that has no event loop
    // running the call's manager.
    SoapCallResult call(const SoapElement& operation, const QString& messageId = {});

  private:
    QSslConfiguration tlsConfiguration() const;
    // Waits for a reply in a local event loop that leaves user input alone, at most the time
    // limit (and a second).
    void waitFor(QNetworkReply& reply) const;

    ProgressServerSettings m_settings;
    bool m_described = false;
};

}  // namespace varnolt
