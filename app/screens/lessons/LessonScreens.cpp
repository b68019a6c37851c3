#include "screens/lessons/LessonScreens.h"

#include <memory>

#include "audio/SoundPlayer.h"
#include "config/Session.h"
#include "screens/feedback/FeedbackBlock.h"
#include "screens/feedback/PronunciationTab.h"
#include "screens/lessons/LessonServices.h"
#include "screens/lessons/LessonTexts.h"
#include "screens/lessons/MinimalPairsScreen.h"
#include "screens/lessons/SoundLessonsScreen.h"
#include "screens/practice/PracticeScreen.h"
#include "shell/AppContext.h"
#include "shell/MainWindow.h"
#include "shell/NavigationState.h"
#include "widgets/RecordListView.h"

namespace varnolt {

namespace {

// What the lessons opened from the practice screen are told in the destination's word: the
// phoneme is named (-1 is also a consonant's code) and the way back is offered.
const QString kFromPractice = QStringLiteral("practice");

// The way back to the item practised now, in the list it was chosen from.
std::function<void()> wayBack(PracticeScreen& speech, MainWindow* window, AppContext& program) {
    const int item = speech.selectedItemId();
    const int theme = program.navigation().currentThemeId;
    const int user = program.session().currentUserId;
    const int phoneme = speech.lessonPhoneme();
    std::function<void()> reopen;
    switch (speech.currentList()) {
        case PracticeList::SoundLessonWords:
            reopen = [window, phoneme] { window->showSoundLessonWords(phoneme); };
            break;
        case PracticeList::DictionaryWords:
            // The dictionary keeps the matches the learner chose this word from until he
            // chooses another word there.
            reopen = [window, item] { window->showDictionaryWord(QString(), item); };
            break;
        case PracticeList::ThemeSentences:
            reopen = [window, theme] { window->showThemeSentences(theme); };
            break;
        case PracticeList::ThemeWords:
            reopen = [window, theme] { window->showThemeWords(theme); };
            break;
        case PracticeList::WeakWords:
            reopen = [window, user] { window->showWeakWords(user); };
            break;
    }
    return [window, reopen, item] {
        reopen();
        auto* again = qobject_cast<PracticeScreen*>(
            window->frames().findFrame(QStringLiteral("fmeSpeech")));
        if (again && item >= 0 && again->listView->selectByKey(item, true)) again->showItem(item);
    };
}

// Lets the practice screen's pronunciation tab offer a badly said phoneme's sound lesson and
// minimal-pair drill, with the way back to the item.
void offerLessonsFrom(PracticeScreen& speech, MainWindow* window, AppContext* program,
                      const std::shared_ptr<std::function<void()>>& back) {
    PronunciationTab* tab = speech.feedbackBlock->pronunciationTab;
    PracticeScreen* practice = &speech;
    tab->onOpenSoundLesson = [window, program, practice, back](int phoneme) {
        *back = wayBack(*practice, window, *program);
        window->showDestination(Destination::SoundLessons, {phoneme, kFromPractice});
    };
    tab->onOpenMinimalPairs = [window, program, practice, back](int phoneme) {
        *back = wayBack(*practice, window, *program);
        window->showDestination(Destination::MinimalPairs, {phoneme, kFromPractice});
    };
    tab->hasMinimalPairs = [program](int phoneme) {
        return MinimalPairsScreen::hasPairs(servicesOf(*program), phoneme);
    };
}

}  // namespace

void registerLessonScreens(MainWindow& main, AppContext& context) {
    MainWindow* window = &main;
    AppContext* program = &context;
    auto back = std::make_shared<std::function<void()>>();
    main.frames().registerFrame(
        {QStringLiteral("fmeSoundLessons"),
         [window, program](QWidget* parent) {
             auto* lessons = new SoundLessonsScreen(servicesOf(*program),
                                                   program->progressTracker(), parent);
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
    main.frames().registerFrame({QStringLiteral("fmeSoundLessonsMinimalPairs"),
                                 [program](QWidget* parent) {
                                     auto* pairs =
                                         new MinimalPairsScreen(servicesOf(*program), parent);
                                     pairs->history = &program->attemptHistory();
                                     return pairs;
                                 },
                                 {},
                                 [program](QWidget*) { program->soundPlayer().stopTeacher(); }});
    main.setFrameCall(Destination::SoundLessons, [back](QWidget* frame,
                                                        const DestinationArgs& args) {
        // The section tab passes no phoneme (id -1 without a word); -1 is also a consonant's
        // code, so a caller that means a phoneme names it in the word.
        const bool none = args.id == -1 && args.word.isEmpty();
        auto* lessons = static_cast<SoundLessonsScreen*>(frame);
        lessons->setReturn(args.word == kFromPractice ? *back : std::function<void()>());
        lessons->showSoundLessons(none ? SoundLessonsScreen::kNoPhoneme : args.id);
    });
    main.setFrameCall(Destination::MinimalPairs, [back](QWidget* frame,
                                                        const DestinationArgs& args) {
        auto* pairs = static_cast<MinimalPairsScreen*>(frame);
        pairs->setReturn(args.word == kFromPractice ? *back : std::function<void()>());
        pairs->showMinimalPairs(args.id);
    });
    // A phoneme said below the pass mark on the practice screen offers its lessons.
    QObject::connect(&main.frames(), &ScreenManager::frameCreated, window,
                     [window, program, back](const QString& name, QWidget* frame) {
                         if (auto* speech = qobject_cast<PracticeScreen*>(frame);
                             speech && name == QLatin1String("fmeSpeech"))
                             offerLessonsFrom(*speech, window, program, back);
                     });
    main.updateSections();
}

}  // namespace varnolt
