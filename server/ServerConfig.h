// The server's settings: a configuration file (INI) overlaid by the command line.
//
//   [server]
//   listen = 0.0.0.0
//   port = 8443
//   certificate = /etc/varnolt/server.crt
//   key = /etc/varnolt/server.key
//   packs = /srv/varnolt/packs
//   workers = 4
//   max_request_bytes = 1048576   larger requests are refused with 413 before they are stored
//   [database]
//   connection = host=127.0.0.1 port=5432 dbname=varnolt user=varnolt
//   [groups]
//   7 = sha256:<64 hex digits>     the SHA-256 of the group's key (varnolt-progress-server --hash-key)
//   8 = the group's key            also accepted, for a try-out
#pragma once

#include <QHostAddress>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

namespace varnolt::server {

struct ServerConfig {
    QHostAddress listen = QHostAddress::Any;
    quint16 port = 8443;
    QString certificate;
    QString key;
    QString packs;
    QString database;
    QMap<int, QByteArray> groups;  // group id -> SHA-256 of its key (the key itself is not kept)
    int passwordIterations = 0;    // 0: the standard count
    int workers = 4;               // threads (and database connections) serving SOAP requests
    // The most a request may carry, headers included, counted as it arrives; the biggest
    // message an installation sends (a long list of phoneme scores) is a few tens of kilobytes.
    qint64 maxRequestBytes = 1024 * 1024;
    static constexpr qint64 kSmallestRequestLimit = 4096;

    // Reads the file named by --config (if any), then the options; nullopt with *error when a
    // value is wrong or a required one is missing.
    static std::optional<ServerConfig> fromArguments(const QStringList& arguments, QString* error);

    // The form a key takes in the file: "sha256:" and the hex digest of its UTF-8 bytes.
    static QString hashedKey(const QByteArray& key);
    // The digest a configured value stands for: the hashed form's digest, or the SHA-256 of a
    // plain key.
    static QByteArray keyDigest(const QString& value);
};

}  // namespace varnolt::server
