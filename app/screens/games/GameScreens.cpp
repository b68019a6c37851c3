/*
 * Adds the vocabulary and role-play screens to the main window's frames, each with a constructor
 * that builds the screen from the shared services and a last callback that silences it. It then
 * binds three destinations to those screens, and each destination records the theme and exercise
 * type in the navigation state before showing the content. Listening reuses the vocabulary screen
 * class.
 */
#include "screens/games/GameScreens.h"

#include "audio/SoundPlayer.h"
#include "screens/games/RolePlayScreen.h"
#include "screens/games/VocabularyScreen.h"
#include "screens/lessons/LessonServices.h"
#include "shell/AppContext.h"
#include "shell/MainWindow.h"
#include "shell/NavigationState.h"

namespace varnolt {

void registerGameScreens(MainWindow& main, AppContext& context) {
    // The lambdas keep this pointer, so the context must outlive every frame and call registered
    // here.
    AppContext* program = &context;
    main.frames().registerFrame(
        {QStringLiteral("fmeThemeVocab"),
         [program](QWidget* parent) { return new VocabularyScreen(servicesOf(*program), parent); },
         {},
         [program](QWidget*) { program->soundPlayer().stopTeacher(); }});
    main.frames().registerFrame(
        {QStringLiteral("fmeThemeRolePlay"),
         [program](QWidget* parent) { return new RolePlayScreen(servicesOf(*program), parent); },
         {},
         [](QWidget* frame) { static_cast<RolePlayScreen*>(frame)->stop(); }});
    // The static_cast assumes the frame passed for this destination is a RolePlayScreen; exercise
    // types are 3 here, 4 for vocabulary and 5 for listening.
    main.setFrameCall(Destination::ThemeRolePlay,
                      [program](QWidget* frame, const DestinationArgs& args) {
                          program->navigation().currentThemeId = args.id;
                          program->navigation().currentExerciseType = 3;
                          static_cast<RolePlayScreen*>(frame)->showThemeRolePlay(args.id);
                      });
    main.setFrameCall(Destination::ThemeVocabulary,
                      [program](QWidget* frame, const DestinationArgs& args) {
                          program->navigation().currentThemeId = args.id;
                          program->navigation().currentExerciseType = 4;
                          static_cast<VocabularyScreen*>(frame)->showThemeVocabulary(args.id);
                      });
    main.setFrameCall(Destination::ThemeListening,
                      [program](QWidget* frame, const DestinationArgs& args) {
                          program->navigation().currentThemeId = args.id;
                          program->navigation().currentExerciseType = 5;
                          static_cast<VocabularyScreen*>(frame)->showThemeListening(args.id);
                      });
    // Runs last, after every frame and call is registered.
    main.updateSections();
}

}  // namespace varnolt
