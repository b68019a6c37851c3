// AppContext: owns every service of the program and hands them out; nothing else keeps them.
//
// Start-up, in order: the configuration and its start-up check (a failure ends here, after the
// user has been told why); the language texts and the skin; the session; the message presenter;
// the database and its connection; the picture lists, the theme catalogue, the user log, the
// phoneme table, the progress tracker and the attempt history; the analysis client (optional);
// the sound player; the navigation state and the score uploader; the user accounts; the main
// window, into which the screen registrars plug their screens. Showing the main window then opens the log-on screen.
//
// Shut-down is the reverse: closing the main window logs the learner off, then the window, the
// sound player, the analysis client (it waits for a model load and releases the engine), the
// tracker, the history, the log, the catalogue, the pictures and the repositories go, and the database closes last.
#pragma once

#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

#include "widgets/WidgetStyle.h"

namespace varnolt {

class AppConfig;
class Skin;
class LanguageTexts;
struct Session;
class MessagePresenter;
class MessageBoxPresenter;
class Database;
struct Repositories;
class ContentRepository;
class UserRepository;
class ProgressRepository;
class AssessmentRepository;
class ReportQueries;
class ProgressTracker;
class AttemptHistory;
class UserLog;
class ThemeCatalogue;
class CourseUnitList;
class PictureLists;
class PhonemeTable;
class AnalysisClient;
class SoundPlayer;
struct NavigationState;
class PracticeScoreUploader;
class AssessmentScoreUploader;
class ProgressServerClient;
class ProgressServerConnection;
class UserAccounts;
class MainWindow;
class AppContext;

// Plugs a group of screens into the main window; runs once the window and every service exist.
using ScreenRegistrar = std::function<void(MainWindow& window, AppContext& context)>;

class AppContext {
  public:
    // arguments: the command line without the program name; "DEBUG" first turns debug mode on.
    explicit AppContext(const QStringList& arguments);
    ~AppContext();
    AppContext(const AppContext&) = delete;
    AppContext& operator=(const AppContext&) = delete;

    // Runs the start-up up to a main window ready to show. False: the program must end (the
    // user has been told why).
    bool start();
    // Shows the main window as the program does (maximised).
    void showMainWindow();

    // ---- options, set before start() ----
    // The program folder; empty: the standard one next to the program.
    QString programFolder;
    // Where errors and warnings go instead of message boxes (tests); it must outlive this.
    MessagePresenter* presenter = nullptr;
    // Without an analysis engine (tests that do not analyse start faster).
    bool createAnalyser = true;
    // Run by start() once the main window exists, in order.
    std::vector<ScreenRegistrar> screenRegistrars;

    // ---- the services, valid once start() has succeeded (configuration to presenter: as soon
    // as start() has begun) ----
    AppConfig& config() const;
    Skin& skin() const;
    LanguageTexts& texts() const;
    Session& session() const;
    MessagePresenter& messages() const;
    // What widgets draw with: the skin and the language texts.
    WidgetStyle style() const { return {skin(), texts()}; }
    Database& database() const { return *m_database; }
    // The repositories by role.
    ContentRepository& content() const;
    UserRepository& users() const;
    ProgressRepository& progress() const;
    AssessmentRepository& assessments() const;
    ReportQueries& reports() const;
    // The one progress tracker of the run: home lists, theme chooser, assessments and reports
    // all read their figures from it, so they always agree. Each reader builds what it reads.
    ProgressTracker& progressTracker() const { return *m_progressTracker; }
    // Every scored attempt of the learners (best and latest scores, weekly figures).
    AttemptHistory& attemptHistory() const { return *m_attemptHistory; }
    UserLog& userLog() const { return *m_log; }
    ThemeCatalogue& catalogue() const { return *m_catalogue; }
    // The units of the units edition (empty in the others); reloaded where the screens need it.
    CourseUnitList& units() const { return *m_units; }
    PictureLists& pictures() const { return *m_pictures; }
    PhonemeTable& phonemeTable() const { return *m_phonemeTable; }
    // Null without an analysis engine.
    AnalysisClient* analysisClient() const { return m_analyser.get(); }
    SoundPlayer& soundPlayer() const { return *m_sound; }
    NavigationState& navigation() const { return *m_navigation; }
    // The default sends nothing; the progress server's client hands its own in before start().
    // Screens keep a reference to it, so it is fixed for the program's life once started.
    PracticeScoreUploader& scoreUploader() const;
    void setScoreUploader(std::unique_ptr<PracticeScoreUploader> uploader);
    // Where assessment item scores go for the progress server (the default sends nothing).
    AssessmentScoreUploader& assessmentUploader() const;
    // The progress server's client at work: made at start when the location is WEB, or when
    // progress is sent and a server address is configured; null otherwise.
    ProgressServerConnection* progressServer() const { return m_progressServer.get(); }
    UserAccounts& accounts() const { return *m_accounts; }
    // Null before start() and after a failed one.
    MainWindow* mainWindow() const { return m_mainWindow.get(); }

  private:
    void connectProgressServer();

    QStringList m_arguments;
    std::unique_ptr<AppConfig> m_config;
    std::unique_ptr<Skin> m_skin;
    std::unique_ptr<LanguageTexts> m_texts;
    std::unique_ptr<Session> m_session;
    std::unique_ptr<MessageBoxPresenter> m_messageBoxes;
    std::unique_ptr<Database> m_database;
    std::unique_ptr<Repositories> m_repositories;
    std::unique_ptr<UserLog> m_log;
    std::unique_ptr<ThemeCatalogue> m_catalogue;
    std::unique_ptr<CourseUnitList> m_units;
    std::unique_ptr<PictureLists> m_pictures;
    std::unique_ptr<PhonemeTable> m_phonemeTable;
    std::unique_ptr<ProgressTracker> m_progressTracker;
    std::unique_ptr<AttemptHistory> m_attemptHistory;
    std::unique_ptr<AnalysisClient> m_analyser;
    std::unique_ptr<SoundPlayer> m_sound;
    std::unique_ptr<NavigationState> m_navigation;
    std::unique_ptr<PracticeScoreUploader> m_scoreUploader;
    std::unique_ptr<AssessmentScoreUploader> m_assessmentUploader;
    std::unique_ptr<ProgressServerConnection> m_progressServer;
    std::unique_ptr<UserAccounts> m_accounts;
    std::unique_ptr<MainWindow> m_mainWindow;
};

}  // namespace varnolt
