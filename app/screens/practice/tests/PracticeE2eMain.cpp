// The end-to-end practice test's main: a QApplication on the offscreen platform, talking to the
// private sound server that the CTest fixture started (the players the test starts too).
#include <gtest/gtest.h>

#include <QApplication>

#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
    if (const char* dir = std::getenv("VARNOLT_TEST_PULSE_DIR")) {
        const std::string runtime = std::string(dir) + "/runtime";
        setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
        setenv("PULSE_SERVER", ("unix:" + runtime + "/pulse/native").c_str(), 1);
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
