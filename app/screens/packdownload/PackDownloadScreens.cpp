/*
 * Adds the pack download to the top bar and runs it as a modal wizard. runPackDownload builds a
 * PackInstall on the cache location, trusting the progress server's CA file. It opens the wizard
 * with the server's pack folder as the default address and a file dialog for picking a local pack.
 * Once a pack went in, it rebuilds the theme catalogue and may log the user off.
 */
#include "screens/packdownload/PackDownloadScreens.h"

#include <QAction>
#include <QFileDialog>
#include <QStandardPaths>
#include <QUrl>

#include "ContentImporter.h"
#include "config/AppConfig.h"
#include "data/Repositories.h"
#include "data/ThemeCatalogue.h"
#include "progress/ProgressServerSettings.h"
#include "screens/packdownload/PackDownloadWizard.h"
#include "screens/packdownload/PackInstall.h"
#include "shell/AppContext.h"
#include "shell/MainWindow.h"
#include "shell/TopBar.h"

namespace varnolt {

namespace {

// The progress server's pack folder, when a server is configured.
QString serverPackFolder(const AppConfig& config) {
    const ProgressServerSettings settings = ProgressServerSettings::fromConfig(config);
    if (!settings.endpointProblem().isEmpty()) return QStringLiteral("https://");
    QUrl folder = settings.endpoint;
    folder.setPath(QStringLiteral("/packs/"));
    return folder.toString();
}

void runPackDownload(MainWindow& main, AppContext& context) {
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    PackInstall install(context.content(), context.assessments(), defaultPackWordsFolder(), cache);
    // Packs from the school's server are trusted as its progress server is.
    install.setCaFile(ProgressServerSettings::fromConfig(context.config()).caFile);
    PackDownloadWizard wizard(
        context.style(), install, serverPackFolder(context.config()),
        [&main] {
            return QFileDialog::getOpenFileName(&main, QStringLiteral("Content pack"), QString(),
                                                QStringLiteral("Content packs (*.pck);;All files (*)"));
        },
        &main);
    // Closing the window after a pack went in gives a rejected result: the catalogue is still
    // rebuilt, but only Finish (accept) leads to logout.
    const bool accepted = wizard.exec() == QDialog::Accepted;
    if (!wizard.packAdded()) return;
    context.catalogue().rebuildCatalogue(context.content());
    // The new content shows from the next log-on.
    if (accepted && main.loggedOn()) main.logout();
}

}  // namespace

void registerPackDownloadScreens(MainWindow& main, AppContext& context) {
    MainWindow* window = &main;
    AppContext* program = &context;
    main.topBar->actDownloadPacks->setVisible(true);
    // The window is the context object, so the connection goes with it; the pointers are captured
    // by value because the lambda outlives this call.
    QObject::connect(main.topBar->actDownloadPacks, &QAction::triggered, window,
                     [window, program] { runPackDownload(*window, *program); });
}

}  // namespace varnolt
