/*
 * Registers the sound check as the frame "fmeSoundWizard" of the main window. The frame's factory
 * builds a SoundCheckWizard and connects it to the window for leaving and for help, and to the
 * progress server for its result line. The frame's last callback stops a running measurement, and
 * the SoundWizard destination restarts the wizard each time it is entered.
 */
#include "screens/soundcheck/SoundCheckScreens.h"

#include "screens/help/QuickHelpViewer.h"
#include "screens/soundcheck/SoundCheckWizard.h"
#include "shell/AppContext.h"
#include "shell/MainWindow.h"
#include "shell/ProgressServerConnection.h"
#include "progress/ProgressServerClient.h"
#include "config/AppConfig.h"
#include "config/Skin.h"

namespace varnolt {

void registerSoundCheckScreens(MainWindow& main, AppContext& context) {
    MainWindow* window = &main;
    AppContext* program = &context;
    main.frames().registerFrame(
        {QStringLiteral("fmeSoundWizard"),
         [window, program](QWidget* parent) {
             auto* wizard = new SoundCheckWizard(program->config(), program->texts(), parent);
             QObject::connect(wizard, &SoundCheckWizard::finished, window,
                              [window] { window->showMain(); });
             wizard->openInstructions = [window, program] {
                 const QString page = program->skin().skinString(
                     QStringLiteral("HLP_AUDIO_SETUP"), QString());
                 QuickHelpViewer::showPage(page, program->config(), program->texts(), window);
             };
             // The result line goes through the progress server's outbox, which keeps it until
             // the server has taken it.
             wizard->reportResult = [program](const QString& text) {
                 // Without a progress server connection the result line is dropped, not kept for
                 // later.
                 if (ProgressServerConnection* server = program->progressServer())
                     server->client().reportSoundWizard(text);
             };
             return wizard;
         },
         {},
         [](QWidget* frame) { static_cast<SoundCheckWizard*>(frame)->stop(); }});
    main.setFrameCall(Destination::SoundWizard, [](QWidget* frame, const DestinationArgs&) {
        // Each entry begins again at the introduction with a freshly read device list, so an
        // earlier result is not shown on return.
        static_cast<SoundCheckWizard*>(frame)->restart();
    });
    main.updateSections();
}

}  // namespace varnolt
