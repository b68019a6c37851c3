// The progress server's data in PostgreSQL: its own schema ("varnolt_progress"), created and
// upgraded on start, and one method per service operation. Every value reaches SQL as a bound
// value. One store (and connection) per thread; concurrent stores on one database are safe.
#pragma once

#include "SoapMessage.h"

#include <QHash>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>

#include <stdexcept>

namespace varnolt::server {

// Opens a QPSQL connection from a libpq-style connection string ("host=... port=... dbname=...
// user=... password=..."; other keys become connect options, connect_timeout=10 unless given).
// The password is set only while the connection opens and cleared at once, so it is not kept in
// the connection's settings, and it is masked in *error.
bool openConnection(QSqlDatabase& db, const QString& connection, QString* error);

// A request the store refuses or cannot serve; becomes a SOAP fault.
struct ServiceFault {
    enum class Side { Client, Server };
    Side side;
    QString text;
};

class ProgressStore {
public:
    // The newest schema version this server knows.
    static constexpr int kSchemaVersion = 1;

    // connection: libpq key=value pairs separated by spaces ("host=... port=... dbname=...
    // user=... password=..."); a password may also come from PGPASSWORD or a .pgpass file.
    ProgressStore(QString connection, int passwordIterations);
    ~ProgressStore();
    ProgressStore(const ProgressStore&) = delete;
    ProgressStore& operator=(const ProgressStore&) = delete;

    // Connects and brings the schema to kSchemaVersion; false with *error on failure (a
    // database of a newer schema is refused rather than written).
    bool open(QString* error);

    // Performs one operation for the authenticated group inside one transaction. A message id
    // seen before for the group returns the answer stored the first time and changes nothing.
    // Throws ServiceFault.
    QByteArray perform(const Operation& op, const SoapRequest& request, int group);

    // Forgets the message ids stored more than `days` days ago (an installation retries for
    // far less); the number forgotten, or -1 when the database failed.
    int forgetMessagesOlderThan(int days);

private:
    SoapResult dispatch(const Operation& op, const SoapRequest& request, int group);
    bool ensureOpen(QString* error);
    bool upgrade(QString* error);

    QString m_connection;
    QHash<QString, QSqlQuery> m_prepared;  // statement text -> its prepared query
    QString m_name;
    int m_passwordIterations;
};

}  // namespace varnolt::server
