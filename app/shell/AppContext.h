// The program's start-up and shut-down, in their fixed order.
//
// Start-up: the configuration module and its start-up check (a failure ends here, after the
// check has told the user why); the language and skin; then the database module, the picture
// lists, the main window, the sound player and the analyser client; the database connection.
// Showing the main window then opens the log-on screen and runs the deferred start-up.
//
// Shut-down is the reverse: closing the main window logs the learner off (the server's part
// time-limited), then the window, the sound player and the analyser client (which releases the
// engine) go, and the database closes last.
#pragma once

#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

namespace varnolt {

class AppUtilities;
class MessagePresenter;
class MessageBoxPresenter;
class Database;
class DatabaseOperations;
class PictureLists;
class SoundPlayer;
class AnalysisClient;
class UserLog;
class ThemeCatalogue;
class UserAccounts;
class MainWindow;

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

    MainWindow* mainForm() const { return m_mainForm.get(); }
    UserAccounts* accounts() const { return m_accounts.get(); }
    AppUtilities* utilities() const { return m_utilities.get(); }
    AnalysisClient* analyser() const { return m_analyser.get(); }

    // Where errors and warnings go instead of message boxes (tests); it must outlive start().
    MessagePresenter* presenter = nullptr;
    // Without an analysis engine (tests that do not analyse start faster).
    bool createAnalyser = true;
    // Run by Start once the main window exists: each registers its screens' frames and frame
    // calls, so their sections appear.
    std::vector<std::function<void(MainWindow&)>> screenRegistrars;

  private:
    QStringList m_arguments;
    std::unique_ptr<AppUtilities> m_utilities;
    std::unique_ptr<MessageBoxPresenter> m_messageBoxes;
    std::unique_ptr<Database> m_database;
    std::unique_ptr<DatabaseOperations> m_operations;
    std::unique_ptr<PictureLists> m_images;
    std::unique_ptr<ThemeCatalogue> m_catalogue;
    std::unique_ptr<UserLog> m_log;
    std::unique_ptr<AnalysisClient> m_analyser;
    std::unique_ptr<SoundPlayer> m_sound;
    std::unique_ptr<UserAccounts> m_accounts;
    std::unique_ptr<MainWindow> m_mainForm;
};

}  // namespace varnolt
