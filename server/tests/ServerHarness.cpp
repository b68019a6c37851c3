/*
 * Starts a real progress server for tests and talks SOAP to it. ServerHarness::start makes a
 * temporary folder, a self-signed certificate through openssl, a fresh database and an INI
 * configuration, then launch runs the server binary and reads the port it announces in its log;
 * stop and the destructor end the process and drop the database. SoapCaller builds envelopes with
 * QXmlStreamWriter and sends them over HTTPS that trusts only the harness certificate, with Basic
 * credentials of group and key. parse flattens an answer into a fault text, a plain result or rows
 * of fields. Each call runs its own event loop, so callers need none running.
 */
#include "ServerHarness.h"

#include "ProgressStore.h"
#include "ServerConfig.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSslConfiguration>
#include <QTimer>
#include <QUuid>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace varnolt::server::testing {

// Holds XML specials, double quotes and a non-ASCII letter, so the key has to come through byte
// for byte both in the INI file and in the Base64 of the Authorization header.
const QByteArray ServerHarness::kKey = "key of group seven: <&> \"ü\"";
// Goes into the configuration only as the output of ServerConfig::hashedKey (see start), while
// group 7's key is written there as it stands.
const QByteArray ServerHarness::kOtherKey = "group eight's own key";

namespace {

// Runs one statement on the cluster's maintenance database.
bool onCluster(const QString& cluster, const QString& sql, QString* error) {
    // A fresh connection name per call, so a later call never reuses a name that is still
    // registered.
    const QString name = QStringLiteral("harness-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    bool ok = false;
    {
        // The handle lives only in this block and is closed in it, so no copy is alive when
        // removeDatabase runs below; Qt warns about a connection still in use otherwise.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
        if (openConnection(db, cluster, error)) {
            QSqlQuery q(db);
            ok = q.exec(sql);
            // *error gets the driver's text only when the statement itself fails.
            if (!ok) *error = q.lastError().text();
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(name);
    return ok;
}

bool run(const QString& program, const QStringList& args, QString* error) {
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    // Waits at most 60 s; a timeout, a crash or a non-zero exit code all count as failure, with
    // the merged standard output and error as the text.
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        *error = program + QStringLiteral(" failed: ") + QString::fromLocal8Bit(p.readAll());
        return false;
    }
    return true;
}

}  // namespace

std::optional<QString> createDatabase(const QString& cluster, QString* error) {
    // Id128 gives 32 lower-case hex digits without dashes, so the name is a plain identifier that
    // needs no quoting in CREATE DATABASE and that dropDatabase's pattern matches again.
    const QString name = QStringLiteral("progress_") + QUuid::createUuid().toString(QUuid::Id128);
    if (!onCluster(cluster, QStringLiteral("CREATE DATABASE ") + name, error)) return std::nullopt;
    QString connection = cluster;
    // The new connection string is the cluster's with its dbname= entry swapped, e.g. "host=h
    // dbname=x" becomes "host=h dbname=progress_" followed by the 32 digits.
    connection.replace(QRegularExpression(QStringLiteral("dbname=\\S+")), QStringLiteral("dbname=") + name);
    return connection;
}

void dropDatabase(const QString& cluster, const QString& connection) {
    // Only a database name of createDatabase's form is ever dropped; any other connection string
    // is left alone, and a failed drop is ignored.
    const auto match = QRegularExpression(QStringLiteral("dbname=(progress_[0-9a-f]+)")).match(connection);
    QString ignored;
    if (match.hasMatch()) onCluster(cluster, QStringLiteral("DROP DATABASE IF EXISTS ") + match.captured(1), &ignored);
}

bool execute(const QString& connection, const QString& sql, QString* error) {
    return onCluster(connection, sql, error);
}

std::optional<QString> clusterConnection(QString* why) {
    // An unset variable and an empty one both count as no cluster.
    const QByteArray file = qgetenv("VARNOLT_TEST_PG_FILE");
    if (file.isEmpty()) {
        *why = QStringLiteral("VARNOLT_TEST_PG_FILE is not set (run through ctest)");
        return std::nullopt;
    }
    QFile f(QString::fromLocal8Bit(file));
    if (!f.open(QIODevice::ReadOnly)) {
        // When the connection file cannot be read, a sibling file with "unavailable" in place of
        // "connection" in its path may hold the reason, which becomes the skip message.
        QFile reason(QString::fromLocal8Bit(file).replace(QStringLiteral("/connection"), QStringLiteral("/unavailable")));
        *why = reason.open(QIODevice::ReadOnly) ? QString::fromUtf8(reason.readAll()).trimmed()
                                                : QStringLiteral("no PostgreSQL test cluster");
        return std::nullopt;
    }
    return QString::fromUtf8(f.readAll()).trimmed();
}

ServerHarness::~ServerHarness() { stop(); }

bool ServerHarness::start(const QString& cluster, QString* error, const QStringList& arguments) {
    // Each start gets a new temporary folder; certificate, key, configuration and pack folder all
    // live in it and are removed with it.
    m_dir = std::make_unique<QTemporaryDir>();
    if (!m_dir->isValid()) {
        *error = QStringLiteral("no temporary folder");
        return false;
    }
    const QString dir = m_dir->path();
    if (!run(QStringLiteral("openssl"),
             {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
              "-keyout", dir + "/server.key", "-out", dir + "/server.crt", "-days", "2", "-subj",
              "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1"},
             error))
        return false;
    QFile cert(dir + "/server.crt");
    cert.open(QIODevice::ReadOnly);
    // Kept for SoapCaller, which trusts this certificate alone.
    m_certificate = QSslCertificate(cert.readAll(), QSsl::Pem);

    // Kept so stop can drop the database through the cluster's maintenance connection.
    m_cluster = cluster;
    const auto database = createDatabase(cluster, error);
    if (!database) return false;
    m_database = *database;

    // The pack folder exists before the server starts.
    QDir().mkpath(packFolder());
    QFile config(dir + "/server.ini");
    config.open(QIODevice::WriteOnly);
    // port = 0 lets the system pick a free port, which launch then reads from the log;
    // password_iterations fixes hashing at 1000 rounds.
    config.write("# written by the test harness\n[server]\nlisten = 127.0.0.1\nport = 0\n"
                 "certificate = server.crt\nkey = server.key\npacks = packs\npassword_iterations = 1000\n"
                 "[database]\nconnection = " + m_database.toUtf8() + "\n[groups]\n7 = " + kKey +
                 "\n8 = " + ServerConfig::hashedKey(kOtherKey).toUtf8() + "\n");
    config.close();

    // Kept so crashAndRestart can start the server again with the same configuration and database.
    m_arguments = QStringList{"--config", dir + "/server.ini"} + arguments;
    return launch(error);
}

bool ServerHarness::launch(QString* error) {
    m_process = std::make_unique<QProcess>();
    m_process->setProcessChannelMode(QProcess::MergedChannels);
    // VARNOLT_PROGRESS_SERVER is a macro holding the server binary's path.
    m_process->start(QStringLiteral(VARNOLT_PROGRESS_SERVER), m_arguments);
    static const QRegularExpression listening(QStringLiteral("listening on \\S+ port (\\d+)"));
    QElapsedTimer waited;
    waited.start();
    QByteArray output;
    while (waited.elapsed() < 60000) {
        // Waits for output in steps of 1 s and stops early only when none came and the process is
        // no longer running; otherwise it keeps reading until 60 s have passed.
        if (!m_process->waitForReadyRead(1000) && m_process->state() != QProcess::Running) break;
        output += m_process->readAll();
        // The whole output so far is matched each time, since the listening line may arrive split
        // over several reads.
        const auto match = listening.match(QString::fromUtf8(output));
        if (match.hasMatch()) {
            // Later output stays in the process's buffer until serverLog, crashAndRestart or stop
            // collect it.
            m_log += output;
            m_port = quint16(match.captured(1).toUInt());
            return true;
        }
    }
    output += m_process->readAll();
    m_log += output;
    *error = QStringLiteral("the server did not start: ") + QString::fromUtf8(m_log);
    return false;
}

bool ServerHarness::crashAndRestart(QString* error) {
    if (m_process) {
        // kill sends SIGKILL, so the server cannot end its transactions; the database is kept and
        // launch runs the same arguments again, on a new port.
        m_process->kill();
        m_process->waitForFinished(10000);
        m_log += m_process->readAll();
        m_process.reset();
    }
    return launch(error);
}

QByteArray ServerHarness::serverLog() {
    if (m_process) m_log += m_process->readAll();
    return m_log;
}

void ServerHarness::stop() {
    if (m_process) {
        // terminate sends SIGTERM, which main turns into a clean quit; only after 10 s without
        // exit is the process killed.
        m_process->terminate();
        if (!m_process->waitForFinished(10000)) m_process->kill(), m_process->waitForFinished(5000);
        m_log += m_process->readAll();
        m_process.reset();
    }
    // Cleared after dropping, so a second stop, such as the destructor after an explicit one, does
    // nothing more.
    if (!m_database.isEmpty()) {
        dropDatabase(m_cluster, m_database);
        m_database.clear();
    }
}

SoapCaller::SoapCaller(const ServerHarness& server, int group, QByteArray key)
    : m_server(server), m_group(group), m_key(std::move(key)) {}

QNetworkRequest SoapCaller::soapRequest(const QString& operation) const {
    QNetworkRequest r = request(QStringLiteral("/progress"));
    r.setHeader(QNetworkRequest::ContentTypeHeader, "text/xml; charset=utf-8");
    r.setRawHeader("SOAPAction", "\"urn:varnolt:progress/" + operation.toUtf8() + '"');
    return r;
}

QNetworkRequest SoapCaller::request(const QString& path) const {
    QNetworkRequest request(QUrl(m_server.baseUrl() + path));
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    // Replaces the CA list with the harness certificate alone, so the handshake succeeds only
    // against this server.
    tls.setCaCertificates({m_server.certificate()});
    request.setSslConfiguration(tls);
    // A null key sends no Authorization header at all; otherwise the credentials are the group
    // number, a colon and the raw key, e.g. "7:" followed by kKey, in Base64.
    if (!m_key.isNull())
        request.setRawHeader("Authorization",
                             "Basic " + (QByteArray::number(m_group) + ':' + m_key).toBase64());
    return request;
}

HttpAnswer SoapCaller::collect(QNetworkReply* reply) {
    HttpAnswer answer;
    answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    answer.body = reply->readAll();
    // Header names are lower-cased so lookups such as "content-length" do not depend on the
    // server's spelling.
    for (const auto& h : reply->rawHeaderPairs()) answer.headers.insert(h.first.toLower(), h.second);
    // Status 0 means no HTTP answer arrived, and only then is the network error kept.
    if (answer.status == 0) answer.error = reply->errorString();
    return answer;
}

HttpAnswer SoapCaller::send(const QString& method, const QString& path, const QByteArray& body,
                            const QByteArray& action) {
    QNetworkRequest r = request(path);
    QNetworkReply* reply = nullptr;
    if (method == QLatin1String("POST")) {
        r.setHeader(QNetworkRequest::ContentTypeHeader, "text/xml; charset=utf-8");
        // A null action leaves out the SOAPAction header, which the bad-request cases rely on.
        if (!action.isNull()) r.setRawHeader("SOAPAction", action);
        reply = m_network.post(r, body);
    } else if (method == QLatin1String("HEAD")) {
        reply = m_network.head(r);
    } else {
        reply = m_network.get(r);
    }
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // The loop ends at the reply's finish or after 30 s, whichever comes first; a reply still
    // running then is aborted and reported with status 0.
    QTimer::singleShot(30000, &loop, &QEventLoop::quit);
    loop.exec();
    HttpAnswer answer;
    if (!reply->isFinished()) {
        reply->abort();
        answer.error = QStringLiteral("no answer within 30 s");
    } else {
        answer = collect(reply);
    }
    reply->deleteLater();
    return answer;
}

QList<SoapAnswer> SoapCaller::callTogether(int times, const QString& operation, const Params& params,
                                           const QString& messageId,
                                           const QList<std::pair<QString, QByteArray>>& arrays) {
    const QByteArray body = envelope(operation, params, messageId, arrays);
    // One QNetworkAccessManager per copy, so the copies do not share a pooled connection and reach
    // the server side by side.
    std::vector<std::unique_ptr<QNetworkAccessManager>> networks;
    QList<QNetworkReply*> replies;
    QEventLoop loop;
    int open = times;
    for (int i = 0; i < times; ++i) {
        networks.push_back(std::make_unique<QNetworkAccessManager>());
        QNetworkReply* reply = networks.back()->post(soapRequest(operation), body);
        // open counts the replies still running; the last to finish ends the loop, and 60 s end it
        // regardless.
        QObject::connect(reply, &QNetworkReply::finished, &loop, [&] {
            if (--open == 0) loop.quit();
        });
        replies.append(reply);
    }
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    loop.exec();
    QList<SoapAnswer> answers;
    for (QNetworkReply* reply : replies) {
        // A reply still running after 60 s becomes an answer with status 0.
        answers.append(parse(reply->isFinished() ? collect(reply) : HttpAnswer{}));
        // Replies are freed here, before their managers go when the function returns.
        delete reply;
    }
    return answers;
}

HttpAnswer SoapCaller::post(const QByteArray& body, const QByteArray& action) {
    return send(QStringLiteral("POST"), QStringLiteral("/progress"), body, action);
}

HttpAnswer SoapCaller::get(const QString& path, bool head) {
    return send(head ? QStringLiteral("HEAD") : QStringLiteral("GET"), path, {}, {});
}

QByteArray SoapCaller::envelope(const QString& operation, const Params& params, const QString& messageId,
                               const QList<std::pair<QString, QByteArray>>& arrays) {
    const QString ns = QStringLiteral("urn:varnolt:progress");
    const QString env = QStringLiteral("http://schemas.xmlsoap.org/soap/envelope/");
    QByteArray body;
    QXmlStreamWriter w(&body);
    w.writeStartDocument();
    w.writeNamespace(env, QStringLiteral("soap"));
    w.writeStartElement(env, QStringLiteral("Envelope"));
    // The Header and its MessageId are written only when an id is given.
    if (!messageId.isEmpty()) {
        w.writeStartElement(env, QStringLiteral("Header"));
        w.writeStartElement(QStringLiteral("MessageId"));
        w.writeDefaultNamespace(ns);
        w.writeCharacters(messageId);
        w.writeEndElement();
        w.writeEndElement();
    }
    w.writeStartElement(env, QStringLiteral("Body"));
    w.writeStartElement(operation);
    // The service namespace becomes the default on the operation element, so the parameter
    // elements written next carry it without a prefix.
    w.writeDefaultNamespace(ns);
    for (const auto& [name, value] : params) w.writeTextElement(name, value);
    // Array parameters go in as raw XML; a marker is replaced after the writer is done.
    for (const auto& [name, xml] : arrays) {
        w.writeStartElement(name);
        // The writer escapes text, so raw XML cannot go through writeCharacters; a marker such as
        // "@@ARRAY-aryResults@@" holds its place and needs no escaping itself.
        w.writeCharacters(QStringLiteral("@@ARRAY-") + name + QStringLiteral("@@"));
        w.writeEndElement();
    }
    w.writeEndElement();
    w.writeEndElement();
    w.writeEndElement();
    w.writeEndDocument();
    // Each marker is replaced by the given bytes unchecked, so array XML reaches the server
    // exactly as the test wrote it.
    for (const auto& [name, xml] : arrays) body.replace("@@ARRAY-" + name.toUtf8() + "@@", xml);
    return body;
}

SoapAnswer SoapCaller::call(const QString& operation, const Params& params, const QString& messageId,
                            const QList<std::pair<QString, QByteArray>>& arrays) {
    // The SOAPAction is the operation's URN inside double quotes, e.g.
    // "urn:varnolt:progress/E2_UserLogon" with the quotes.
    return parse(post(envelope(operation, params, messageId, arrays),
                      "\"urn:varnolt:progress/" + operation.toUtf8() + '"'));
}

SoapAnswer SoapCaller::parse(const HttpAnswer& http) {
    SoapAnswer out;
    // The status is kept even when the body is empty or not XML; every other field then stays
    // empty.
    out.status = http.status;
    QXmlStreamReader r(http.body);
    // readNextStartElement steps into a child on each call, so continue walks down through
    // Envelope, Body, Fault and any *Response element, while skipCurrentElement below passes over
    // everything else, Header included.
    while (r.readNextStartElement()) {
        const QStringView name = r.name();
        if (name == QLatin1String("Envelope") || name == QLatin1String("Body") || name == QLatin1String("Fault") ||
            name.endsWith(QLatin1String("Response")))
            continue;
        if (name == QLatin1String("faultstring")) {
            out.fault = r.readElementText();
            continue;
        }
        // For <E2_CreateUserResult>42</E2_CreateUserResult> result is "42" and rows stay empty;
        // for a Result holding two structUserPhonemeProgress items, each item becomes one row.
        if (name.endsWith(QLatin1String("Result"))) {
            out.hasResult = true;
            QMap<QString, QString> single;
            // Reads the Result's children one level down; text directly inside it goes to result,
            // and the loop ends at the Result's own end tag, since the inner loop consumes each
            // child's end tag.
            while (!r.atEnd()) {
                r.readNext();
                if (r.isCharacters()) out.result += r.text();
                if (r.isEndElement()) break;
                if (!r.isStartElement()) continue;
                const QString child = r.name().toString();
                // A leaf child is a structure's field; a child with children is an array item.
                QMap<QString, QString> item;
                QString text;
                // A child counts as a leaf until a start element appears inside it;
                // readElementText then consumes each grandchild whole, so an array item's fields
                // are read only one level deep.
                bool leaf = true;
                while (!r.atEnd()) {
                    r.readNext();
                    if (r.isCharacters()) text += r.text();
                    else if (r.isStartElement()) {
                        leaf = false;
                        item.insert(r.name().toString(), r.readElementText());
                    } else if (r.isEndElement()) break;
                }
                // Leaf children of one Result form a single structure row, appended after any
                // array items.
                if (leaf) single.insert(child, text);
                else out.rows.append(item);
            }
            if (!single.isEmpty()) out.rows.append(single);
            // Trimmed, since whitespace between child elements is gathered too.
            out.result = out.result.trimmed();
            continue;
        }
        r.skipCurrentElement();
    }
    return out;
}

}  // namespace varnolt::server::testing
