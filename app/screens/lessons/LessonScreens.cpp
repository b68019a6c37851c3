#include "screens/lessons/LessonScreens.h"

#include "audio/SoundPlayer.h"
#include "config/Session.h"
#include "data/DatabaseOperations.h"
#include "screens/feedback/PronunciationTab.h"
#include "screens/lessons/LessonServices.h"
#include "screens/lessons/LessonTexts.h"
#include "screens/lessons/MinimalPairsScreen.h"
#include "screens/lessons/SoundLessonsScreen.h"
#include "shell/AppContext.h"
#include "shell/MainWindow.h"

namespace varnolt {

void offerLessonsFrom(PronunciationTab& tab, MainWindow& window, AppContext& program) {
    MainWindow* main = &window;
    AppContext* context = &program;
    tab.onOpenSoundLesson = [main](int phoneme) {
        // The phoneme is named in the word: -1 is also a consonant's code.
        main->showDestination(Destination::SoundLessons, {phoneme, QStringLiteral("phoneme")});
    };
    tab.onOpenMinimalPairs = [main](int phoneme) { main->showMinimalPairs(phoneme); };
    tab.hasMinimalPairs = [context](int phoneme) {
        return MinimalPairsScreen::hasPairs(servicesOf(*context), phoneme);
    };
}

void registerLessonScreens(MainWindow& main, AppContext& context) {
    MainWindow* window = &main;
    AppContext* program = &context;
    main.frames().registerFrame(
        {QStringLiteral("fmeSoundLessons"),
         [window, program](QWidget* parent) {
             auto* lessons = new SoundLessonsScreen(servicesOf(*program), parent);
             lessons->onOpenLessons = [window](int kind, int phoneme) {
                 if (kind == SoundLessonsScreen::MinimalPairLessons)
                     window->showMinimalPairs(phoneme);
                 else
                     window->showSoundLessonWords(phoneme);
             };
             return lessons;
         },
         {},
         {}});
    main.frames().registerFrame(
        {QStringLiteral("fmeSoundLessonsMinimalPairs"),
         [program](QWidget* parent) { return new MinimalPairsScreen(servicesOf(*program), parent); },
         {},
         [program](QWidget*) { program->soundPlayer().stopTeacher(); }});
    main.setFrameCall(Destination::SoundLessons, [](QWidget* frame, const DestinationArgs& args) {
        // The section tab passes no phoneme (id -1 without a word); -1 is also a consonant's
        // code, so a caller that means a phoneme names it in the word.
        const bool none = args.id == -1 && args.word.isEmpty();
        static_cast<SoundLessonsScreen*>(frame)->showSoundLessons(
            none ? SoundLessonsScreen::kNoPhoneme : args.id);
    });
    main.setFrameCall(Destination::MinimalPairs, [](QWidget* frame, const DestinationArgs& args) {
        static_cast<MinimalPairsScreen*>(frame)->showMinimalPairs(args.id);
    });
    // A phoneme said below the pass mark on the practice screen offers its lessons.
    QObject::connect(&main.frames(), &ScreenManager::frameCreated, window,
                     [window, program](const QString& name, QWidget* frame) {
                         if (name != QLatin1String("fmeSpeech") || !frame) return;
                         for (PronunciationTab* tab : frame->findChildren<PronunciationTab*>())
                             offerLessonsFrom(*tab, *window, *program);
                     });
    main.updateSections();
}

}  // namespace varnolt
