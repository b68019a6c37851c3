#include <QApplication>

#include "shell/ui/TVarnoltProgram.h"
#include "version.h"

// The screens beyond the shell plug into the main window when they are part of the build.
#if __has_include("screens/practice/PracticeScreens.h")
#include "screens/practice/PracticeScreens.h"
#define VARNOLT_HAS_PRACTICE_SCREENS 1
#endif

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName("varnolt");
    QApplication::setApplicationDisplayName("Varnolt");
    QApplication::setApplicationVersion(VARNOLT_VERSION);
    QApplication::setDesktopFileName("varnolt");

    // Nothing else is made when the start-up check fails; the check has told the user why.
    TVarnoltProgram program(app.arguments().mid(1));
#ifdef VARNOLT_HAS_PRACTICE_SCREENS
    program.ScreenRegistrars.push_back(RegisterPracticeScreens);
#endif
    if (!program.Start()) return 1;
    program.ShowMainWindow();
    return app.exec();
}
