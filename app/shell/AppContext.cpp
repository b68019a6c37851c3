#include "shell/AppContext.h"

#include <QApplication>
#include <QAudioDevice>
#include <QFileInfo>
#include <QIcon>
#include <QMediaDevices>

#include "analysis/AnalysisClient.h"
#include "analysis/PhonemeTable.h"
#include "audio/SoundPlayer.h"
#include "config/AppUtilities.h"
#include "data/Database.h"
#include "data/DatabaseOperations.h"
#include "data/UserLog.h"
#include "data/ThemeCatalogue.h"
#include "screens/practice/PracticeScoreUploader.h"
#include "shell/MainWindow.h"
#include "shell/MessageBoxPresenter.h"
#include "shell/NavigationState.h"
#include "shell/UserAccounts.h"
#include "widgets/PictureLists.h"
#include "widgets/SkinButton.h"

namespace varnolt {

AppContext::AppContext(const QStringList& arguments) : m_arguments(arguments) {}

AppConfig& AppContext::config() const {
    return *m_utilities;
}
Skin& AppContext::skin() const {
    return *m_utilities;
}
LanguageTexts& AppContext::texts() const {
    return *m_utilities;
}
Session& AppContext::session() const {
    return *m_utilities;
}
MessagePresenter& AppContext::messages() const {
    return m_utilities->messagePresenter();
}

void AppContext::setScoreUploader(std::unique_ptr<PracticeScoreUploader> uploader) {
    Q_ASSERT(!m_mainWindow);
    if (m_mainWindow) return;  // a screen may already hold the one in use
    m_scoreUploader = std::move(uploader);
}

bool AppContext::start() {
    // 1. The configuration and the start-up check; from here on errors show as boxes.
    m_utilities = std::make_unique<AppUtilities>(programFolder);
    m_messageBoxes = std::make_unique<MessageBoxPresenter>(m_utilities.get());
    m_utilities->setMessagePresenter(presenter ? presenter : m_messageBoxes.get());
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
    messages().setProductName(m_utilities->productName);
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
    m_pictures = std::make_unique<PictureLists>(messages());
    m_catalogue = std::make_unique<ThemeCatalogue>();
    m_log = std::make_unique<UserLog>(
        *m_database, [utilities] { return utilities->currentUserId; },
        [utilities] { return utilities->currentUserLevel; });
    // Loaded at each log-on, for the learner's accent.
    m_phonemeTable = std::make_unique<PhonemeTable>(m_operations.get());
    if (createAnalyser) {
        m_analyser = std::make_unique<AnalysisClient>();
        m_analyser->phonemes = m_phonemeTable.get();
        m_analyser->content = m_operations.get();
    }
    m_sound = std::make_unique<SoundPlayer>(messages());
    m_navigation = std::make_unique<NavigationState>();
    if (!m_scoreUploader) m_scoreUploader = std::make_unique<PracticeScoreUploader>();
    m_accounts = std::make_unique<UserAccounts>(*m_operations, config(), texts(), session(),
                                                messages());
    m_accounts->analysisClient = m_analyser.get();
    m_mainWindow = std::make_unique<MainWindow>(*this);
    for (const auto& registerScreens : screenRegistrars) registerScreens(*m_mainWindow, *this);
    m_mainWindow->updateSections();
    return true;
}

ContentRepository& AppContext::content() const {
    return *m_operations;
}
UserRepository& AppContext::users() const {
    return *m_operations;
}
ProgressRepository& AppContext::progress() const {
    return *m_operations;
}
AssessmentRepository& AppContext::assessments() const {
    return *m_operations;
}
ReportQueries& AppContext::reports() const {
    return *m_operations;
}

void AppContext::showMainWindow() {
    if (!m_mainWindow) return;
    m_mainWindow->resize(950, 700);
    m_mainWindow->showMaximized();
}

AppContext::~AppContext() {
    if (m_mainWindow && m_mainWindow->isVisible()) m_mainWindow->close();
    m_mainWindow.reset();
    m_accounts.reset();
    m_scoreUploader.reset();
    m_navigation.reset();
    if (m_sound) m_sound->formClose();
    m_sound.reset();
    m_analyser.reset();  // waits for a model load, then releases the engine
    m_phonemeTable.reset();
    m_log.reset();
    m_catalogue.reset();
    m_pictures.reset();
    m_operations.reset();
    if (m_database) m_database->disconnect();
    m_database.reset();
    m_utilities.reset();
    m_messageBoxes.reset();
}

}  // namespace varnolt
