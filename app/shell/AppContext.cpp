/*
 * Builds every service of the program in a fixed order inside start(), hands them out through
 * accessors and releases them in the destructor in a fixed order, window first and configuration
 * last. start() makes the configuration, skin, texts, session and message boxes, runs the start-up
 * check and loads language and skin. It then connects the database, recovers cut-off content
 * imports, and builds the repositories, the tracker, the history, the optional analyser, the sound
 * player, the uploaders and the accounts, and finally the progress server connection and the main
 * window. Several services get lambdas that hold raw pointers to the configuration, the session or
 * the phoneme table, so those owners must outlive them. The score uploaders handed to screens come
 * from the progress server connection when one exists, otherwise from the owned defaults.
 */
#include "shell/AppContext.h"

#include <QApplication>
#include <QAudioDevice>
#include <QFileInfo>
#include <QIcon>
#include <QMediaDevices>

#include "analysis/AnalysisClient.h"
#include "analysis/PhonemeTable.h"
#include "audio/SoundPlayer.h"
#include "config/AppConfig.h"
#include "config/LanguageTexts.h"
#include "config/Session.h"
#include "config/Skin.h"
#include "config/StartupCheck.h"
#include "data/CourseUnitList.h"
#include "data/Database.h"
#include "data/AttemptHistory.h"
#include "data/Logs.h"
#include "data/ProgressTracker.h"
#include "data/Repositories.h"
#include "data/import/ContentImporter.h"
#include "data/ThemeCatalogue.h"
#include "data/UserLog.h"
#include "progress/ProgressServerClient.h"
#include "screens/assessment/AssessmentScoreUploader.h"
#include "screens/practice/PracticeScoreUploader.h"
#include "shell/ProgressServerConnection.h"
#include "shell/ProgressServerReporter.h"
#include "shell/LanguageDialog.h"
#include "shell/MainWindow.h"
#include "shell/MessageBoxPresenter.h"
#include "shell/NavigationState.h"
#include "shell/UserAccounts.h"
#include "widgets/PictureLists.h"

