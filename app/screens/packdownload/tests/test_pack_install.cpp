// Fetching and importing a content pack: from a loopback web server (an address with blanks), a
// pack that arrives short, addresses that may not be used, and packs picked from the disk.
#include <QRandomGenerator>

#include "PackDownloadFixture.h"
#include "screens/packdownload/PackDownload.h"

namespace varnolt {
namespace {

using PackInstallTest = PackDownloadFixture;

TEST_F(PackInstallTest, APackFromTheWebIsImportedAndItsDownloadRemoved) {
    const QString address = m_server.url("new packs/pack one.pck");
    const Outcome outcome = run([&](PackInstall& p) { p.startFromAddress(address); });
    ASSERT_TRUE(outcome.ok) << qPrintable(outcome.error);
    EXPECT_EQ(m_server.requests, QStringList({"HEAD /new%20packs/pack%20one.pck",
                                              "GET /new%20packs/pack%20one.pck"}));
    EXPECT_EQ(outcome.downloaded, m_server.content.size());
    EXPECT_EQ(outcome.linesDone, 2);
    EXPECT_EQ(themeItems(), 2);
    EXPECT_TRUE(QFile::exists(words() + "Torvin/hello_m.wav"));
    EXPECT_TRUE(leftInCache().isEmpty()) << qPrintable(leftInCache().join(' '));
}

TEST_F(PackInstallTest, APackThatArrivesShortChangesNothing) {
    // 1 % short: still a damaged pack.
    for (qint64 sent : {m_server.content.size() - m_server.content.size() / 100,
                        m_server.content.size() - 1, qint64(0)}) {
        m_server.sent = sent;
        const Outcome outcome =
            run([&](PackInstall& p) { p.startFromAddress(m_server.url("p.pck")); });
        EXPECT_FALSE(outcome.ok) << sent;
        EXPECT_FALSE(outcome.error.isEmpty()) << sent;
        EXPECT_EQ(themeItems(), 0) << sent;
        EXPECT_FALSE(QDir(words()).exists("Torvin")) << sent;
        EXPECT_TRUE(leftInCache().isEmpty()) << sent;
    }
}

TEST_F(PackInstallTest, AddressesThatMayNotBeUsedAreRefusedBeforeAnythingIsSent) {
    for (const char* address : {"http://packs.example.org/p.pck", "ftp://127.0.0.1/p.pck",
                                "file:///etc/passwd", "no address"}) {
        const Outcome outcome = run([&](PackInstall& p) { p.startFromAddress(address); });
        EXPECT_FALSE(outcome.ok) << address;
        EXPECT_FALSE(outcome.error.isEmpty()) << address;
    }
    EXPECT_TRUE(m_server.requests.isEmpty());
    EXPECT_EQ(PackDownload::packAddress("https://h/a b c.pck").toString(QUrl::FullyEncoded),
              "https://h/a%20b%20c.pck");
}

TEST_F(PackInstallTest, APackFromTheDiskIsImportedAndADamagedOneChangesNothing) {
    QFile damaged(m_dir.filePath("damaged.pck"));
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    damaged.write(m_server.content.left(m_server.content.size() - 10));
    damaged.close();
    Outcome outcome = run([&](PackInstall& p) { p.startFromFile(damaged.fileName()); });
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(themeItems(), 0);

    outcome = run([&](PackInstall& p) { p.startFromFile(m_packFile); });
    ASSERT_TRUE(outcome.ok) << qPrintable(outcome.error);
    EXPECT_EQ(themeItems(), 2);
    EXPECT_TRUE(QFile::exists(m_packFile));
    EXPECT_TRUE(leftInCache().isEmpty()) << qPrintable(leftInCache().join(' '));
}

// A picked pack may sit on a disk that is taken out or a file that another program rewrites:
// the import works on its own copy, and a file that changes while it is copied is not imported.
TEST_F(PackInstallTest, APickedPackIsImportedFromItsOwnCopy) {
    // Large enough to be copied in several pieces.
    const QString big = m_dir.filePath("big.pck");
    {
        ContentPackWriter writer(big);
        ASSERT_TRUE(writer.open());
        ASSERT_TRUE(writer.addFile("themeitems.thi", item("hello", "hello_m.wav")));
        // Noise, so that the pack stays large however it is compressed.
        QByteArray noise(2 * 1024 * 1024, '\0');
        QRandomGenerator random(20);
        random.fillRange(reinterpret_cast<quint32*>(noise.data()), noise.size() / 4);
        ASSERT_TRUE(writer.addFile("Torvin\\hello_m.wav", noise));
        ASSERT_TRUE(writer.commit());
    }
    QFile original(big);
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    const QByteArray bytes = original.readAll();
    original.close();

    struct Case {
        const char* what;
        bool imported;
    };
    for (const Case c : {Case{"cut short while it is copied", false},
                         Case{"cut short during the import", true}}) {
        QFile rewrite(big);
        ASSERT_TRUE(rewrite.open(QIODevice::WriteOnly));
        rewrite.write(bytes);
        rewrite.close();
        bool changed = false;
        const Outcome outcome = run([&](PackInstall& p) {
            if (c.imported)
                // Cut short rather than removed: an open file that is removed still reads whole.
                QObject::connect(&p, &PackInstall::unpackProgress, [&] {
                    if (!changed) changed = QFile::resize(big, 100);
                });
            else
                QObject::connect(&p, &PackInstall::downloadProgress, [&](qint64 done, qint64 total) {
                    if (!changed && done > 0 && done < total) changed = QFile::resize(big, 100);
                });
            p.startFromFile(big);
        });
        EXPECT_TRUE(changed) << c.what;
        EXPECT_EQ(outcome.ok, c.imported) << c.what << ": " << qPrintable(outcome.error);
        EXPECT_EQ(themeItems(), c.imported ? 1 : 0) << c.what;
        EXPECT_EQ(QFile::exists(words() + "Torvin/hello_m.wav"), c.imported) << c.what;
        EXPECT_TRUE(leftInCache().isEmpty()) << c.what;
    }
}

}  // namespace
}  // namespace varnolt
