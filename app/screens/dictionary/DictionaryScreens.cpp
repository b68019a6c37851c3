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
    // not outlive.
    auto matches = std::make_shared<QList<ScoredItemRow>>();
    main.frames().registerFrame(
        {QStringLiteral("fmeDictionary"),
         [window, program, matches](QWidget* parent) {
             auto* dictionary = new DictionaryScreen(servicesOf(*program), parent);
             dictionary->onOpenWord = [window, dictionary, matches](
                                          const QList<ScoredItemRow>& rows, int itemId) {
                 *matches = rows;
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
