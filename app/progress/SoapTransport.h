// SoapTransport: posts one message to the progress server and reads the answer. TLS
// certificates are verified (against the system's CAs and a configured CA file); no proxy is
// used; the group id and key go as HTTP Basic authentication; every call has a time limit.
#pragma once

#include <QNetworkRequest>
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
    SoapCallResult call(const SoapElement& operation, const QString& messageId = {}) const;

  private:
    ProgressServerSettings m_settings;
};

}  // namespace varnolt
