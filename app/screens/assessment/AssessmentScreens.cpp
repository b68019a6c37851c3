/*
 * Registers the assessment frame with the main window and routes the Assessment destination to it.
 * The frame factory builds the screen from two service bundles taken from the program context. The
 * frame's stop hook calls the screen's stop. The destination handler opens the list at the given
 * assessment. In the units edition it also passes the current level and binds the level tabs, so
 * choosing a tab stores that level in the navigation state and reopens the list with no selection
 * (-1).
 */
#include "screens/assessment/AssessmentScreens.h"

#include "config/Session.h"
#include "data/ProgressTracker.h"
#include "screens/assessment/AssessmentScreen.h"
#include "shell/AppContext.h"
#include "shell/MainWindow.h"
#include "shell/NavigationState.h"

namespace varnolt {

void registerAssessmentScreens(MainWindow& main, AppContext& context) {
    // The lambdas keep this pointer, so the context must outlive every registered frame and
    // destination call.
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
    MainWindow* window = &main;
    main.setFrameCall(Destination::Assessment, [window, program](QWidget* frame,
                                                                 const DestinationArgs& args) {
        auto* screen = static_cast<AssessmentScreen*>(frame);
        if (!program->session().unitsMode) {
            screen->openAssessments(args.id);
            return;
        }
        // The units edition lists the assessments of the level on the level tabs; another tab
        // lists its level's (an assessment under way stops there, its scores so far kept).
        screen->openAssessments(args.id, program->navigation().currentLevel);
        // Each opening in units mode binds the tabs again, capturing the screen that was just
        // opened.
        window->bindLevelTabs([program, screen](int level) {
            program->navigation().currentLevel = level;
            screen->openAssessments(-1, level);
        });
    });
    // Called after the frame and the destination call are in place.
    main.updateSections();
}

}  // namespace varnolt
