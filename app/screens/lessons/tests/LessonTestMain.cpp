// GoogleTest with one QApplication and the program's skin and texts from the build's program
// folder (ProgramLook); the user's folders are a temporary one.
#include <QApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "widgets/tests/ProgramLook.h"

using namespace varnolt;

int main(int argc, char** argv) {
    QTemporaryDir home;
    qputenv("VARNOLT_HOME", home.path().toUtf8());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    programLook();  // read while VARNOLT_HOME points at the scratch folder
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