namespace varnolt {

namespace {

// The tracker's view of the program's phoneme table.
ProgressTracker::PhonemeSource phonemeSourceOf(PhonemeTable& table) {
    // The lambda keeps only the table's address, so each call reads whatever the table holds at
    // that moment; the table must outlive the tracker, which is why the destructor resets the
    // tracker before the table.
    PhonemeTable* phonemes = &table;
    return [phonemes](int accentId) {
        PhonemeInfoList list;
        // For one accent id, the table fills a list, and four fields of each entry are copied into
        // the tracker's own fact type in the same order.
        phonemes->phonemesOfAccent(accentId, list);
        QList<PhonemeFacts> out;
        for (const PhonemeInfo& p : list)
            out.append(PhonemeFacts{p.value, p.name, p.pictureFile, p.kind});
        return out;
    };
}

}  // namespace

// Only the arguments are kept, and every service stays null until start() builds it; messages() is
// the one accessor that answers before then.
AppContext::AppContext(const QStringList& arguments) : m_arguments(arguments) {}

AppConfig& AppContext::config() const {
    return *m_config;
}
Skin& AppContext::skin() const {
    return *m_skin;
}
LanguageTexts& AppContext::texts() const {
    return *m_texts;
}
Session& AppContext::session() const {
    return *m_session;
}
MessagePresenter& AppContext::messages() const {
    // Order of choice: a presenter set by the caller wins, then the message boxes once start() has
    // made them, and until then this function-local presenter.
    static StandardErrorPresenter standardError;  // before start() has made the boxes
    if (presenter) return *presenter;
    return m_messageBoxes ? static_cast<MessagePresenter&>(*m_messageBoxes) : standardError;
}

void AppContext::setScoreUploader(std::unique_ptr<PracticeScoreUploader> uploader) {
    // The uploader is fixed once the main window exists. The assertion flags a late call in debug
    // builds, and the early return keeps release builds from swapping it.
    Q_ASSERT(!m_mainWindow);
    if (m_mainWindow) return;  // a screen may already hold the one in use
    m_scoreUploader = std::move(uploader);
}

// Returns false at the first failing stage, the start-up check or the database connection, after
// showing the error. Services built before that point stay alive until the destructor, and
// mainWindow() stays null.
bool AppContext::start() {
    // 1. The configuration and the start-up check; from here on errors show as boxes.
    m_config = std::make_unique<AppConfig>(programFolder);
    m_skin = std::make_unique<Skin>();
    m_texts = std::make_unique<LanguageTexts>();
    m_session = std::make_unique<Session>();
    m_messageBoxes = std::make_unique<MessageBoxPresenter>(m_skin.get());
    AppConfig& configuration = *m_config;
    configuration.utf8Text = true;
    // Only the first argument is looked at, and it is upper-cased first, so "debug" and "Debug"
    // also turn debug mode on.
    configuration.debugMode =
        !m_arguments.isEmpty() && m_arguments.first().toUpper() == QLatin1String("DEBUG");
    // The check is given a probe that answers whether any audio output device exists.
    StartupCheck check(configuration, [] { return !QMediaDevices::audioOutputs().isEmpty(); });
    if (!check.run()) {
        messages().showError(check.errorText());
        return false;
    }

    // Language and skin. A configuration that names no display language asks the learner for
    // one (in English, the language the chooser starts from); closing the chooser keeps English.
    if (configuration.languageCh == QLatin1String("NONE")) {
        // English is set first so that the chooser and the skin load in English. After the choice,
        // the texts and the skin load again below in the chosen language.
        configuration.languageCh = QStringLiteral("ENGLISH");
        m_texts->load(configuration);
        m_skin->load(configuration.skinFile(), configuration.placeholders(), *m_texts);
        LanguageDialog chooser(style(), configuration);
        if (chooser.exec() == QDialog::Accepted && !chooser.chosenLanguage().isEmpty())
            configuration.languageCh = chooser.chosenLanguage();
        // The configuration is written whether or not a language was picked, so after a successful
        // write the next start no longer finds NONE and does not ask again.
        configuration.writeConfiguration();
    }
    m_texts->load(configuration);
    m_skin->load(configuration.skinFile(), configuration.placeholders(), *m_texts);
    // The skin may replace the configured help file; if the result is empty or not on disk, the
    // skin's default help file is used instead.
    configuration.helpFile = m_skin->chooseHelpFile(configuration.helpFile);
    if (configuration.helpFile.isEmpty() || !QFileInfo::exists(configuration.helpFile))
        configuration.helpFile = m_skin->helpFileDef;
    messages().setProductName(m_skin->productName);
    const QString icon = configuration.programFolder + QStringLiteral("varnolt.svg");
    // A missing icon file is not an error; the application keeps its default icon.
    if (QFileInfo::exists(icon)) QApplication::setWindowIcon(QIcon(icon));

    // 2. The services, in order, then the connection.
    m_database = std::make_unique<Database>();
    m_database->setTraceStatements(configuration.debugMode);
    UserRules rules;
    rules.location = configuration.progressLocation;
    rules.homePassword = configuration.homePassword;
    rules.group = configuration.group;
    // The repositories expand stored paths through this captured configuration pointer, so the
    // configuration must outlive them; the destructor resets it last.
    const AppConfig* const stored = m_config.get();
    m_repositories = std::make_unique<Repositories>(
        *m_database, rules, [stored](const QString& path) { return stored->expandPath(path); });
    const ProgressLocation location = configuration.progressLocation;
    // Only SERVER uses the progress connection string; HOME and WEB open the local database
    // string.
    const bool connected = m_database->connectTo(
        location, location == ProgressLocation::Server ? configuration.progressConnectionString()
                                                       : configuration.localDatabase);
    // Schema features are detected only after a successful connection; the session's units mode
    // and the tracker's level counts below read them.
    if (connected) m_database->detectSchemaFeatures(configuration.edition);
    if (!connected) {
        messages().showError(m_texts->text(QStringLiteral("DB_CONNECT_ERROR"),
                                           QStringLiteral("The database could not be opened:")) +
                             QLatin1Char(' ') + m_database->connectError());
        return false;
    }
    m_session->unitsMode = m_database->features().unitsMode;
    // A content pack import that was cut off (a kill, a power cut) is finished or cleared away
    // before anything reads the word folder or the items, so that the two agree.
    {
        // The importer lives only in this block. Each line it returns is written to the error log,
        // and the start-up carries on either way.
        ContentImporter importer(m_repositories->content, m_repositories->assessments);
        for (const QString& line : importer.recoverInterruptedImports(defaultPackWordsFolder()))
            writeErrorLog(line);
    }
    m_pictures = std::make_unique<PictureLists>(*m_skin, messages());
    m_catalogue = std::make_unique<ThemeCatalogue>();
    m_units = std::make_unique<CourseUnitList>();
    // The user log asks for the current user id and level through these lambdas each time, so it
    // follows later log-ons; they hold the session's address, which the destructor frees after the
    // log.
    const Session* const learner = m_session.get();
    m_log = std::make_unique<UserLog>(
        *m_database, [learner] { return learner->currentUserId; },
        [learner] { return learner->currentUserLevel; });
    // Loaded at each log-on, for the learner's accent.
    m_phonemeTable = std::make_unique<PhonemeTable>(
        &m_repositories->content,
        configuration.programFolder + QStringLiteral("Data/PhonemeImages/"));
    m_progressTracker = std::make_unique<ProgressTracker>(m_repositories->reports, *m_texts,
                                                          phonemeSourceOf(*m_phonemeTable));
    {
        // The learner's own levels count as theme levels only in the edition that tracks them.
        const DatabaseFeatures& features = m_database->features();
        // Example: in the PellucanChina edition with 3 theme levels and 2 user levels the tracker
        // gets (3, 2); every other edition gets (3, 0).
        const bool userLevels = configuration.edition == Edition::PellucanChina;
        m_progressTracker->setLevelCounts(features.themeLevelCount,
                                          userLevels ? features.userLevelCount : 0);
    }
    m_attemptHistory = std::make_unique<AttemptHistory>(*m_database);
    // Without the analyser, m_analyser stays null, analysisClient() returns null, and the accounts
    // get a null client as well.
    if (createAnalyser) {
        m_analyser = std::make_unique<AnalysisClient>();
        m_analyser->phonemes = m_phonemeTable.get();
        ContentRepository* const content = &m_repositories->content;
        m_analyser->content = content;
        // Context and settings are built through lambdas each time the client calls them, so they
        // follow the current learner and the configuration as it is then.
        m_analyser->context = [learner, content] {
            return AnalysisContext::fromSession(*learner, content);
        };
        m_analyser->settings = [stored] { return ScoreSettings::fromConfiguration(*stored); };
    }
    m_sound = std::make_unique<SoundPlayer>(messages());
    m_navigation = std::make_unique<NavigationState>();
    // An uploader handed in through setScoreUploader before start() is kept; the default is made
    // only when none was set.
    if (!m_scoreUploader) m_scoreUploader = std::make_unique<PracticeScoreUploader>();
    m_assessmentUploader = std::make_unique<AssessmentScoreUploader>();
    m_accounts = std::make_unique<UserAccounts>(m_repositories->users, m_repositories->content,
                                                config(), texts(), session(), messages());
    m_accounts->analysisClient = m_analyser.get();
    // This must run after the accounts exist, because the connection is given them. The window
    // lambda it gets returns null until the main window is made on the next line.
    connectProgressServer();
    m_mainWindow = std::make_unique<MainWindow>(*this);
    // Registrars run in the order given, after every service exists and before the sections are
    // updated.
    for (const auto& registerScreens : screenRegistrars) registerScreens(*m_mainWindow, *this);
    m_mainWindow->updateSections();
    return true;
}

PracticeScoreUploader& AppContext::scoreUploader() const {
    // While a progress server connection exists, its reporter serves both roles, so any uploader
    // set through setScoreUploader is not used.
    if (m_progressServer) return m_progressServer->reporter();
    return *m_scoreUploader;
}

AssessmentScoreUploader& AppContext::assessmentUploader() const {
    if (m_progressServer) return m_progressServer->reporter();
    return *m_assessmentUploader;
}

void AppContext::connectProgressServer() {
    const AppConfig& configuration = config();
    ProgressServerSettings settings = ProgressServerSettings::fromConfig(configuration);
    // Example: HOME with recordData on and an endpoint set connects; HOME with recordData off or
    // with no endpoint returns with no connection; WEB always connects.
    const bool web = configuration.progressLocation == ProgressLocation::Web;
    // Outside WEB the server is told only when progress is sent and a server is configured.
    if (!web && !(configuration.recordData && !settings.endpoint.isEmpty())) return;
    // An installation that talks to a server gets its number once, kept in the configuration.
    settings.registrationId = ProgressServerSettings::registrationIdFor(config());
    // The connection reaches the main window through a lambda because the window is made after it.
    m_progressServer = std::make_unique<ProgressServerConnection>(
        settings, web, *m_database, *m_session, *m_repositories, *m_accounts, m_analyser.get(),
        style(), [this]() -> QWidget* { return m_mainWindow.get(); });
}

ContentRepository& AppContext::content() const {
    return m_repositories->content;
}
UserRepository& AppContext::users() const {
    return m_repositories->users;
}
ProgressRepository& AppContext::progress() const {
    return m_repositories->progress;
}
AssessmentRepository& AppContext::assessments() const {
    return m_repositories->assessments;
}
ReportQueries& AppContext::reports() const {
    return m_repositories->reports;
}

void AppContext::showMainWindow() {
    // Does nothing when start() failed or was never run.
    if (!m_mainWindow) return;
    m_mainWindow->resize(950, 700);
    m_mainWindow->showMaximized();
}

// A visible main window is closed first, while every service still exists. Services then go before
// what they depend on: accounts and uploaders before the repositories, the tracker before the
// phoneme table its source points into, the repositories before the database disconnects, and the
// configuration last because lambdas hold its address.
AppContext::~AppContext() {
    if (m_mainWindow && m_mainWindow->isVisible()) m_mainWindow->close();
    m_mainWindow.reset();
    m_accounts.reset();
    m_progressServer.reset();  // reports not yet sent stay in the outbox for the next run
    m_assessmentUploader.reset();
    m_scoreUploader.reset();
    m_navigation.reset();
    // formClose runs before the player is destroyed, and only when start() got far enough to make
    // the player.
    if (m_sound) m_sound->formClose();
    m_sound.reset();
    m_analyser.reset();  // waits for a model load, then releases the engine
    m_attemptHistory.reset();
    m_progressTracker.reset();
    m_phonemeTable.reset();
    m_log.reset();
    m_units.reset();
    m_catalogue.reset();
    m_pictures.reset();
    m_repositories.reset();
    // The database is disconnected only after every repository that uses it is gone, and only when
    // start() made it.
    if (m_database) m_database->disconnect();
    m_database.reset();
    m_messageBoxes.reset();
    m_session.reset();
    m_texts.reset();
    m_skin.reset();
    m_config.reset();
}

}  // namespace varnolt
