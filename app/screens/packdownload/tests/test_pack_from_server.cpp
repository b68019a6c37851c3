// The sample course's pack served by the real progress server (a process on a loopback port, TLS
// with its self-signed certificate, its data in the throwaway PostgreSQL cluster) and fetched by
// the wizard into a fresh program database: the whole course goes in, and a pack that reaches
// the program short (cut on the server's disk, or the server dying part way through the
// transfer) changes nothing at all.
#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <functional>
#include <memory>

#include "ServerHarness.h"
#include "data/Repositories.h"
#include "screens/packdownload/PackDownloadWizard.h"
#include "screens/packdownload/PackInstall.h"
#include "widgets/tests/ProgramLook.h"

namespace varnolt {
namespace {

using server::testing::ServerHarness;

const QString kCourseFolder = QStringLiteral(VARNOLT_COURSE_FOLDER);
const QString kShots = QStringLiteral("/work/shots/s7/server2/");

// Files below a folder, by their path relative to it.
QStringList filesBelow(const QString& folder) {
    QStringList files;
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) files << QDir(folder).relativeFilePath(it.next());
    files.sort();
    return files;
}

class PackFromServerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        QString why;
        const std::optional<QString> cluster = server::testing::clusterConnection(&why);
        if (!cluster) {
            if (qEnvironmentVariable("CI") == QLatin1String("true")) FAIL() << qPrintable(why);
            GTEST_SKIP() << qPrintable(why);
        }
        ASSERT_TRUE(QFile::exists(kCourseFolder + "/course.pck"));
        ASSERT_TRUE(m_server.start(*cluster, &why)) << qPrintable(why);
        // As the try-out script does: a copy of the built course in the server's pack folder.
        ASSERT_TRUE(QFile::copy(kCourseFolder + "/course.pck", m_server.packFolder() + "/course.pck"));
        ASSERT_TRUE(m_dir.isValid());
        m_db = std::make_unique<Database>(QStringLiteral("pack-from-server-test"));
        ASSERT_TRUE(m_db->connectTo(ProgressLocation::Home, m_dir.filePath("local.db"), true));
        m_repos = std::make_unique<Repositories>(*m_db);
    }
    void TearDown() override {
        m_repos.reset();
        m_db.reset();
        m_server.stop();
    }

    struct Outcome {
        bool added = false;
        QString error;
        int linesDone = 0;
        int linesTotal = 0;
    };
    // Runs the wizard on a pack of the server's folder; `during` sees the download's progress.
    // `shot` names a picture of the wizard at the end (for looking at, not compared).
    Outcome fetch(const QString& pack, const std::function<void(qint64 received)>& during = {},
                  const QString& shot = {}) {
        PackInstall install(m_repos->content, m_repos->assessments, words(), cache());
        install.setCaFile(m_server.scratchFolder() + "/server.crt");
        install.setDownloadTimeoutMs(60000);
        Outcome outcome;
        QObject::connect(&install, &PackInstall::databaseProgress, [&](int done, int total) {
            outcome.linesDone = done;
            outcome.linesTotal = total;
        });
        if (during)
            QObject::connect(&install, &PackInstall::downloadProgress,
                             [&](qint64 received, qint64) { during(received); });
        bool finished = false;
        QObject::connect(&install, &PackInstall::finished, [&] { finished = true; });
        PackDownloadWizard wizard(programLook().style(), install,
                                  m_server.baseUrl() + "/packs/" + pack, {});
        wizard.show();
        wizard.pressNext();
        EXPECT_TRUE(QTest::qWaitFor([&] { return finished; }, 240000));
        QTest::qWait(10);  // the download's clean-up runs from the event loop
        outcome.added = wizard.packAdded();
        if (!shot.isEmpty() && QDir().mkpath(kShots)) wizard.grab().save(kShots + shot + ".png");
        if (QLabel* error = wizard.findChild<QLabel*>("lblError")) outcome.error = error->text();
        return outcome;
    }

    int count(const char* table) {
        return m_db->query(QStringLiteral("SELECT COUNT(*) FROM ") + QLatin1String(table)).firstInt();
    }
    QList<int> contentCounts() {
        return {count("THEMES"), count("THEME_ITEMS"), count("WORDS"), count("ASSESSMENTS"),
                count("ASSESSMENT_ITEMS"), count("SOUND_LESSONS")};
    }
    QString words() const { return m_dir.filePath("words/"); }
    QString cache() const { return m_dir.filePath("cache"); }

    ServerHarness m_server;
    QTemporaryDir m_dir;
    std::unique_ptr<Database> m_db;
    std::unique_ptr<Repositories> m_repos;
};

TEST_F(PackFromServerTest, TheCourseDownloadedFromTheServerGoesInWhole) {
    const QList<int> before = contentCounts();
    const Outcome outcome = fetch("course.pck", {}, "pack-from-server-added");
    ASSERT_TRUE(outcome.added) << qPrintable(outcome.error);
    EXPECT_GT(outcome.linesTotal, 0);
    EXPECT_EQ(outcome.linesDone, outcome.linesTotal);
    const QList<int> after = contentCounts();
    for (int i = 0; i < after.size(); ++i) EXPECT_GT(after[i], before[i]) << "table " << i;
    // Every recording and word data file of the course, and nothing else.
    EXPECT_EQ(filesBelow(words()), filesBelow(kCourseFolder + "/words_dat"));
    EXPECT_TRUE(QDir(cache()).isEmpty());
    EXPECT_TRUE(m_server.serverLog().contains("GET pack course.pck"));
}

TEST_F(PackFromServerTest, APackThatReachesTheProgramShortChangesNothing) {
    // Half the course under another name: the server announces and sends all of what it has.
    QFile whole(m_server.packFolder() + "/course.pck");
    ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
    QFile cut(m_server.packFolder() + "/cut.pck");
    ASSERT_TRUE(cut.open(QIODevice::WriteOnly));
    cut.write(whole.read(whole.size() / 2));
    cut.close();

    struct Case {
        const char* what;
        const char* pack;
        std::function<void(qint64)> during;
    };
    bool killed = false;
    const Case cases[] = {
        {"cut short on the server's disk", "cut.pck", {}},
        // The server goes away after a few megabytes: fewer bytes arrive than it announced.
        {"server killed mid-transfer", "course.pck",
         [&](qint64 received) {
             if (!killed && received > 4 * 1024 * 1024) {
                 killed = true;
                 ::kill(pid_t(m_server.processId()), SIGKILL);
             }
         }},
    };
    const QList<int> before = contentCounts();
    for (const Case& c : cases) {
        const Outcome outcome = fetch(c.pack, c.during, QStringLiteral("pack-from-server-%1").arg(c.pack));
        EXPECT_FALSE(outcome.added) << c.what;
        EXPECT_FALSE(outcome.error.isEmpty()) << c.what;
        EXPECT_EQ(contentCounts(), before) << c.what;
        EXPECT_TRUE(filesBelow(words()).isEmpty()) << c.what;
        EXPECT_TRUE(QDir(cache()).isEmpty()) << c.what;
    }
    EXPECT_TRUE(killed);
}

}  // namespace
}  // namespace varnolt
