/*
 * Builds a ServerConfig from the command line and an optional INI file given by --config. File
 * values are read first, and each command-line option then replaces its file value one by one.
 * Groups from both sources are added to the same table as SHA-256 key digests. Numbers, addresses
 * and required settings are checked only after both sources are merged. Any failure, and also
 * --help, returns nullopt with the message or help text in *error.
 */
#include "ServerConfig.h"

#include <QCommandLineParser>
#include <QCryptographicHash>
#include <QRegularExpression>
#include <QFileInfo>
#include <QFile>

namespace varnolt::server {

namespace {

// Accepts 0 to 65535, and 0 is allowed. On failure *port is left untouched, so a rejected "70000"
// keeps the previous port.
bool parsePort(const QString& text, quint16* port) {
    bool ok = false;
    const int v = text.toInt(&ok);
    if (!ok || v < 0 || v > 65535) return false;
    *port = quint16(v);
    return true;
}

// The id is trimmed before parsing, so " 7" is group 7. The key itself is not trimmed. A group
// whose id was already seen is inserted again under the same id.
bool addGroup(ServerConfig& c, const QString& id, const QString& key, QString* error) {
    bool ok = false;
    const int group = id.trimmed().toInt(&ok);
    if (!ok) {
        *error = QStringLiteral("A group id must be a whole number, not \"%1\".").arg(id);
        return false;
    }
    if (key.isEmpty()) {
        *error = QStringLiteral("Group %1 has an empty key.").arg(group);
        return false;
    }
    // keyDigest decides whether the text is already a digest or a plain key that must be hashed.
    c.groups.insert(group, ServerConfig::keyDigest(key));
    return true;
}

// A plain INI reader: "[section]", "key = value", '#' or ';' comments. Values are taken as
// written (QSettings would split them at commas and unescape them, changing a key).
bool readIni(const QString& file, QMap<QString, QString>* values, QString* error) {
    // Lines are numbered as they are read, including blank and comment lines, so an error names
    // the real line in the file. A key is stored as "section/key", so "port = 8443" under [server]
    // becomes "server/port". A key before any section is stored as "/key". A repeated key keeps
    // its last value.
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) {
        *error = QStringLiteral("The configuration file %1 cannot be read.").arg(file);
        return false;
    }
    QString section;
    int number = 0;
    while (!f.atEnd()) {
        ++number;
        const QString line = QString::fromUtf8(f.readLine()).trimmed();
        if (line.isEmpty() || line.startsWith('#') || line.startsWith(';')) continue;
        if (line.startsWith('[') && line.endsWith(']')) {
            section = line.mid(1, line.size() - 2).trimmed();
            continue;
        }
        // Only the first '=' splits the line, so a value may contain '='. A line with no '=' (-1)
        // or with an empty key (0) is rejected.
        const qsizetype eq = line.indexOf('=');
        if (eq <= 0) {
            *error = QStringLiteral("%1, line %2: expected key = value.").arg(file).arg(number);
            return false;
        }
        values->insert(section + '/' + line.left(eq).trimmed(), line.mid(eq + 1).trimmed());
    }
    return true;
}

}  // namespace

// Returns the form that keyDigest accepts back: "sha256:" followed by 64 lowercase hex digits.
// keyDigest turns that text into the same 32 bytes it would compute by hashing the plain UTF-8
// key.
QString ServerConfig::hashedKey(const QByteArray& key) {
    return QStringLiteral("sha256:") +
           QString::fromLatin1(QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex());
}

QByteArray ServerConfig::keyDigest(const QString& value) {
    // Exactly 64 hex digits of either case are needed. Any other value, such as "sha256:abc", is
    // hashed as if it were a plain key.
    static const QRegularExpression hashed(QStringLiteral("^sha256:([0-9a-fA-F]{64})$"));
    const auto match = hashed.match(value);
    if (match.hasMatch()) return QByteArray::fromHex(match.captured(1).toLatin1());
    return QCryptographicHash::hash(value.toUtf8(), QCryptographicHash::Sha256);
}

