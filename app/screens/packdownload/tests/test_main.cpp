// GoogleTest with one QApplication, drawn with the program's own skin and texts.
#include <QApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "widgets/tests/ProgramLook.h"

int main(int argc, char** argv) {
    QTemporaryDir home;  // keeps the user's own folders out of reach
    qputenv("VARNOLT_HOME", home.path().toUtf8());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    varnolt::programLook();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
