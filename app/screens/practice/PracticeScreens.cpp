#include "screens/practice/PracticeScreens.h"

#include "screens/feedback/PracticeServices.h"
#include "screens/practice/PracticeScreen.h"
#include "screens/practice/ThemeChooserScreen.h"
#include "shell/NavigationState.h"
#include "shell/AppContext.h"
#include "shell/MainWindow.h"

namespace varnolt {

void registerPracticeScreens(MainWindow& main, AppContext& context) {
    MainWindow* window = &main;
    AppContext* program = &context;
    // The services as the program has them when a screen is made.
    auto takeProgramServices = [program] {
        appPracticeServices.analysisClient = program->analysisClient();
        appPracticeServices.sound = &program->soundPlayer();
    };
    main.frames().registerFrame({QStringLiteral("fmeThemes"),
                                 [window, program, takeProgramServices](QWidget* parent) {
                                     takeProgramServices();
                                     auto* themes = new ThemeChooserScreen(parent);
                                     themes->programCatalogue = &program->catalogue();
                                     themes->onOpenExercise = [window](int exercise, int theme) {
                                         if (exercise == ThemeChooserScreen::ExerciseSentences)
                                             window->showThemeSentences(theme);
                                         else
                                             window->showThemeWords(theme);
                                     };
                                     return themes;
                                 },
                                 {},
                                 {}});
    main.frames().registerFrame({QStringLiteral("fmeSpeech"),
                                 [takeProgramServices](QWidget* parent) {
                                     takeProgramServices();
                                     return new PracticeScreen(parent);
                                 },
                                 {},
                                 [](QWidget* frame) { static_cast<PracticeScreen*>(frame)->stop(); }});

    main.setFrameCall(Destination::Themes, [](QWidget* frame, const DestinationArgs& args) {
        static_cast<ThemeChooserScreen*>(frame)->showThemes(args.id);
    });
    main.setFrameCall(Destination::ThemeSentences,
                      [program](QWidget* frame, const DestinationArgs& args) {
                          program->navigation().currentThemeId = args.id;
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
        static_cast<PracticeScreen*>(frame)->showWeakWords(args.id);
    });
    main.updateSections();
}

}  // namespace varnolt
