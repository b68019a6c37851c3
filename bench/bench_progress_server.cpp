// Many installations uploading scores to one progress server at once: a real server process
// over TLS on a loopback port with a fresh PostgreSQL database. Each simulated installation
// keeps one connection and sends its next theme score as soon as the last one is answered
// (each with its own message id and item, as an installation's outbox would). Prints the
// throughput, the latency percentiles, and whether every answered score is stored exactly once.
//   bench_progress_server [--seconds 60] [--installations 40] [--workers 4]
// Uses the PostgreSQL cluster named by VARNOLT_TEST_PG_FILE, or starts a throwaway one.
#include "ProgressStore.h"
#include "ServerHarness.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSslConfiguration>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTimer>
#include <QUuid>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

#include <unistd.h>

using varnolt::server::testing::ServerHarness;

namespace {

// One simulated installation: it has its own QNetworkAccessManager, so it keeps its own
// connection. `user` is written as both the registration id and the user id of its scores. `sent`
// counts the uploads it has started, and gives each score its item number.
struct Installation {
    std::unique_ptr<QNetworkAccessManager> network;
    int user = 0;
    int sent = 0;
};

// QString::arg fills the lowest-numbered placeholder first, so both %1 take `user`, %2 the item
// number, %3 the message id and %4 the overall score `n % 101`. That keeps the score within 0 to
// 100 (for example n = 205 gives 5). Every score uses group 7, which storedScores counts.
QByteArray themeScore(int user, int n, const QString& messageId) {
    return QStringLiteral(
               "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
               "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\">"
               "<soap:Header><MessageId xmlns=\"urn:varnolt:progress\">%3</MessageId></soap:Header>"
               "<soap:Body><E2_AddUserThemeProgress xmlns=\"urn:varnolt:progress\">"
               "<nRegistrationId>%1</nRegistrationId><nGroupId>7</nGroupId><nUserId>%1</nUserId>"
               "<strThemeName>Bench theme</strThemeName><strItemName>item %2</strItemName>"
               "<nTitType>2</nTitType><nLevel>1</nLevel><nOverall>%4</nOverall><nPron>70</nPron>"
               "<nPitch>60</nPitch><nTiming>50</nTiming><nLoudness>40</nLoudness>"
               "</E2_AddUserThemeProgress></soap:Body></soap:Envelope>")
        .arg(user)
        .arg(n)
        .arg(messageId)
        .arg(n % 101)
        .toUtf8();
}

// -1 means the connection or the query failed, so the final check reports a mismatch instead of a
// plausible count.
int storedScores(const QString& connection) {
    int n = -1;
    {
        // A named connection keeps this check apart from Qt's default connection.
        QSqlDatabase db = QSqlDatabase::addDatabase("QPSQL", "bench-check");
        QString error;
        if (varnolt::server::openConnection(db, connection, &error)) {
            QSqlQuery q(db);
            if (q.exec("SELECT COUNT(*) FROM varnolt_progress.theme_progress WHERE group_id = 7") && q.next())
                n = q.value(0).toInt();
        }
    }
    QSqlDatabase::removeDatabase("bench-check");
    return n;
}

// CPU seconds (user + system) a process has used so far, from /proc.
double cpuSeconds(qint64 pid) {
    // Returns 0 when /proc cannot be read, so the caller's before/after difference then shows no
    // usage.
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!f.open(QIODevice::ReadOnly)) return 0;
    const QByteArray stat = f.readAll();
    // Fields after the command name (which may hold spaces) start after its closing bracket.
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13) return 0;
    // Dividing by the ticks per second from sysconf turns the tick counts into seconds.
    return double(fields[11].toLongLong() + fields[12].toLongLong()) / double(sysconf(_SC_CLK_TCK));
}

