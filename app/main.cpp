#include <QApplication>

#include "shell/AppContext.h"
#include "version.h"

#include "screens/assessment/AssessmentScreens.h"
#include "screens/dictionary/DictionaryScreens.h"
#include "screens/games/GameScreens.h"
#include "screens/help/HelpScreens.h"
#include "screens/lessons/LessonScreens.h"
#include "screens/packdownload/PackDownloadScreens.h"
#include "screens/practice/PracticeScreens.h"
#include "screens/progress/ProgressScreens.h"
#include "screens/settings/SettingsScreens.h"
#include "screens/soundcheck/SoundCheckScreens.h"

using namespace varnolt;

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName("varnolt");
    // No display name: the window system would append it to every window title, which the
    // windows already name the product in ("Varnolt:  v3.1.2.6 — Varnolt").
    QApplication::setApplicationVersion(VARNOLT_VERSION);
    QApplication::setDesktopFileName("varnolt");

    // Nothing else is made when the start-up check fails; the check has told the user why.
    AppContext program(app.arguments().mid(1));
    // The screens beyond the shell plug into the main window by registering their frames.
    program.screenRegistrars.push_back(registerPracticeScreens);
    program.screenRegistrars.push_back(registerProgressScreens);
    program.screenRegistrars.push_back(registerAssessmentScreens);
    program.screenRegistrars.push_back(registerLessonScreens);
    program.screenRegistrars.push_back(registerGameScreens);
    program.screenRegistrars.push_back(registerDictionaryScreens);
    program.screenRegistrars.push_back(registerSoundCheckScreens);
    program.screenRegistrars.push_back(registerSettingsScreens);
    program.screenRegistrars.push_back(registerPackDownloadScreens);
    program.screenRegistrars.push_back(registerHelpScreens);
    if (!program.start()) return 1;
    program.showMainWindow();
    return app.exec();
}
