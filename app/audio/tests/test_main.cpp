// GoogleTest with a QCoreApplication, whose event loop carries the buffer hand-over.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
#ifdef VARNOLT_NO_SOUND_SERVER
    // The logic tests must not find a sound server even when the machine has one: they check
    // the behaviour without a device.
    setenv("PULSE_SERVER", "unix:/nonexistent/varnolt-no-sound/native", 1);
#else
    // The device tests talk to the private server that the test fixture started, and so do the
    // players they start.
    if (const char* dir = std::getenv("VARNOLT_TEST_PULSE_DIR")) {
        const std::string runtime = std::string(dir) + "/runtime";
        setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
        setenv("PULSE_SERVER", ("unix:" + runtime + "/pulse/native").c_str(), 1);
    }
#endif
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
