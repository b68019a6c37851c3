#include "screens/assessment/AssessmentScreens.h"

#include "data/ProgressTracker.h"
#include "screens/assessment/AssessmentScreen.h"
#include "shell/AppContext.h"
#include "shell/MainWindow.h"

namespace varnolt {

void registerAssessmentScreens(MainWindow& main, AppContext& context) {
    AppContext* program = &context;
    main.frames().registerFrame(
        {QStringLiteral("fmeAssessment"),
         [program](QWidget* parent) {
             const PracticeServices practice{
                 program->analysisClient(), program->soundPlayer(), program->phonemeTable(),
                 program->pictures(),       program->content(),     program->progress(),
                 program->reports(),        program->session(),     program->config(),
                 program->messages(),       program->texts(),       program->skin(),
                 program->scoreUploader()};
             const AssessmentServices services{program->assessments(), program->content(),
                                               program->progress(), program->progressTracker(),
                                               program->assessmentUploader()};
             return new AssessmentScreen(practice, services, parent);
         },
         {},
         [](QWidget* frame) { static_cast<AssessmentScreen*>(frame)->stop(); }});
    main.setFrameCall(Destination::Assessment, [](QWidget* frame, const DestinationArgs& args) {
        static_cast<AssessmentScreen*>(frame)->openAssessments(args.id);
    });
    main.updateSections();
}

}  // namespace varnolt
