/*
 * Wires the help features into the main window. It creates the HelpAgent, decides from config and
 * skin whether the character starts active, and installs the quick help, about, products and help
 * button handlers. It also updates the character's topic on every screen change. Quick help tries,
 * in order, the character's topic, the screen's help page, and then the configured or skin help
 * file, stopping at the first that works.
 */
#include "screens/help/HelpScreens.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QTimer>
#include <QUrl>

#include "config/AppConfig.h"
#include "config/Session.h"
#include "config/Skin.h"
#include "screens/help/AboutDialog.h"
#include "screens/help/HelpAgent.h"
#include "screens/help/ProductsDialog.h"
#include "screens/help/QuickHelpViewer.h"
#include "shell/AppContext.h"
#include "shell/MainWindow.h"
#include "shell/TopBar.h"
#include "widgets/SkinButton.h"

namespace varnolt {

// Several recording screens share the THEMES_RECORD topic.
QString helpTopicOf(Destination destination) {
    switch (destination) {
        case Destination::Logon:
            return QStringLiteral("LOGIN");
        case Destination::Main:
            return QStringLiteral("MAIN");
        case Destination::Themes:
            return QStringLiteral("THEMES");
        case Destination::ThemeSentences:
        case Destination::ThemeWords:
        case Destination::WeakWords:
        case Destination::SoundLessonWords:
        case Destination::DictionaryWord:
            return QStringLiteral("THEMES_RECORD");
        case Destination::ThemeRolePlay:
            return QStringLiteral("THEMES_ROLEPLAY");
        case Destination::ThemeVocabulary:
            return QStringLiteral("THEMES_VOCAB");
        case Destination::ThemeListening:
            return QStringLiteral("THEMES_LISTENING");
        case Destination::SoundLessons:
            return QStringLiteral("SOUND_LESSONS");
        case Destination::MinimalPairs:
            return QStringLiteral("SOUND_LESSONS_MP");
        case Destination::Progress:
            return QStringLiteral("PROGRESS");
        case Destination::Dictionary:
            return QStringLiteral("DICTIONARY");
        case Destination::SoundWizard:
            return QStringLiteral("SOUND_WIZARD");
        case Destination::Assessment:
            return QStringLiteral("ASSESSMENT");
    }
    // Reached only for a value outside the listed enumerators; the empty topic then never plays.
    return {};
}

namespace {

// The quick help of the screen shown now.
void showQuickHelp(MainWindow* window, AppContext* program, HelpAgent* agent) {
    // When playTopic finds nothing, help falls through to the page and file fallbacks.
    if (agent->isActive() && agent->playTopic()) return;
    if (QuickHelpViewer::showPage(program->session().currentHelpPage, program->config(),
                                  program->texts(), window))
        return;
    // The config's help file is tried before the skin's default; the first existing file opens in
    // the system viewer.
    for (const QString& file : {program->config().helpFile, program->skin().helpFileDef}) {
        if (!file.isEmpty() && QFileInfo::exists(file)) {
            QDesktopServices::openUrl(QUrl::fromLocalFile(file));
            return;
        }
    }
}

}  // namespace

void registerHelpScreens(MainWindow& main, AppContext& context) {
    MainWindow* window = &main;
    AppContext* program = &context;
    auto* agent = new HelpAgent(window);
    // The folder is joined without a separator, so programFolder must already end with one.
    agent->setScriptFile(program->config().programFolder + QStringLiteral("varnolt.wiz"));
    const bool wanted =
        program->config().wizShow.compare(QLatin1String("TRUE"), Qt::CaseInsensitive) == 0;
    // The character starts active only if the config asks for it (TRUE in any case), the skin uses
    // it, and the script file exists.
    agent->setActive(wanted && program->skin().useWiz && agent->scriptExists());

    main.quickHelp = [window, program, agent] { showQuickHelp(window, program, agent); };
    main.about = [window, program] {
        AboutDialog about(program->config(), program->skin(), window);
        about.exec();
    };
    // The units edition's language button shows the products.
    main.products = [window, program] {
        ProductsDialog products(program->skin(), window);
        products.exec();
    };
    // The help button switches the character on and off where the skin uses it; the pages
    // stay on F1 and in the Help menu either way.
    main.topBar->imgHelp->onClick = [window, program, agent] {
        // Without the character, the button gives ordinary quick help instead of a switch.
        if (!program->skin().useWiz || !agent->scriptExists()) {
            showQuickHelp(window, program, agent);
            return;
        }
        const bool on = !agent->isActive();
        agent->setActive(on);
        // The new state is written back to the configuration, so it holds on the next start.
        program->config().wizShow = on ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
        program->config().writeConfiguration();
        if (on) agent->playTopic();
    };
    QObject::connect(window, &MainWindow::destinationShown, agent,
                     [window, program, agent](Destination destination) {
                         // The topic is updated even with automatic help off, and goToTopic hides
                         // the character.
                         agent->goToTopic(helpTopicOf(destination));
                         if (!program->config().autoHelp) return;
                         // After the screen is in place, never inside the navigation.
                         QTimer::singleShot(0, agent, [window, program, agent] {
                             showQuickHelp(window, program, agent);
                         });
                     });

}

}  // namespace varnolt
