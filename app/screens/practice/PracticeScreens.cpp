/*
 * Registers the theme chooser and the practice list as frames of the main window, and binds the
 * destinations that fill them. Each frame factory builds a PracticeServices from the context's
 * accessors when the frame is made. It then wires the chooser's callbacks to the window's
 * navigation, or hands the practice screen the attempt history. The destination calls cast the
 * frame to its screen type and call the matching show function; for theme sentences and words they
 * first record the theme and exercise type in the navigation state.
 */
#include "screens/practice/PracticeScreens.h"

#include "screens/feedback/PracticeServices.h"
#include "screens/practice/PracticeScreen.h"
#include "screens/practice/ThemeChooserScreen.h"
#include "shell/NavigationState.h"
#include "config/Session.h"
#include "data/CourseUnitList.h"
#include "shell/AppContext.h"
#include "shell/MainWindow.h"

namespace varnolt {

namespace {

// Maps a chooser exercise to its destination; ExerciseWords and any value not named here open
// theme words.
Destination exerciseDestination(int exercise) {
    switch (exercise) {
        case ThemeChooserScreen::ExerciseSentences:
            return Destination::ThemeSentences;
        case ThemeChooserScreen::ExerciseRolePlay:
            return Destination::ThemeRolePlay;
        case ThemeChooserScreen::ExerciseVocabulary:
            return Destination::ThemeVocabulary;
        case ThemeChooserScreen::ExerciseListening:
            return Destination::ThemeListening;
        default:
            return Destination::ThemeWords;
    }
}

}  // namespace

void registerPracticeScreens(MainWindow& main, AppContext& context) {
    MainWindow* window = &main;
    AppContext* program = &context;
    // The services as the program has them when a screen is made.
    const auto services = [program] {
        return PracticeServices{
            program->analysisClient(), program->soundPlayer(), program->phonemeTable(),
            program->pictures(),       program->content(),     program->progress(),
            program->reports(),        program->session(),     program->config(),
            program->messages(),       program->texts(),       program->skin(),
            program->scoreUploader()};
    };
    main.frames().registerFrame({QStringLiteral("fmeThemes"),
                                 [window, program, services](QWidget* parent) {
                                     auto* themes = new ThemeChooserScreen(
                                         services(), program->progressTracker(), parent);
                                     themes->programCatalogue = &program->catalogue();
                                     // The theme goes out as the destination's id, which the
                                     // ThemeSentences and ThemeWords calls below read back.
                                     themes->onOpenExercise = [window](int exercise, int theme) {
                                         window->showDestination(exerciseDestination(exercise),
                                                                 {theme, {}});
                                     };
                                     // An exercise row shows in the chooser only if the window can
                                     // show that exercise's destination.
                                     themes->canOpenExercise = [window](int exercise) {
                                         return window->canShow(exerciseDestination(exercise));
                                     };
                                     themes->programUnits = &program->units();
                                     themes->onOpenUnit = [window](int unit, int level) {
                                         window->selectUnitTheme(unit, level);
                                     };
                                     return themes;
                                 },
                                 {},
                                 {}});
    main.frames().registerFrame({QStringLiteral("fmeSpeech"),
                                 [program, services](QWidget* parent) {
                                     auto* practice = new PracticeScreen(services(), parent);
                                     // With the history set, the practice rows show best scores.
                                     practice->history = &program->attemptHistory();
                                     return practice;
                                 },
                                 {},
                                 [](QWidget* frame) { static_cast<PracticeScreen*>(frame)->stop(); }});

    main.setFrameCall(Destination::Themes, [window, program](QWidget* frame,
                                                             const DestinationArgs& args) {
        auto* themes = static_cast<ThemeChooserScreen*>(frame);
        // Outside units mode, args.id is the theme to select; -1 lets the chooser keep its last
        // theme or take the first.
        if (!program->session().unitsMode) {
            themes->showThemes(args.id);
            return;
        }
        // The units of the level the learner works on; the level tabs choose another.
        const NavigationState& at = program->navigation();
        themes->showUnits(at.currentLevel, at.currentUnitId);
        // A level tab changes the level in the window and relists its units with no unit asked
        // for, so the chooser falls back to its remembered unit or to the first.
        window->bindLevelTabs([window, themes](int level) {
            window->chooseUnitsLevel(level);
            themes->showUnits(level, -1);
        });
    });
    main.setFrameCall(Destination::ThemeSentences,
                      [program](QWidget* frame, const DestinationArgs& args) {
                          program->navigation().currentThemeId = args.id;
                          // The exercise type recorded here is 1 for sentences and 2 for words,
                          // the same numbers the two show functions pass to their queries.
                          program->navigation().currentExerciseType = 1;
                          static_cast<PracticeScreen*>(frame)->showThemeSentences(args.id);
                      });
    main.setFrameCall(Destination::ThemeWords, [program](QWidget* frame,
                                                         const DestinationArgs& args) {
        program->navigation().currentThemeId = args.id;
        program->navigation().currentExerciseType = 2;
        static_cast<PracticeScreen*>(frame)->showThemeWords(args.id);
    });
    main.setFrameCall(Destination::SoundLessonWords,
                      [](QWidget* frame, const DestinationArgs& args) {
                          static_cast<PracticeScreen*>(frame)->showSoundLessonWords(args.id);
                      });
    // The home screen's suggested words.
    main.setFrameCall(Destination::WeakWords, [](QWidget* frame, const DestinationArgs& args) {
        // args.id is read as the user id, and no row is chosen.
        static_cast<PracticeScreen*>(frame)->showWeakWords(args.id);
    });
    main.updateSections();
}

}  // namespace varnolt
