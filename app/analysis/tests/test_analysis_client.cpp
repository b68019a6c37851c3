// AnalysisClient with the real libraries: model loading on a worker thread and its ready state.
#include <gtest/gtest.h>

#include <QString>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <QDir>
#include <QFileInfo>

#include "ClientTestSupport.h"
#include "analysis/AnalysisClient.h"

namespace varnolt {

namespace {

QString qs(const std::string& s) {
    return QString::fromStdString(s);
}

TEST(ModelLoading, LoadsOnAWorkerThreadAndReportsReady) {
    lumerise::TempDir dir("varnolt_client_models");
    lumerise::writeTestModels(dir.path());
    AnalysisClient client;
    ASSERT_TRUE(client.created());
    EXPECT_EQ(client.modelState(), ModelState::NotLoaded);
    ASSERT_TRUE(client.startModelLoading(qs(dir.path()), "Torvin", true));
    EXPECT_TRUE(client.waitForModels()) << qPrintable(client.modelError());
    EXPECT_EQ(client.modelState(), ModelState::Ready);
    EXPECT_TRUE(client.modelError().isEmpty());
    // Another log-on reloads, here with the female models.
    ASSERT_TRUE(client.startModelLoading(qs(dir.path()), "Lessa", false));
    EXPECT_TRUE(client.waitForModels());
}

// The load is held at its first model file (a named pipe) until the test feeds it, so the
// second log-on is certain to come while the first load runs.
TEST(ModelLoading, ASecondLoadIsRefusedWhileOneRuns) {
    lumerise::TempDir dir("varnolt_client_held");
    lumerise::writeTestModels(dir.path());
    const std::string first = dir.path() + "datafiles_dat/hpf44K2K_Num.dat";
    std::stringstream text;
    text << std::ifstream(first).rdbuf();
    ASSERT_FALSE(text.str().empty());
    std::filesystem::remove(first);
    ASSERT_EQ(::mkfifo(first.c_str(), 0600), 0);

    AnalysisClient client;
    ASSERT_TRUE(client.startModelLoading(qs(dir.path()), "Torvin", true));
    EXPECT_EQ(client.modelState(), ModelState::Loading);
    EXPECT_FALSE(client.startModelLoading(qs(dir.path()), "Lessa", false));
    // The pipe opens for writing once the loader has opened its end; a load that ended without
    // reading it fails the test instead of hanging it.
    int fd = -1;
    while ((fd = ::open(first.c_str(), O_WRONLY | O_NONBLOCK)) < 0 &&
           client.modelState() == ModelState::Loading)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_GE(fd, 0) << "the load ended without reading " << first;
    ::fcntl(fd, F_SETFL, 0);  // blocking writes from here on
    const std::string bytes = text.str();
    EXPECT_EQ(::write(fd, bytes.data(), bytes.size()), ssize_t(bytes.size()));
    ::close(fd);
    EXPECT_TRUE(client.waitForModels()) << qPrintable(client.modelError());
    EXPECT_EQ(client.modelState(), ModelState::Ready);
}

TEST(ModelLoading, MissingModelsFailClearlyAndAnalysisRefuses) {
    lumerise::TempDir dir("varnolt_client_nomodels");
    AnalysisClient client;
    ThemeItem item;
    item.name = "ship";
    QString status;

    EXPECT_FALSE(client.analyse("ship", status, item));
    EXPECT_EQ(status, "Models not loaded");

    ASSERT_TRUE(client.startModelLoading(qs(dir.path()), "Torvin", true));
    EXPECT_FALSE(client.waitForModels());
    EXPECT_EQ(client.modelState(), ModelState::Failed);
    EXPECT_FALSE(client.modelError().isEmpty());
    // An analysis started while the load still ran would have waited for it; afterwards it
    // refuses with the load's reason and never reaches the engine.
    EXPECT_FALSE(client.analyse("ship", status, item));
    EXPECT_EQ(status, "Models not loaded: " + client.modelError());
    EXPECT_EQ(client.result.itemText, "ship");
}

TEST(ModelLoading, AnalysisStartedDuringTheLoadWaitsForIt) {
    lumerise::TempDir dir("varnolt_client_wait");
    clienttest::writeModelsAndShip(dir.path());
    AnalysisClient client;
    ASSERT_TRUE(client.startModelLoading(qs(dir.path()), "Torvin", true));
    // Silence: the engine runs (so the models were ready) and finds no word in it.
    const QList<int16_t> silence(44100, 0);
    ThemeItem item;
    QString status;
    EXPECT_FALSE(client.analyseRecording(silence, "ship", status, item));
    EXPECT_EQ(client.modelState(), ModelState::Ready);
    EXPECT_EQ(status, "DLL returned false");
    EXPECT_FALSE(client.lastEngineError().isEmpty());
}

// The engine keeps only the first 100 bytes of its output folder. A longer learner folder (here
// 100 characters but more bytes, as a user name with accents gives) still gets the trimmed
// recording, by way of a short working folder; nothing lands at the cut-off path.
TEST(TrimmedRecording, ALongLearnerFolderStillGetsIt) {
    const auto spoken = clienttest::spokenShip();
    if (!spoken) {
        if (clienttest::espeakRequired()) FAIL() << clienttest::espeakMissing();
        GTEST_SKIP() << clienttest::espeakMissing();
    }
    lumerise::TempDir dir("varnolt_client_long");
    clienttest::writeModelsAndShip(dir.path());
    QString folder = qs(dir.path()) + QStringLiteral("learner-");
    while (folder.size() < 99) folder += QChar(0x00E9);  // é, two bytes in UTF-8
    folder += QLatin1Char('/');
    ASSERT_EQ(folder.size(), 100);
    ASSERT_GT(folder.toUtf8().size(), AnalysisClient::kEngineOutputFolderLimit);
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString cutOff = QString::fromUtf8(folder.toUtf8().left(100)) + "test.wav";

    AnalysisClient client;
    client.context = [] { return AnalysisContext{}; };
    ASSERT_TRUE(client.startModelLoading(qs(dir.path()) + "," + folder, "Torvin", true));
    EXPECT_NE(client.engineOutputFolder(), folder);
    EXPECT_LE(client.engineOutputFolder().toUtf8().size(), AnalysisClient::kEngineOutputFolderLimit);
    ThemeItem item;
    QString status;
    ASSERT_TRUE(client.analyseRecording(*spoken, "ship", status, item)) << qPrintable(status);
    EXPECT_TRUE(QFileInfo(folder + "test.wav").size() > 44);
    EXPECT_FALSE(QFileInfo::exists(cutOff));
    EXPECT_FALSE(QFileInfo::exists(client.engineOutputFolder() + "test.wav"));

    // A folder of exactly 100 bytes is the engine's own.
    const QString fits =
        qs(dir.path()) + QString(99 - int(dir.path().size()), QLatin1Char('x')) + "/";
    ASSERT_EQ(fits.toUtf8().size(), 100);
    ASSERT_TRUE(QDir().mkpath(fits));
    ASSERT_TRUE(client.startModelLoading(qs(dir.path()) + "," + fits, "Torvin", true));
    EXPECT_EQ(client.engineOutputFolder(), fits);
}

// When even the temporary folder is too long, the load fails with the reason and every analysis
// says it, instead of writing the recording where nobody reads it.
TEST(TrimmedRecording, NoShortFolderFailsTheLoadClearly) {
    lumerise::TempDir dir("varnolt_client_notmp");
    lumerise::writeTestModels(dir.path());
    const QString longFolder = qs(dir.path()) + QString(120, QLatin1Char('t')) + "/";
    ASSERT_TRUE(QDir().mkpath(longFolder));
    const QByteArray oldTmp = qgetenv("TMPDIR");
    qputenv("TMPDIR", longFolder.toUtf8());
    AnalysisClient client;
    const bool started =
        client.startModelLoading(qs(dir.path()) + "," + longFolder, "Torvin", true);
    if (oldTmp.isNull())
        qunsetenv("TMPDIR");
    else
        qputenv("TMPDIR", oldTmp);
    EXPECT_FALSE(started);
    EXPECT_EQ(client.modelState(), ModelState::Failed);
    EXPECT_TRUE(client.modelError().startsWith(
        "The folder for the working recording is longer than 100 characters"))
        << qPrintable(client.modelError());
    ThemeItem item;
    QString status;
    EXPECT_FALSE(client.analyse("ship", status, item));
    EXPECT_EQ(status, "Models not loaded: " + client.modelError());
}

}  // namespace

}  // namespace varnolt