std::optional<ServerConfig> ServerConfig::fromArguments(const QStringList& arguments, QString* error) {
    QCommandLineParser p;
    p.setApplicationDescription(QStringLiteral(
        "Keeps the progress of a school's Varnolt installations in PostgreSQL and serves it over HTTPS."));
    p.addHelpOption();
    const QCommandLineOption config({QStringLiteral("c"), QStringLiteral("config")},
                                    QStringLiteral("Read settings from this INI file."), QStringLiteral("file"));
    const QCommandLineOption listen(QStringLiteral("listen"), QStringLiteral("Address to listen on."),
                                    QStringLiteral("address"));
    const QCommandLineOption port(QStringLiteral("port"), QStringLiteral("Port to listen on (0: any free one)."),
                                  QStringLiteral("port"));
    const QCommandLineOption certificate(QStringLiteral("certificate"),
                                         QStringLiteral("TLS certificate (PEM, may hold the chain)."),
                                         QStringLiteral("file"));
    const QCommandLineOption key(QStringLiteral("key"), QStringLiteral("TLS private key (PEM)."),
                                 QStringLiteral("file"));
    const QCommandLineOption database(QStringLiteral("database"),
                                      QStringLiteral("PostgreSQL connection (libpq key=value pairs)."),
                                      QStringLiteral("connection"));
    const QCommandLineOption packs(QStringLiteral("packs"), QStringLiteral("Folder of content packs to serve."),
                                   QStringLiteral("folder"));
    const QCommandLineOption group(QStringLiteral("group"),
                                   QStringLiteral("A group and its key as id:key (repeatable; a key here is "
                                                  "visible to other users of the machine, prefer the file)."),
                                   QStringLiteral("id:key"));
    const QCommandLineOption iterations(QStringLiteral("password-iterations"),
                                        QStringLiteral("PBKDF2 iterations for new password hashes."),
                                        QStringLiteral("count"));
    const QCommandLineOption workers(QStringLiteral("workers"),
                                     QStringLiteral("Threads (and database connections) serving requests."),
                                     QStringLiteral("count"));
    const QCommandLineOption maxRequest(QStringLiteral("max-request-bytes"),
                                        QStringLiteral("Largest request accepted, headers included; "
                                                       "a larger one gets 413 and its connection is closed."),
                                        QStringLiteral("bytes"));
    const QCommandLineOption hashKey(QStringLiteral("hash-key"),
                                     QStringLiteral("Read a group key from standard input, print the form to "
                                                    "put in [groups] (sha256:...) and stop."));
    p.addOptions({config, listen, port, certificate, key, database, packs, group, iterations, workers, maxRequest,
                  hashKey});
    if (!p.parse(arguments)) {
        *error = p.errorText();
        return std::nullopt;
    }
    // The help text is returned through *error, the same way as a failure.
    if (p.isSet(QStringLiteral("help"))) {
        *error = p.helpText();
        return std::nullopt;
    }

    ServerConfig c;
    QString listenText, portText, iterationsText, workersText, maxRequestText;
    // Only the file's text is read here. Port, listen address and counts stay as text until the
    // command line has had its chance to replace them.
    if (p.isSet(config)) {
        const QString file = p.value(config);
        QMap<QString, QString> v;
        if (!readIni(file, &v, error)) return std::nullopt;
        listenText = v.value(QStringLiteral("server/listen"));
        portText = v.value(QStringLiteral("server/port"));
        c.certificate = v.value(QStringLiteral("server/certificate"));
        c.key = v.value(QStringLiteral("server/key"));
        c.packs = v.value(QStringLiteral("server/packs"));
        iterationsText = v.value(QStringLiteral("server/password_iterations"));
        workersText = v.value(QStringLiteral("server/workers"));
        maxRequestText = v.value(QStringLiteral("server/max_request_bytes"));
        c.database = v.value(QStringLiteral("database/connection"));
        // "groups/" has 7 characters, so mid(7) leaves the id. Groups are visited in the map's key
        // order, and the first bad one stops parsing.
        for (auto it = v.cbegin(); it != v.cend(); ++it)
            if (it.key().startsWith(QLatin1String("groups/")) &&
                !addGroup(c, it.key().mid(7), it.value(), error))
                return std::nullopt;
        // Relative paths in the file are relative to the file, not to where the server started.
        const QString base = QFileInfo(file).absolutePath();
        // Only these three paths are rebased; the database setting is a connection string, not a
        // path. For example, certificate = tls/cert.pem in /etc/v/server.ini becomes
        // /etc/v/tls/cert.pem. Absolute and empty paths are kept as written.
        for (QString* path : {&c.certificate, &c.key, &c.packs})
            if (!path->isEmpty() && QFileInfo(*path).isRelative()) *path = base + '/' + *path;
    }
    // These assignments come after the file is read, so the command line wins. A relative path
    // given here stays relative to the working directory.
    if (p.isSet(listen)) listenText = p.value(listen);
    if (p.isSet(port)) portText = p.value(port);
    if (p.isSet(certificate)) c.certificate = p.value(certificate);
    if (p.isSet(key)) c.key = p.value(key);
    if (p.isSet(packs)) c.packs = p.value(packs);
    if (p.isSet(database)) c.database = p.value(database);
    if (p.isSet(iterations)) iterationsText = p.value(iterations);
    if (p.isSet(workers)) workersText = p.value(workers);
    if (p.isSet(maxRequest)) maxRequestText = p.value(maxRequest);
    // The text is split at the first colon, so "3:a:b" gives group 3 with key "a:b". A missing
    // colon or an empty id (colon at 0) is refused.
    for (const QString& g : p.values(group)) {
        const qsizetype colon = g.indexOf(':');
        if (colon <= 0) {
            *error = QStringLiteral("--group takes id:key.");
            return std::nullopt;
        }
        if (!addGroup(c, g.left(colon), g.mid(colon + 1), error)) return std::nullopt;
    }

    // An empty address leaves c.listen as it was. Only a literal IP address is accepted, not a
    // host name.
    if (!listenText.isEmpty() && !c.listen.setAddress(listenText)) {
        *error = QStringLiteral("\"%1\" is not an IP address to listen on.").arg(listenText);
        return std::nullopt;
    }
    if (!portText.isEmpty() && !parsePort(portText, &c.port)) {
        *error = QStringLiteral("\"%1\" is not a port number.").arg(portText);
        return std::nullopt;
    }
    // A value is checked only when some source gave it; otherwise the default in ServerConfig
    // stays. Because the check comes after merging, a bad file value that the command line
    // replaces is never reported.
    if (!iterationsText.isEmpty()) {
        bool ok = false;
        c.passwordIterations = iterationsText.toInt(&ok);
        if (!ok || c.passwordIterations < 1) {
            *error = QStringLiteral("password_iterations must be a positive whole number.");
            return std::nullopt;
        }
    }
    if (!workersText.isEmpty()) {
        bool ok = false;
        c.workers = workersText.toInt(&ok);
        // Each worker is also a database connection, which is why the count has an upper limit as
        // well as a lower one.
        if (!ok || c.workers < 1 || c.workers > 64) {
            *error = QStringLiteral("workers must be a whole number from 1 to 64.");
            return std::nullopt;
        }
    }
    if (!maxRequestText.isEmpty()) {
        bool ok = false;
        c.maxRequestBytes = maxRequestText.toLongLong(&ok);
        // There is a lower limit only. Anything from kSmallestRequestLimit up to what toLongLong
        // can hold is accepted.
        if (!ok || c.maxRequestBytes < kSmallestRequestLimit) {
            *error = QStringLiteral("max_request_bytes must be a whole number of at least %1.")
                         .arg(kSmallestRequestLimit);
            return std::nullopt;
        }
    }
    // These required settings can come from either source, so they are checked only once both have
    // been merged.
    if (c.certificate.isEmpty() || c.key.isEmpty()) {
        *error = QStringLiteral("The server speaks HTTPS only: give a certificate and its key.");
        return std::nullopt;
    }
    if (c.database.isEmpty()) {
        *error = QStringLiteral("No database connection is configured ([database] connection).");
        return std::nullopt;
    }
    // An empty group table is refused because no request could be accepted.
    if (c.groups.isEmpty()) {
        *error = QStringLiteral("No group is configured ([groups] id = key): nobody could use the server.");
        return std::nullopt;
    }
    return c;
}

}  // namespace varnolt::server
