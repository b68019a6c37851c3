// GoogleTest with a QApplication on the offscreen platform, talking to the private sound server
// that the CTest fixture started (and so do the players the tests start).
#include <gtest/gtest.h>

#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
    if (const char* dir = std::getenv("VARNOLT_TEST_PULSE_DIR")) {
        const std::string runtime = std::string(dir) + "/runtime";
        setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
        setenv("PULSE_SERVER", ("unix:" + runtime + "/pulse/native").c_str(), 1);
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    int result = 0;
    {
        QApplication app(argc, argv);
        ::testing::InitGoogleTest(&argc, argv);
        result = RUN_ALL_TESTS();
    }
    // The sound client library has aborted in its own exit-time teardown after all tests had
    // passed; the results are written by now.
    std::fflush(nullptr);
    std::_Exit(result);
}
