// GoogleTest with one QApplication for the widget tests, and one AppUtilities on the build's
// program folder so that skin keys, colours and fonts are the program's own.
#include <QApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "config/AppUtilities.h"

using namespace varnolt;

int main(int argc, char** argv) {
    QTemporaryDir home;  // keeps the user's own folders out of reach
    qputenv("VARNOLT_HOME", home.path().toUtf8());
    // Test discovery runs the program without the test environment: never ask for a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    AppUtilities utilities(QStringLiteral(VARNOLT_SHARE_DIR));
    utilities.loadLanguage();
    utilities.loadSkin();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
