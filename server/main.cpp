// varnolt-progress-server: keeps the progress of a school's installations in PostgreSQL and
// answers them over HTTPS. Logs go to standard error.
#include "ProgressServer.h"
#include "ProgressStore.h"
#include "ServerConfig.h"

#include "data/Passwords.h"

#include <QCoreApplication>
#include <QDebug>

#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("varnolt-progress-server"));
    qSetMessagePattern(QStringLiteral("%{time yyyy-MM-ddThh:mm:ss.zzz} %{if-warning}warning: %{endif}"
                                      "%{if-critical}error: %{endif}%{message}"));
    using namespace varnolt::server;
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
    return app.exec();
}
