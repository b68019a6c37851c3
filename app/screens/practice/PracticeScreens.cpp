#include "screens/practice/PracticeScreens.h"

#include "screens/feedback/PracticeServices.h"
#include "screens/practice/PracticeScreen.h"
#include "screens/practice/ThemeChooserScreen.h"
#include "shell/NavigationState.h"
#include "shell/MainWindow.h"

namespace varnolt {

namespace {

// The services as the program has them when a screen is made (the sound player is made after
// the main window, and a program started again has new ones).
void takeProgramServices() {
    appPracticeServices.analysisClient = appAnalysisClient;
    appPracticeServices.sound = appSoundPlayer;
}

}  // namespace

void registerPracticeScreens(MainWindow& main) {
    MainWindow* window = &main;
    main.frames().registerFrame({QStringLiteral("fmeThemes"),
                                 [window](QWidget* parent) {
                                     takeProgramServices();
                                     auto* themes = new ThemeChooserScreen(parent);
                                     themes->programCatalogue = appThemeCatalogue;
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
                                 [](QWidget* parent) {
                                     takeProgramServices();
                                     return new PracticeScreen(parent);
                                 },
                                 {},
                                 [](QWidget* frame) { static_cast<PracticeScreen*>(frame)->stop(); }});

    main.setFrameCall(Destination::Themes, [](QWidget* frame, const DestinationArgs& args) {
        static_cast<ThemeChooserScreen*>(frame)->showThemes(args.id);
    });
    main.setFrameCall(Destination::ThemeSentences,
                      [](QWidget* frame, const DestinationArgs& args) {
                          appNavigation.currentThemeId = args.id;
                          appNavigation.currentExerciseType = 1;
                          static_cast<PracticeScreen*>(frame)->showThemeSentences(args.id);
                      });
    main.setFrameCall(Destination::ThemeWords, [](QWidget* frame, const DestinationArgs& args) {
        appNavigation.currentThemeId = args.id;
        appNavigation.currentExerciseType = 2;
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
