/*
 * Registers the progress screen with the main window. One ProgressParts is made here and kept
 * alive by the frame factory. Every ProgressScreen the factory builds gets that same report, plus
 * the context's session, users, texts and messages. The Progress destination call then makes the
 * shown frame rebuild its figures.
 */
#include "screens/progress/ProgressScreens.h"

#include <QDir>

#include <memory>

#include "config/AppConfig.h"
#include "data/Database.h"
#include "screens/progress/ProgressScreen.h"
#include "shell/AppContext.h"
#include "shell/MainWindow.h"

namespace varnolt {

namespace {

// What the progress screen needs for the program's life.
struct ProgressParts {
    // The report writes its pages into a Reports folder under the user data folder. A units-mode
    // database fills the report by levels. Otherwise one edition fills it by user levels. In every
    // other case the filler is left as ProgressReport set it.
    explicit ProgressParts(AppContext& context)
        : report(context.progressTracker(), context.attemptHistory(), context.catalogue(),
                 context.texts(),
                 QDir(context.config().userDataFolder).filePath(QStringLiteral("Reports"))) {
        const DatabaseFeatures& features = context.database().features();
        if (features.unitsMode)
            report.filler = ReportFiller::Levels;
        else if (context.config().edition == Edition::PellucanChina)
            report.filler = ReportFiller::UserLevels;
    }
    ProgressReport report;
};

}  // namespace

void registerProgressScreens(MainWindow& main, AppContext& context) {
    AppContext* program = &context;
    // Held by a shared_ptr that the factory lambda captures by value, so the report outlives this
    // function and every frame shares the one report.
    auto parts = std::make_shared<ProgressParts>(context);
    main.frames().registerFrame({QStringLiteral("fmeProgress"),
                                 [program, parts](QWidget* parent) {
                                     return new ProgressScreen(parts->report, program->session(),
                                                               program->users(), program->texts(),
                                                               program->messages(), parent);
                                 },
                                 {},
                                 {}});
    main.setFrameCall(Destination::Progress, [](QWidget* frame, const DestinationArgs&) {
        // The cast relies on the frame being one built by the fmeProgress factory above.
        static_cast<ProgressScreen*>(frame)->showReports();
    });
    main.updateSections();
}

}  // namespace varnolt
