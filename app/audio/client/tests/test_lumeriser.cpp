// TLumeriser with the real libraries: model loading on a worker thread and its ready state.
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

#include "ClientTestSupport.h"
#include "audio/client/THalvikDLLUnit.h"

namespace {

QString qs(const std::string& s) { return QString::fromStdString(s); }

TEST(ModelLoading, LoadsOnAWorkerThreadAndReportsReady) {
    lumerise::TempDir dir("varnolt_client_models");
    lumerise::writeTestModels(dir.path());
    TLumeriser client;
    ASSERT_TRUE(client.Created());
    EXPECT_EQ(client.ModelState(), TModelState::NotLoaded);
    ASSERT_TRUE(client.StartModelLoading(qs(dir.path()), "Torvin", true));
    EXPECT_TRUE(client.WaitForModels()) << qPrintable(client.ModelError());
    EXPECT_EQ(client.ModelState(), TModelState::Ready);
    EXPECT_TRUE(client.ModelError().isEmpty());
    // Another log-on reloads, here with the female models.
    ASSERT_TRUE(client.StartModelLoading(qs(dir.path()), "Lessa", false));
    EXPECT_TRUE(client.WaitForModels());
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

    TLumeriser client;
    ASSERT_TRUE(client.StartModelLoading(qs(dir.path()), "Torvin", true));
    EXPECT_EQ(client.ModelState(), TModelState::Loading);
    EXPECT_FALSE(client.StartModelLoading(qs(dir.path()), "Lessa", false));
    // The pipe opens for writing once the loader has opened its end; a load that ended without
    // reading it fails the test instead of hanging it.
    int fd = -1;
    while ((fd = ::open(first.c_str(), O_WRONLY | O_NONBLOCK)) < 0 &&
           client.ModelState() == TModelState::Loading)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_GE(fd, 0) << "the load ended without reading " << first;
    ::fcntl(fd, F_SETFL, 0);  // blocking writes from here on
    const std::string bytes = text.str();
    EXPECT_EQ(::write(fd, bytes.data(), bytes.size()), ssize_t(bytes.size()));
    ::close(fd);
    EXPECT_TRUE(client.WaitForModels()) << qPrintable(client.ModelError());
    EXPECT_EQ(client.ModelState(), TModelState::Ready);
}

TEST(ModelLoading, MissingModelsFailClearlyAndAnalysisRefuses) {
    lumerise::TempDir dir("varnolt_client_nomodels");
    TLumeriser client;
    TThemeItem item;
    item.Name = "ship";
    QString status;

    EXPECT_FALSE(client.Analyse("ship", status, item));
    EXPECT_EQ(status, "Models not loaded");

    ASSERT_TRUE(client.StartModelLoading(qs(dir.path()), "Torvin", true));
    EXPECT_FALSE(client.WaitForModels());
    EXPECT_EQ(client.ModelState(), TModelState::Failed);
    EXPECT_FALSE(client.ModelError().isEmpty());
    // An analysis started while the load still ran would have waited for it; afterwards it
    // refuses with the load's reason and never reaches the engine.
    EXPECT_FALSE(client.Analyse("ship", status, item));
    EXPECT_EQ(status, "Models not loaded: " + client.ModelError());
    EXPECT_EQ(client.Result.ItemText, "ship");
}

TEST(ModelLoading, AnalysisStartedDuringTheLoadWaitsForIt) {
    lumerise::TempDir dir("varnolt_client_wait");
    clienttest::writeModelsAndShip(dir.path());
    TLumeriser client;
    ASSERT_TRUE(client.StartModelLoading(qs(dir.path()), "Torvin", true));
    // Silence: the engine runs (so the models were ready) and finds no word in it.
    const QList<int16_t> silence(44100, 0);
    TThemeItem item;
    QString status;
    EXPECT_FALSE(client.AnalyseRecording(silence, "ship", status, item));
    EXPECT_EQ(client.ModelState(), TModelState::Ready);
    EXPECT_EQ(status, "DLL returned false");
    EXPECT_FALSE(client.LastEngineError().isEmpty());
}

}  // namespace
