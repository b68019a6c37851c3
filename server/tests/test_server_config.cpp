// The server's settings: what a school writes in its file must arrive unchanged, and a setting
// that cannot work stops the start with a sentence saying which.
#include "ServerConfig.h"

#include <QCryptographicHash>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace varnolt::server {
namespace {

const QByteArray kBase = "[server]\ncertificate = c.pem\nkey = k.pem\n[database]\nconnection = host=db dbname=p\n";

TEST(ServerConfigReading, FileValuesArriveAsWrittenAndOptionsOverride) {
    QTemporaryDir dir;
    QFile f(dir.filePath("s.ini"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // A key with commas, an equals sign, a percent and a backslash must stay as it is.
    f.write(kBase + "; comment\n[groups]\n7 = a,b = c%20\\d\n12=plain\n14 = " +
            ServerConfig::hashedKey("hashed key").toUtf8() + "\n[server]\nport = 9000\nmax_request_bytes = 65536\n");
    f.close();
    QString error;
    const auto c = ServerConfig::fromArguments({"server", "--config", f.fileName(), "--listen", "127.0.0.1",
                                                "--group", "13:k:with:colons"},
                                               &error);
    ASSERT_TRUE(c) << error.toStdString();
    // Keys are kept as digests only; a plain key and its hashed form mean the same.
    auto digest = [](const QByteArray& key) { return QCryptographicHash::hash(key, QCryptographicHash::Sha256); };
    EXPECT_EQ(c->groups.value(7), digest("a,b = c%20\\d"));
    EXPECT_EQ(c->groups.value(12), digest("plain"));
    EXPECT_EQ(c->groups.value(13), digest("k:with:colons"));
    EXPECT_EQ(c->groups.value(14), digest("hashed key"));
    EXPECT_EQ(c->port, 9000);
    EXPECT_EQ(c->maxRequestBytes, 65536);
    EXPECT_EQ(c->listen.toString(), "127.0.0.1");
    // Paths in the file are taken from the file's folder.
    EXPECT_EQ(c->certificate, dir.path() + "/c.pem");
    EXPECT_EQ(c->database, "host=db dbname=p");
}

TEST(ServerConfigReading, RefusesSettingsThatCannotWork) {
    const struct {
        QByteArray file;
        QStringList options;
        const char* says;
    } cases[] = {
        {kBase, {}, "No group"},
        {"[groups]\n7 = k\n[database]\nconnection = x\n", {}, "HTTPS only"},
        {"[groups]\n7 = k\n[server]\ncertificate = c\nkey = k\n", {}, "No database"},
        {kBase + "[groups]\nseven = k\n", {}, "whole number"},
        {kBase + "[groups]\n7 =\n", {}, "empty key"},
        {kBase + "[groups]\n7 = k\n", {"--port", "70000"}, "not a port"},
        {kBase + "[groups]\n7 = k\n", {"--listen", "example.org"}, "not an IP address"},
        {kBase + "[groups]\n7 = k\n", {"--workers", "0"}, "workers"},
        {kBase + "[groups]\n7 = k\n", {"--max-request-bytes", "100"}, "max_request_bytes"},
        {kBase + "[groups]\n7 = k\n[server]\nmax_request_bytes = 1M\n", {}, "max_request_bytes"},
        {kBase + "[groups]\n7 = k\nthis line has no equals sign\n", {}, "expected key = value"},
    };
    QTemporaryDir dir;
    for (const auto& c : cases) {
        QFile f(dir.filePath("s.ini"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(c.file);
        f.close();
        QString error;
        EXPECT_FALSE(ServerConfig::fromArguments(QStringList{"server", "--config", f.fileName()} + c.options, &error))
            << c.says;
        EXPECT_TRUE(error.contains(QLatin1String(c.says))) << c.says << " -> " << error.toStdString();
    }
    QString error;
    EXPECT_FALSE(ServerConfig::fromArguments({"server", "--config", dir.filePath("missing.ini")}, &error));
    EXPECT_TRUE(error.contains("cannot be read")) << error.toStdString();
}

}  // namespace
}  // namespace varnolt::server
