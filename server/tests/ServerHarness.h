// A real varnolt-progress-server for tests and the benchmark: a fresh PostgreSQL database in
// the throwaway cluster, a self-signed certificate made with openssl, the server process on a
// loopback port, and a minimal SOAP caller that trusts exactly that certificate.
#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QNetworkAccessManager>
#include <QProcess>
#include <QSslCertificate>
#include <QString>
#include <QTemporaryDir>

#include <memory>
#include <optional>
#include <utility>

namespace varnolt::server::testing {

// The connection string of the throwaway cluster (from VARNOLT_TEST_PG_FILE), or nullopt with
// *why when there is none.
std::optional<QString> clusterConnection(QString* why);

// A fresh database in the cluster; its connection string, or nullopt with *error.
std::optional<QString> createDatabase(const QString& cluster, QString* error);
// Removes a database createDatabase made.
void dropDatabase(const QString& cluster, const QString& connection);
// Runs one statement on a database; false with *error.
bool execute(const QString& connection, const QString& sql, QString* error);

class ServerHarness {
public:
    // Groups the server is configured with: 7 and 8 (keys below).
    static constexpr int kGroup = 7;
    static constexpr int kOtherGroup = 8;
    static const QByteArray kKey;
    static const QByteArray kOtherKey;

    ServerHarness() = default;
    ~ServerHarness();

    // Makes the database, certificate and pack folder and starts the server; false with *error.
    // `arguments` go to the server after its configuration file.
    bool start(const QString& cluster, QString* error, const QStringList& arguments = {});
    void stop();
    // Kills the server at once (SIGKILL, no clean-up) and starts it again on the same database;
    // false with *error. The port changes.
    bool crashAndRestart(QString* error);

    quint16 port() const { return m_port; }
    qint64 processId() const { return m_process ? m_process->processId() : 0; }
    QString baseUrl() const { return QStringLiteral("https://127.0.0.1:%1").arg(m_port); }
    QString packFolder() const { return m_dir->path() + QStringLiteral("/packs"); }
    QString scratchFolder() const { return m_dir->path(); }
    // The server's own database, for checks that look at what was stored.
    QString databaseConnection() const { return m_database; }
    const QSslCertificate& certificate() const { return m_certificate; }
    // What the server has written to standard error so far.
    QByteArray serverLog();

private:
    bool launch(QString* error);

    std::unique_ptr<QTemporaryDir> m_dir;
    QStringList m_arguments;
    std::unique_ptr<QProcess> m_process;
    QSslCertificate m_certificate;
    QString m_cluster;
    QString m_database;
    quint16 m_port = 0;
    QByteArray m_log;
};

// An HTTP answer as the tests look at it.
struct HttpAnswer {
    int status = 0;  // 0: no answer (network or TLS error)
    QByteArray body;
    QMap<QByteArray, QByteArray> headers;  // lower-case names
    QString error;
};

// What a SOAP answer held.
struct SoapAnswer {
    int status = 0;
    QString fault;                        // faultstring, empty when none
    QString result;                       // a plain result's text
    QList<QMap<QString, QString>> rows;   // a structure (one row) or an array's items
    bool hasResult = false;
};

class SoapCaller {
public:
    SoapCaller(const ServerHarness& server, int group, QByteArray key);

    using Params = QList<std::pair<QString, QString>>;
    // Calls an operation; `arrays` are array parameters as raw inner XML.
    SoapAnswer call(const QString& operation, const Params& params, const QString& messageId = {},
                    const QList<std::pair<QString, QByteArray>>& arrays = {});
    static QByteArray envelope(const QString& operation, const Params& params, const QString& messageId,
                               const QList<std::pair<QString, QByteArray>>& arrays = {});
    // A POST to the service with this caller's credentials and the operation's SOAPAction.
    QNetworkRequest soapRequest(const QString& operation) const;
    static HttpAnswer collect(QNetworkReply* reply);

    // Sends the same call `times` times at once (each on its own connection) and waits for all.
    QList<SoapAnswer> callTogether(int times, const QString& operation, const Params& params,
                                   const QString& messageId,
                                   const QList<std::pair<QString, QByteArray>>& arrays = {});
    // Posts a raw body with the given SOAPAction.
    HttpAnswer post(const QByteArray& body, const QByteArray& action);
    HttpAnswer get(const QString& path, bool head = false);

    static SoapAnswer parse(const HttpAnswer& http);

private:
    QNetworkRequest request(const QString& path) const;
    HttpAnswer send(const QString& method, const QString& path, const QByteArray& body,
                    const QByteArray& action);

    const ServerHarness& m_server;
    int m_group;
    QByteArray m_key;
    QNetworkAccessManager m_network;
};

}  // namespace varnolt::server::testing
