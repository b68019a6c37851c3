#include "shell/AppContext.h"

#include <QApplication>
#include <QAudioDevice>
#include <QFileInfo>
#include <QIcon>
#include <QMediaDevices>

#include "audio/SoundPlayer.h"
#include "analysis/AnalysisClient.h"
#include "data/Database.h"
#include "data/DatabaseOperations.h"
#include "data/UserLog.h"
#include "data/ThemeCatalogue.h"
#include "widgets/PictureLists.h"
#include "config/AppUtilities.h"
#include "shell/NavigationState.h"
#include "widgets/SkinButton.h"
#include "shell/MainWindow.h"
#include "shell/MessageBoxPresenter.h"
#include "shell/UserAccounts.h"

namespace varnolt {

AppContext::AppContext(const QStringList& arguments) : m_arguments(arguments) {}

bool AppContext::start() {
    // 1. The configuration module and the start-up check; from here on errors show as boxes.
    AppUtilities::setMessagePresenter(showMessageBox);
    m_utilities = std::make_unique<AppUtilities>();
    m_utilities->utf8Text = true;
    m_utilities->audioOutputProbe = [] { return !QMediaDevices::audioOutputs().isEmpty(); };
    m_utilities->debugMode =
        !m_arguments.isEmpty() && m_arguments.first().toUpper() == QLatin1String("DEBUG");
    if (!m_utilities->startupCheck()) return false;

    // Language and skin; a first start without a chosen language takes English.
    if (m_utilities->languageCh == QLatin1String("NONE")) {
        m_utilities->languageCh = QStringLiteral("ENGLISH");
        m_utilities->writeConfiguration();
    }
    m_utilities->loadLanguage();
    m_utilities->loadSkin();
    if (m_utilities->helpFile.isEmpty() || !QFileInfo::exists(m_utilities->helpFile))
        m_utilities->helpFile = m_utilities->helpFileDef;
    QApplication::setApplicationDisplayName(m_utilities->productName);
    const QString icon = m_utilities->programFolder + QStringLiteral("varnolt.svg");
    if (QFileInfo::exists(icon)) QApplication::setWindowIcon(QIcon(icon));

    // 2. The services, in order, then the connection.
    m_database = std::make_unique<Database>();
    m_database->setTraceStatements(m_utilities->debugMode);
    UserRules rules;
    rules.location = m_utilities->progressLocation;
    rules.homePassword = m_utilities->homePassword;
    rules.group = m_utilities->group;
    AppUtilities* const utilities = m_utilities.get();
    m_operations = std::make_unique<DatabaseOperations>(
        *m_database, rules, [utilities](const QString& path) { return utilities->expandPath(path); });
    const ProgressLocation location = m_utilities->progressLocation;
    const bool connected = m_database->connectTo(
        location, location == ProgressLocation::Server ? m_utilities->progressConnectionString()
                                                       : m_utilities->localDatabase);
    if (connected) m_database->detectSchemaFeatures(m_utilities->edition);
    if (!connected) {
        m_utilities->showError(shellText(QStringLiteral("DB_CONNECT_ERROR"),
                                       QStringLiteral("The database could not be opened:")) +
                             QLatin1Char(' ') + m_database->connectError());
        return false;
    }
    m_utilities->unitsMode = m_database->features().unitsMode;
    m_images = std::make_unique<PictureLists>();
    m_catalogue = std::make_unique<ThemeCatalogue>();
    appThemeCatalogue = m_catalogue.get();
    m_log = std::make_unique<UserLog>(
        *m_database, [utilities] { return utilities->currentUserId; },
        [utilities] { return utilities->currentUserLevel; });
    if (createAnalyser) {
        m_analyser = std::make_unique<AnalysisClient>();
        appAnalysisClient = m_analyser.get();
    }
    m_accounts = std::make_unique<UserAccounts>(*m_operations, *m_utilities);
    m_accounts->analysisClient = m_analyser.get();
    m_mainForm = std::make_unique<MainWindow>(*m_accounts);
    m_mainForm->userLog = m_log.get();
    for (const auto& registerScreens : screenRegistrars) registerScreens(*m_mainForm);
    m_mainForm->updateSections();
    m_sound = std::make_unique<SoundPlayer>();
    appSoundPlayer = m_sound.get();
    return true;
}

void AppContext::showMainWindow() {
    if (!m_mainForm) return;
    m_mainForm->resize(950, 700);
    m_mainForm->showMaximized();
}

AppContext::~AppContext() {
    if (m_mainForm && m_mainForm->isVisible()) m_mainForm->close();
    m_mainForm.reset();
    appSoundPlayer = nullptr;
    if (m_sound) m_sound->formClose();
    m_sound.reset();
    m_accounts.reset();
    appAnalysisClient = nullptr;
    m_analyser.reset();  // waits for a model load, then releases the engine
    m_log.reset();
    appThemeCatalogue = nullptr;
    m_catalogue.reset();
    m_images.reset();
    m_operations.reset();
    if (m_database) m_database->disconnect();
    m_database.reset();
    m_utilities.reset();
    AppUtilities::setMessagePresenter({});
    appNavigation = NavigationState{};
}

}  // namespace varnolt
