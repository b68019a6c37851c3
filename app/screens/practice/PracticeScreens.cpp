#include "screens/practice/PracticeScreens.h"

#include "screens/feedback/FeedbackCommon.h"
#include "screens/practice/FSpeechFrame.h"
#include "screens/practice/FThemesFrame.h"
#include "shell/ui/ShellState.h"
#include "shell/ui/TfrmMain.h"

namespace {

// The services as the program has them when a screen is made (the sound player is made after
// the main window, and a program started again has new ones).
void takeProgramServices() {
    practiceServices.lumeriser = lumeriser;
    practiceServices.sound = frmSound;
}

}  // namespace

void registerPracticeScreens(TfrmMain& main) {
    TfrmMain* window = &main;
    main.frames().registerFrame({QStringLiteral("fmeThemes"),
                                 [window](QWidget* parent) {
                                     takeProgramServices();
                                     auto* themes = new TfmeThemes(parent);
                                     themes->programCatalogue = themeCatalogue;
                                     themes->onOpenExercise = [window](int exercise, int theme) {
                                         if (exercise == TfmeThemes::ExerciseSentences)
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
                                     return new TfmeSpeech(parent);
                                 },
                                 {},
                                 [](QWidget* frame) { static_cast<TfmeSpeech*>(frame)->stop(); }});

    main.setFrameCall(TDestination::Themes, [](QWidget* frame, const TDestinationArgs& args) {
        static_cast<TfmeThemes*>(frame)->showThemes(args.id);
    });
    main.setFrameCall(TDestination::ThemeSentences,
                      [](QWidget* frame, const TDestinationArgs& args) {
                          navigation.currentThemeId = args.id;
                          navigation.currentExerciseType = 1;
                          static_cast<TfmeSpeech*>(frame)->showThemeSentences(args.id);
                      });
    main.setFrameCall(TDestination::ThemeWords, [](QWidget* frame, const TDestinationArgs& args) {
        navigation.currentThemeId = args.id;
        navigation.currentExerciseType = 2;
        static_cast<TfmeSpeech*>(frame)->showThemeWords(args.id);
    });
    main.setFrameCall(TDestination::SoundLessonWords,
                      [](QWidget* frame, const TDestinationArgs& args) {
                          static_cast<TfmeSpeech*>(frame)->showSoundLessonWords(args.id);
                      });
    // The home screen's suggested words.
    main.setFrameCall(TDestination::WeakWords, [](QWidget* frame, const TDestinationArgs& args) {
        static_cast<TfmeSpeech*>(frame)->showWeakWords(args.id);
    });
    main.updateSections();
}
