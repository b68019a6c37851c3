// GoogleTest with one QApplication drawn with the program's own look (ProgramLook), talking to
// the private sound server that the CTest fixture started (and so do the players the tests start).
#include <QApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "widgets/tests/ProgramLook.h"

using namespace varnolt;

int main(int argc, char** argv) {
    if (const char* dir = std::getenv("VARNOLT_TEST_PULSE_DIR")) {
        const std::string runtime = std::string(dir) + "/runtime";
        setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
        setenv("PULSE_SERVER", ("unix:" + runtime + "/pulse/native").c_str(), 1);
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    int result = 0;
    {
        QTemporaryDir home;  // keeps the user's own folders out of reach
        qputenv("VARNOLT_HOME", home.path().toUtf8());
        QApplication app(argc, argv);
        programLook();  // read while VARNOLT_HOME points at the scratch folder
        ::testing::InitGoogleTest(&argc, argv);
        result = RUN_ALL_TESTS();
    }
    // The sound client library can abort in its own exit-time teardown after every test has
    // passed; the results are written by now.
    std::fflush(nullptr);
    std::_Exit(result);
}
