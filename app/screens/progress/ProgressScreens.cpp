#include "screens/progress/ProgressScreens.h"

#include <QDir>

#include <memory>

#include "analysis/PhonemeTable.h"
#include "config/AppConfig.h"
#include "data/AttemptHistory.h"
#include "data/Database.h"
#include "data/ReportQueries.h"
#include "screens/progress/ProgressScreen.h"
#include "shell/AppContext.h"
#include "shell/MainWindow.h"

namespace varnolt {

ProgressTracker::PhonemeSource phonemeSourceOf(PhonemeTable& table) {
    PhonemeTable* phonemes = &table;
    return [phonemes](int accentId) {
        PhonemeInfoList list;
        phonemes->phonemesOfAccent(accentId, list);
        QList<PhonemeFacts> out;
        for (const PhonemeInfo& p : list) out.append(PhonemeFacts{p.value, p.name, p.pictureFile, p.kind});
        return out;
    };
}

void setUpTracker(ProgressTracker& tracker, AppContext& context) {
    const DatabaseFeatures& features = context.database().features();
    const bool userLevels = context.config().edition == Edition::PellucanChina;
    tracker.setLevelCounts(features.themeLevelCount, userLevels ? features.userLevelCount : 0);
}

namespace {

// What the progress screen needs for the program's life.
struct ProgressParts {
    explicit ProgressParts(AppContext& context)
        : tracker(context.reports(), context.texts(), phonemeSourceOf(context.phonemeTable())),
          history(context.database()),
          report(tracker, history, context.catalogue(), context.texts(),
                 QDir(context.config().userDataFolder).filePath(QStringLiteral("Reports"))) {
        setUpTracker(tracker, context);
        const DatabaseFeatures& features = context.database().features();
        if (features.unitsMode)
            report.filler = ReportFiller::Levels;
        else if (context.config().edition == Edition::PellucanChina)
            report.filler = ReportFiller::UserLevels;
    }
    ProgressTracker tracker;
    AttemptHistory history;
    ProgressReport report;
};

}  // namespace

void registerProgressScreens(MainWindow& main, AppContext& context) {
    AppContext* program = &context;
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
        static_cast<ProgressScreen*>(frame)->showReports();
    });
    main.updateSections();
}

}  // namespace varnolt
