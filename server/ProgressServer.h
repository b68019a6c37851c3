// The HTTPS front of the progress server: SOAP requests at /progress (the service description
// at /progress?wsdl), content packs at /packs/<name>. Every SOAP request must carry HTTP Basic
// credentials of a configured group (user = group id, password = the group's key).
#pragma once

#include "PackFolder.h"
#include "ProgressStore.h"
#include "ServerConfig.h"

#include <QHttpServer>

#include <memory>

namespace varnolt::server {

class ProgressServer {
public:
    ProgressServer(const ServerConfig& config, ProgressStore& store);

    // Loads the certificate and key and listens; the port actually taken, or 0 with *error.
    quint16 start(QString* error);

private:
    void handle(const QHttpServerRequest& request, QHttpServerResponder&& responder);
    void serveSoap(const QHttpServerRequest& request, QHttpServerResponder& responder);
    void servePack(const QHttpServerRequest& request, QHttpServerResponder& responder);
    // The group whose key the request carries, or nullopt.
    std::optional<int> authenticate(const QHttpServerRequest& request) const;

    const ServerConfig& m_config;
    ProgressStore& m_store;
    PackFolder m_packs;
    QHttpServer m_http;
    quint16 m_port = 0;
};

}  // namespace varnolt::server
