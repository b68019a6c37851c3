#include <QApplication>
#include <QAudioDevice>
#include <QMediaDevices>

#include "shell/DUtilitiesDatamodule.h"
#include "shell/StartWindow.h"
#include "version.h"

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName("varnolt");
    QApplication::setApplicationDisplayName("Varnolt");
    QApplication::setApplicationVersion(VARNOLT_VERSION);

    // The configuration comes first: nothing else is created when the start-up check fails, and
    // the check has already told the user why.
    TdtmUtilities utilities;
    utilities.AudioOutputProbe = [] { return !QMediaDevices::audioOutputs().isEmpty(); };
    utilities.DebugMode = argc > 1 && QString::fromLocal8Bit(argv[1]) == QLatin1String("DEBUG");
    if (!utilities.StartupCheck()) return 1;
    if (utilities.LanguageCh != QLatin1String("NONE")) utilities.LoadLanguage();
    utilities.LoadSkin();

    TfrmStart window;
    window.show();
    return app.exec();
}
