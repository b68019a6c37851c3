#include "screens/dictionary/DictionaryScreens.h"

#include <QLineEdit>

#include <memory>

#include "screens/dictionary/DictionaryScreen.h"
#include "screens/lessons/LessonServices.h"
#include "screens/practice/PracticeScreen.h"
#include "shell/AppContext.h"
#include "shell/MainWindow.h"

namespace varnolt {

void registerDictionaryScreens(MainWindow& main, AppContext& context) {
    MainWindow* window = &main;
    AppContext* program = &context;
    // The matches go with the learner to the practice screen, which the dictionary's frame may
    // not outlive; so does his search, which a new dictionary frame starts from, so that the way
    // back from a word (after a lesson in between) finds the dictionary as he left it.
    auto matches = std::make_shared<QList<ScoredItemRow>>();
    struct Search {
        QString text;
        Database::LikeMode criterion = Database::LikeMode::BeginsWith;
    };
    auto lastSearch = std::make_shared<Search>();
    main.frames().registerFrame(
        {QStringLiteral("fmeDictionary"),
         [window, program, matches, lastSearch](QWidget* parent) {
             auto* dictionary = new DictionaryScreen(servicesOf(*program), parent);
             dictionary->setCriterion(lastSearch->criterion);
             dictionary->edt->setText(lastSearch->text);
             dictionary->onOpenWord = [window, dictionary, matches, lastSearch](
                                          const QList<ScoredItemRow>& rows, int itemId) {
                 *matches = rows;
                 *lastSearch = {dictionary->edt->text(), dictionary->criterion()};
                 window->showDictionaryWord(dictionary->edt->text(), itemId);
             };
             return dictionary;
         },
         {},
         [](QWidget* frame) { static_cast<DictionaryScreen*>(frame)->tmr.stop(); }});
    main.setFrameCall(Destination::Dictionary, [](QWidget* frame, const DestinationArgs&) {
        static_cast<DictionaryScreen*>(frame)->showDictionary(true);
    });
    main.setFrameCall(Destination::DictionaryWord,
                      [matches](QWidget* frame, const DestinationArgs& args) {
                          static_cast<PracticeScreen*>(frame)->showDictionaryWords(*matches,
                                                                                   args.id);
                      });
    main.updateSections();
}

}  // namespace varnolt
