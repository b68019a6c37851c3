// GoogleTest with a QCoreApplication, whose event loop carries the buffer hand-over.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include <cstdio>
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
    int result = 0;
    {
        QCoreApplication app(argc, argv);
        ::testing::InitGoogleTest(&argc, argv);
        result = RUN_ALL_TESTS();
    }
#ifndef VARNOLT_NO_SOUND_SERVER
    // The sound client library has aborted in its own global teardown after all tests had
    // passed (a reply arriving for a context already released). The results are written by
    // now; the library's exit-time cleanup is not what these tests check.
    std::fflush(nullptr);
    std::_Exit(result);
#endif
    return result;
}
