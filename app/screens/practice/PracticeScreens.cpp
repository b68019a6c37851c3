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
    PracticeServices.Lumeriser = lumeriser;
    PracticeServices.Sound = frmSound;
}

}  // namespace

void RegisterPracticeScreens(TfrmMain& main) {
    TfrmMain* window = &main;
    main.Frames().RegisterFrame({QStringLiteral("fmeThemes"),
                                 [window](QWidget* parent) {
                                     takeProgramServices();
                                     auto* themes = new TfmeThemes(parent);
                                     themes->Catalogue = themeCatalogue;
                                     themes->OnOpenExercise = [window](int exercise, int theme) {
                                         if (exercise == TfmeThemes::ExerciseSentences)
                                             window->ShowThemeSentences(theme);
                                         else
                                             window->ShowThemeWords(theme);
                                     };
                                     return themes;
                                 },
                                 {},
                                 {}});
    main.Frames().RegisterFrame({QStringLiteral("fmeSpeech"),
                                 [](QWidget* parent) {
                                     takeProgramServices();
                                     return new TfmeSpeech(parent);
                                 },
                                 {},
                                 [](QWidget* frame) { static_cast<TfmeSpeech*>(frame)->Stop(); }});

    main.SetFrameCall(TDestination::Themes, [](QWidget* frame, const TDestinationArgs& args) {
        static_cast<TfmeThemes*>(frame)->ShowThemes(args.Id);
    });
    main.SetFrameCall(TDestination::ThemeSentences,
                      [](QWidget* frame, const TDestinationArgs& args) {
                          Navigation.CurrentThemeId = args.Id;
                          Navigation.CurrentExerciseType = 1;
                          static_cast<TfmeSpeech*>(frame)->ShowThemeSentences(args.Id);
                      });
    main.SetFrameCall(TDestination::ThemeWords, [](QWidget* frame, const TDestinationArgs& args) {
        Navigation.CurrentThemeId = args.Id;
        Navigation.CurrentExerciseType = 2;
        static_cast<TfmeSpeech*>(frame)->ShowThemeWords(args.Id);
    });
    main.SetFrameCall(TDestination::SoundLessonWords,
                      [](QWidget* frame, const TDestinationArgs& args) {
                          static_cast<TfmeSpeech*>(frame)->ShowSoundLessonWords(args.Id);
                      });
    // The home screen's suggested words.
    main.SetFrameCall(TDestination::WeakWords, [](QWidget* frame, const TDestinationArgs& args) {
        static_cast<TfmeSpeech*>(frame)->ShowWeakWords(args.Id);
    });
    main.UpdateSections();
}