// Takes the vector by non-const reference because nth_element reorders it. Index p × size is
// clamped to the last element; with 200 samples, p = 0.99 gives index 198 and p = 1.0 gives 200,
// clamped to 199, the maximum. The values are stored in microseconds and returned in milliseconds.
double percentile(std::vector<qint64>& us, double p) {
    if (us.empty()) return 0;
    const size_t i = std::min(us.size() - 1, size_t(p * double(us.size())));
    std::nth_element(us.begin(), us.begin() + long(i), us.end());
    return double(us[i]) / 1000.0;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCommandLineParser p;
    p.addHelpOption();
    const QCommandLineOption seconds("seconds", "How long to upload.", "s", "60");
    const QCommandLineOption installations("installations", "Simulated installations.", "n", "40");
    const QCommandLineOption workers("workers", "The server's worker threads.", "n", "4");
    p.addOptions({seconds, installations, workers});
    p.process(app);
    const int duration = p.value(seconds).toInt();
    const int count = p.value(installations).toInt();

    // The cluster: the tests' one when given, else our own.
    QTemporaryDir pgDir;
    QString cluster;
    QString why;
    // `why` only explains a later failure: it is printed if the throwaway cluster also leaves no
    // connection file.
    if (auto given = varnolt::server::testing::clusterConnection(&why)) {
        cluster = *given;
    } else {
        const QString script = QStringLiteral(VARNOLT_SOURCE_DIR "/scripts/pg-test-cluster");
        QProcess::execute(script, {"start", pgDir.path()});
        QFile f(pgDir.path() + "/connection");
        if (!f.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "no PostgreSQL: %s\n", qPrintable(why));
            return 1;
        }
        cluster = QString::fromUtf8(f.readAll()).trimmed();
    }
    // Runs on every return from main, and stops the cluster only when VARNOLT_TEST_PG_FILE is
    // unset.
    auto stopCluster = qScopeGuard([&] {
        if (qEnvironmentVariableIsEmpty("VARNOLT_TEST_PG_FILE"))
            QProcess::execute(QStringLiteral(VARNOLT_SOURCE_DIR "/scripts/pg-test-cluster"), {"stop", pgDir.path()});
    });

    ServerHarness server;
    QString error;
    if (!server.start(cluster, &error, {"--workers", p.value(workers)})) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }

    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setCaCertificates({server.certificate()});
    // The user part "7" is the same group id the scores carry and storedScores counts.
    const QByteArray auth = "Basic " + ("7:" + ServerHarness::kKey).toBase64();
    const QUrl url(server.baseUrl() + "/progress");

    const double serverCpuBefore = cpuSeconds(server.processId());
    const double benchCpuBefore = cpuSeconds(QCoreApplication::applicationPid());
    // At least one installation runs even when --installations is 0 or negative. The vector is
    // never resized afterwards, so the pointers the reply handlers keep to its elements stay
    // valid.
    std::vector<Installation> clients(size_t(std::max(1, count)));
    std::vector<qint64> latencies, connecting;
    // Reserving room up front keeps most reallocations out of the measured run.
    latencies.reserve(200000);
    int answered = 0, failed = 0, finished = 0;
    QElapsedTimer clock;
    clock.start();
    const qint64 deadline = qint64(duration) * 1000;

    // A std::function is used so the handler inside can call `send` again through the by-reference
    // capture, chaining each installation's next upload onto the last answer.
    std::function<void(Installation&)> send = [&](Installation& c) {
        QNetworkRequest request(url);
        request.setSslConfiguration(tls);
        request.setRawHeader("Authorization", auth);
        request.setRawHeader("SOAPAction", "\"urn:varnolt:progress/E2_AddUserThemeProgress\"");
        request.setHeader(QNetworkRequest::ContentTypeHeader, "text/xml; charset=utf-8");
        const qint64 started = clock.nsecsElapsed();
        // Read before `c.sent++` below, so only an installation's first upload counts as setting
        // up its connection.
        const bool first = c.sent == 0;
        QNetworkReply* reply = c.network->post(
            request, themeScore(c.user, c.sent++, QUuid::createUuid().toString(QUuid::WithoutBraces)));
        QObject::connect(reply, &QNetworkReply::finished, [&, reply, started, first, cp = &c] {
            // The first upload of an installation also sets up its TLS connection.
            (first ? connecting : latencies).push_back((clock.nsecsElapsed() - started) / 1000);
            if (reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 200) ++answered;
            else ++failed;
            // deleteLater is used because the reply is still emitting its own finished signal.
            reply->deleteLater();
            // Once the deadline has passed, an installation stops after its current answer. The
            // loop quits when the last installation stops, so the measured time runs somewhat past
            // --seconds.
            if (clock.elapsed() < deadline) send(*cp);
            else if (++finished == int(clients.size())) QCoreApplication::quit();
        });
    };
    for (size_t i = 0; i < clients.size(); ++i) {
        clients[i].network = std::make_unique<QNetworkAccessManager>();
        clients[i].user = int(i) + 1;
        send(clients[i]);
    }
    app.exec();
    const double elapsed = double(clock.elapsed()) / 1000.0;
    const double serverCpu = cpuSeconds(server.processId()) - serverCpuBefore;
    // Nothing is in flight any more: every upload has had its answer.
    const int stored = storedScores(server.databaseConnection());
    server.stop();

    // percentile reorders its input, so it works on this copy rather than on `latencies` itself.
    std::vector<qint64> sorted = latencies;
    std::printf("installations     %zu (server workers: %s)\n", clients.size(), qPrintable(p.value(workers)));
    std::printf("duration          %.1f s\n", elapsed);
    std::printf("answered          %d (%.0f scores/s)\n", answered, double(answered) / elapsed);
    std::printf("failed            %d\n", failed);
    std::printf("first upload      p50 %.2f ms, max %.2f ms (with the TLS connection set-up)\n",
                percentile(connecting, 0.5), percentile(connecting, 1.0));
    std::printf("latency p50       %.2f ms\n", percentile(sorted, 0.50));
    std::printf("latency p99       %.2f ms\n", percentile(sorted, 0.99));
    std::printf("latency max       %.2f ms\n", percentile(sorted, 1.0));
    // The bench process's CPU is read here, after the store check and the server stop, so it
    // includes them.
    std::printf("bench CPU         %.2f ms per answered score (the 40 clients)\n",
                answered ? (cpuSeconds(QCoreApplication::applicationPid()) - benchCpuBefore) * 1000.0 / answered : 0.0);
    std::printf("server CPU        %.2f ms per answered score\n", answered ? serverCpu * 1000.0 / answered : 0.0);
    std::printf("stored            %d rows (%s)\n", stored,
                stored == answered ? "every answered score exactly once" : "MISMATCH");
    // The exit status is nonzero on any failed upload or any mismatch between stored rows and
    // answers.
    return failed == 0 && stored == answered ? 0 : 1;
}
