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
    int groupId = 0;        // GROUP
    QString groupKey;       // HTTP Basic password; empty: no authentication sent
    QString caFile;         // a school's own CA certificates (PEM), added to the system's
    int registrationId = 0; // this installation's number on the server; 0 when none is known
    bool recordData = false;  // RECORD_DATA: whether reports are sent at all
    int timeoutMs = 10000;    // every call ends by then

    // The endpoint from the local service description file when it exists (its soap:address),
    // otherwise from WSDL without its query ("...?wsdl"); the key from the group key file beside
    // the configuration; the CA file from PROGRESS_CA_FILE; the installation number from
    // REGISTRATION_ID.
    static ProgressServerSettings fromConfig(const AppConfig& config);
    // The name of the group key file in the configuration folder.
    static QString groupKeyFile(const AppConfig& config);

    // Why requests may not go to the endpoint, or empty: only https, or plain http to a
    // loopback address, so that neither the group key nor a learner's data crosses a network
    // in the clear.
    QString endpointProblem() const;
};

// The address inside a service description: the location of its soap:address (any prefix);
// empty when there is none.
QString serviceAddressFromDescription(const QByteArray& description);

}  // namespace varnolt
