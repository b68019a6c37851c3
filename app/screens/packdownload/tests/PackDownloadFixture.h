// A loopback web server that serves one pack file (or only its first bytes), and a fresh
// database with a small pack to fetch, for the pack download tests.
#pragma once

#include <gtest/gtest.h>

#include <QDir>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>

#include "ContentPackWriter.h"
#include "data/Repositories.h"
#include "screens/packdownload/PackInstall.h"

namespace varnolt {

// Serves one file to every HEAD and GET, announcing its full size but sending only the first
// `sent` bytes of it, then closing.
class FileServer {
  public:
    // The server listens on a port the system picks on the loopback address. A request may arrive
    // over several readyRead calls, so its bytes are gathered in m_request until the blank line
    // that ends the header, and only then answered.
    FileServer() {
        m_server.listen(QHostAddress::LocalHost);
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    m_request += socket->readAll();
                    if (!m_request.contains("\r\n\r\n")) return;
                    // Only the first two words of the request line are logged. For example, "GET
                    // /new%20packs/pack%20one.pck HTTP/1.1" is stored as "GET
                    // /new%20packs/pack%20one.pck", the form the tests compare against.
                    const QList<QByteArray> line = m_request.left(m_request.indexOf("\r\n")).split(' ');
                    m_request.clear();
                    requests << line.value(0) + ' ' + line.value(1);
                    // Content-Length always announces the whole file, so a client that gets fewer
                    // bytes can tell the body came short. With sent set to half the size, a GET
                    // gets half the body and then the connection closes.
                    QByteArray answer = "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream"
                                        "\r\nConnection: close\r\nContent-Length: " +
                                        QByteArray::number(content.size()) + "\r\n\r\n";
                    // A HEAD gets the header alone; a negative sent means the whole body follows a
                    // GET.
                    if (line.value(0) == "GET") answer += content.left(sent < 0 ? content.size() : sent);
                    socket->write(answer);
                    socket->disconnectFromHost();
                });
                // Each socket is freed on the event loop once its connection has closed.
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }
    // The port is read after listen() has chosen it. The path goes in as given, blanks and all,
    // such as "new packs/pack one.pck", so encoding it is left to the code under test.
    QString url(const QString& path) const {
        return QStringLiteral("http://127.0.0.1:%1/%2").arg(m_server.serverPort()).arg(path);
    }

    // The bytes served, filled by SetUp from the pack the fixture writes.
    QByteArray content;
    // How many bytes of content a GET sends: -1 for all of it, 0 for the header alone.
    qint64 sent = -1;
    // One "METHOD path" entry per answered request, in the order they arrived.
    QStringList requests;

  private:
    QTcpServer m_server;
    QByteArray m_request;
};

// Builds one line of a theme items file for the word `name` with its recording `file`; the
// fixture's pack holds two such lines.
inline QByteArray item(const char* name, const char* file) {
    return QByteArray("US,Travel_BEG,[") + name + "],WORD,MALE,[" + file +
           "],NORMAL,[a thing to say],[" + name + ",[" + name + ",1,[5,0,10,1][8,10,25,1]]]\n";
}

// Each test gets a fresh temporary folder holding its own database and a small two-word pack, and
// the server loaded with that pack's bytes.
class PackDownloadFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        // The database file lives in the test's own temporary folder, so every test starts with no
        // imported content.
        m_db = std::make_unique<Database>(QStringLiteral("pack-install-test"));
        ASSERT_TRUE(m_db->connectTo(ProgressLocation::Home, m_dir.filePath("local.db"), true));
        m_repos = std::make_unique<Repositories>(*m_db);
        m_packFile = m_dir.filePath("good.pck");
        ContentPackWriter writer(m_packFile);
        ASSERT_TRUE(writer.open());
        ASSERT_TRUE(writer.addFile("themeitems.thi", item("hello", "hello_m.wav") +
                                                        item("ship", "ship_m.wav")));
        // Names inside the pack use backslashes, while the tests look for the recording below
        // words() with a forward slash.
        ASSERT_TRUE(writer.addFile("Torvin\\hello_m.wav", QByteArray(3000, 'h')));
        ASSERT_TRUE(writer.addFile("Torvin\\ship_m.wav", QByteArray(3000, 's')));
        ASSERT_TRUE(writer.commit());
        QFile pack(m_packFile);
        ASSERT_TRUE(pack.open(QIODevice::ReadOnly));
        // The server serves the very bytes on disk, so a downloaded pack and a picked pack are the
        // same file.
        m_server.content = pack.readAll();
    }
    // The repositories were built on *m_db, so they are released before it.
    void TearDown() override {
        m_repos.reset();
        m_db.reset();
    }

    struct Outcome {
        bool ok = false;
        QString error;
        qint64 downloaded = 0;
        int linesDone = 0;
    };
    // Builds a PackInstall on the fixture's repositories and lets `begin` start it. It then runs
    // the event loop for up to 20 seconds until finished arrives. The Outcome keeps the last
    // progress values reported; if finished never came, ok stays false and error stays empty.
    Outcome run(const std::function<void(PackInstall&)>& begin) {
        PackInstall install(m_repos->content, m_repos->assessments, words(), cache());
        Outcome outcome;
        bool done = false;
        QObject::connect(&install, &PackInstall::downloadProgress,
                         [&](qint64 d, qint64) { outcome.downloaded = d; });
        QObject::connect(&install, &PackInstall::databaseProgress,
                         [&](int d, int) { outcome.linesDone = d; });
        QObject::connect(&install, &PackInstall::finished, [&](bool ok, const QString& error) {
            outcome.ok = ok;
            outcome.error = error;
            done = true;
        });
        begin(install);
        EXPECT_TRUE(QTest::qWaitFor([&] { return done; }, 20000));
        QTest::qWait(10);  // the download's clean-up runs from the event loop
        return outcome;
    }
    // Theme items of type 2: the tests expect 2 after the fixture's pack went in, and 0 when it
    // was refused.
    int themeItems() { return m_db->query("SELECT COUNT(*) FROM THEME_ITEMS WHERE THI_TIT_TYPE = 2").firstInt(); }
    // Ends in a slash so tests can append relative names such as "<folder>/hello_m.wav".
    QString words() const { return m_dir.filePath("words/"); }
    QString cache() const { return m_dir.filePath("cache"); }
    // Files and folders left in the cache folder; the tests expect none once an install has
    // finished, whatever its result.
    QStringList leftInCache() const {
        return QDir(cache()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    }

    // Declared first, so it is destroyed after the server, repositories and database, once the
    // database file inside it is closed.
    QTemporaryDir m_dir;
    std::unique_ptr<Database> m_db;
    std::unique_ptr<Repositories> m_repos;
    QString m_packFile;
    FileServer m_server;
};

}  // namespace varnolt
