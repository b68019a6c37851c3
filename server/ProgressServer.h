// The HTTPS front of the progress server: SOAP requests at /progress (the service description
// at /progress?wsdl), content packs at /packs/<name>. Every SOAP request must carry HTTP Basic
// credentials of a configured group (user = group id, password = the group's key).
//
// HTTP and TLS run on the main thread; each SOAP request's database work runs on a pool of
// worker threads, each with its own database connection, so one request waiting for
// PostgreSQL does not hold up the others. The answer is written back on the main thread.
#pragma once

#include "PackFolder.h"
#include "ProgressStore.h"
#include "ServerConfig.h"

#include <QHttpServer>
#include <QTimer>
#include <QThreadPool>
#include <QThreadStorage>

#include <memory>

class QSslSocket;

namespace varnolt::server {

class ProgressServer {
public:
    // passwordIterations: as for ProgressStore. The database schema must be current already
    // (ProgressStore::open on the main thread does that).
    ProgressServer(const ServerConfig& config, int passwordIterations);
    ~ProgressServer();

    // Loads the certificate and key and listens; the port actually taken, or 0 with *error.
    quint16 start(QString* error);

private:
    void handle(const QHttpServerRequest& request, QHttpServerResponder&& responder);
    void serveSoap(const QHttpServerRequest& request, QHttpServerResponder&& responder);
    // The calling worker thread's own store.
    ProgressStore& store();
    void servePack(const QHttpServerRequest& request, QHttpServerResponder& responder);
    // Refuses requests larger than the configured limit before the HTTP server holds them.
    void limitRequestSize(QSslSocket* socket);
    // The group whose key the request carries, or nullopt.
    std::optional<int> authenticate(const QHttpServerRequest& request) const;

    const ServerConfig& m_config;
    int m_passwordIterations;
    PackFolder m_packs;
    QThreadStorage<ProgressStore*> m_stores;
    QThreadPool m_workers;
    QHttpServer m_http;
    QTimer m_housekeeping;  // forgets old message ids once a day
    quint16 m_port = 0;
};

}  // namespace varnolt::server
