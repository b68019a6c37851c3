#include "screens/settings/SettingsScreens.h"

#include <QAction>

#include "screens/settings/SettingsDialog.h"
#include "shell/AppContext.h"
#include "shell/MainWindow.h"
#include "shell/TopBar.h"

namespace varnolt {

void runSettingsDialog(MainWindow& main, AppContext& context) {
    SettingsDialog dialog(context.config(), context.texts(), main.loggedOn(), &main);
    if (dialog.exec() != QDialog::Accepted) return;
    // The learner's records live in the other location now: whoever was logged on starts again
    // at the log-on screen.
    if (dialog.locationChanged()) {
        main.frames().freeFrame(QStringLiteral("fmeLogon"));
        if (main.loggedOn())
            main.logout();
        else
            main.showLogon();
    }
}

void registerSettingsScreens(MainWindow& main, AppContext& context) {
    MainWindow* window = &main;
    AppContext* program = &context;
    main.topBar->actAppSettings->setVisible(true);
    QObject::connect(main.topBar->actAppSettings, &QAction::triggered, window,
                     [window, program] { runSettingsDialog(*window, *program); });
}

}  // namespace varnolt
