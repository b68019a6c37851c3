// Fetching and importing a content pack: from a loopback web server (an address with blanks), a
// pack that arrives short, addresses that may not be used, and packs picked from the disk.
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
}

}  // namespace
}  // namespace varnolt
