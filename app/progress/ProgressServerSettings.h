// Where the progress server is and how the program proves which group it speaks for. The group
// key is a secret like the progress database's password: it lives in its own file that only the
// user can read, never in the configuration file, and is never logged.
#pragma once

#include <QString>
#include <QUrl>

namespace varnolt {

class AppConfig;

struct ProgressServerSettings {
    QUrl endpoint;          // where requests are posted
    // The service description's address when the endpoint is to be read from it (WSDL, when
    // there is no local description file); empty otherwise. Until it is read, endpoint holds
    // the description's address without its query, which is what our own server's description
    // names, so that the server's host is known (for its pack folder) without a round trip.
    QUrl description;
    int groupId = 0;        // GROUP
    QString groupKey;       // HTTP Basic password; empty: no authentication sent
    QString caFile;         // a school's own CA certificates (PEM), added to the system's
    int registrationId = 0; // this installation's number on the server; 0 when none is known
    bool recordData = false;  // RECORD_DATA: whether reports are sent at all
    int timeoutMs = 10000;    // every call ends by then

    // The endpoint from the local service description file when it exists (its soap:address),
    // otherwise WSDL as the description to read it from; the key from the group key file beside
    // the configuration; the CA file from PROGRESS_CA_FILE; the installation number from
    // REGISTRATION_ID.
    static ProgressServerSettings fromConfig(const AppConfig& config);
    // This installation's number on the progress server: REGISTRATION_ID when it holds a
    // positive number (a school may hand out its own), otherwise a random positive number made
    // now and written to the configuration, so that every later report carries the same one.
    // When the configuration cannot be rewritten the number serves this run only.
    static int registrationIdFor(AppConfig& config);
    // The name of the group key file in the configuration folder.
    static QString groupKeyFile(const AppConfig& config);

    // Why requests may not go to the endpoint, or empty: only https, or plain http to a
    // loopback address, so that neither the group key nor a learner's data crosses a network
    // in the clear.
    QString endpointProblem() const { return addressProblem(endpoint); }
    // The same rule for any address the program fetches from the server.
    static QString addressProblem(const QUrl& address);
};

// The address inside a service description: the location of its soap:address (any prefix);
// empty when there is none.
QString serviceAddressFromDescription(const QByteArray& description);

}  // namespace varnolt
