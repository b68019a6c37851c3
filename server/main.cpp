// varnolt-progress-server: keeps the progress of a school's installations in PostgreSQL and
// answers them over HTTPS. Logs go to standard error.
#include "ProgressServer.h"
#include "ProgressStore.h"
#include "ServerConfig.h"

#include "data/Passwords.h"

#include <QCoreApplication>
#include <QDebug>

#include <QSocketNotifier>
#include <QTextStream>

#include <csignal>
#include <cstdio>

#include <sys/socket.h>
#include <unistd.h>

namespace {

int signalPipe[2] = {-1, -1};

void onStopSignal(int) {
    const char c = 1;
    [[maybe_unused]] const auto n = ::write(signalPipe[1], &c, 1);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("varnolt-progress-server"));
    qSetMessagePattern(QStringLiteral("%{time yyyy-MM-ddThh:mm:ss.zzz} %{if-warning}warning: %{endif}"
                                      "%{if-critical}error: %{endif}%{message}"));
    using namespace varnolt::server;
    if (app.arguments().contains(QStringLiteral("--hash-key"))) {
        // The key comes on standard input, so it shows neither in the process list nor in a
        // shell's history.
        QTextStream in(stdin);
        const QString key = in.readLine();
        if (key.isEmpty()) {
            std::fprintf(stderr, "Give the group key on standard input.\n");
            return 2;
        }
        std::printf("%s\n", qPrintable(ServerConfig::hashedKey(key.toUtf8())));
        return 0;
    }
    QString error;
    const auto config = ServerConfig::fromArguments(app.arguments(), &error);
    if (!config) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return error.contains(QLatin1String("--help")) ? 0 : 2;
    }
    const int iterations =
        config->passwordIterations > 0 ? config->passwordIterations : varnolt::Passwords::kIterations;
    {
        // Connects once to bring the schema up to date; the workers open their own connections.
        ProgressStore store(config->database, iterations);
        if (!store.open(&error)) {
            qCritical().noquote() << error;
            return 1;
        }
    }
    ProgressServer server(*config, iterations);
    const quint16 port = server.start(&error);
    if (port == 0) {
        qCritical().noquote() << error;
        return 1;
    }
    qInfo().noquote() << "listening on" << config->listen.toString() << "port" << port << "with"
                      << config->groups.size() << "group(s) and" << config->workers << "database worker(s)";
    // TERM and INT end the event loop; the workers finish the transactions they are in and
    // close their connections before the server goes. An answer not sent by then is retried
    // by its installation under the same message id and stored once.
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) == 0) {
        auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, &app);
        QObject::connect(notifier, &QSocketNotifier::activated, &app, [] {
            qInfo().noquote() << "stopping";
            QCoreApplication::quit();
        });
        struct sigaction action {};
        action.sa_handler = onStopSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        sigaction(SIGTERM, &action, nullptr);
        sigaction(SIGINT, &action, nullptr);
    }
    const int status = app.exec();
    qInfo().noquote() << "stopped";
    return status;
}
