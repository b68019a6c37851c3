// GoogleTest with one QApplication and the program's skin and texts from the build's program
// folder; the user's folders are a temporary one.
#include <QApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "config/AppUtilities.h"

using namespace varnolt;

int main(int argc, char** argv) {
    QTemporaryDir home;
    qputenv("VARNOLT_HOME", home.path().toUtf8());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    AppUtilities utilities(QStringLiteral(VARNOLT_SHARE_DIR));
    utilities.loadLanguage();
    utilities.loadSkin();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
