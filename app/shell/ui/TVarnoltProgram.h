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

class TdtmUtilities;
class TdtmDatabase;
class TDatabaseOperations;
class TdtmImages;
class TfrmSound;
class TLumeriser;
class TUserLog;
class TThemeCatalogue;
class TUserAccounts;
class TfrmMain;

class TVarnoltProgram {
  public:
    // arguments: the command line without the program name; "DEBUG" first turns debug mode on.
    explicit TVarnoltProgram(const QStringList& arguments);
    ~TVarnoltProgram();
    TVarnoltProgram(const TVarnoltProgram&) = delete;
    TVarnoltProgram& operator=(const TVarnoltProgram&) = delete;

    // Runs the start-up up to a main window ready to show. False: the program must end (the
    // user has been told why).
    bool start();
    // Shows the main window as the program does (maximised).
    void showMainWindow();

    TfrmMain* mainForm() const { return m_mainForm.get(); }
    TUserAccounts* accounts() const { return m_accounts.get(); }
    TdtmUtilities* utilities() const { return m_utilities.get(); }
    TLumeriser* analyser() const { return m_analyser.get(); }

    // Without an analysis engine (tests that do not analyse start faster).
    bool createAnalyser = true;
    // Run by Start once the main window exists: each registers its screens' frames and frame
    // calls, so their sections appear.
    std::vector<std::function<void(TfrmMain&)>> screenRegistrars;

  private:
    QStringList m_arguments;
    std::unique_ptr<TdtmUtilities> m_utilities;
    std::unique_ptr<TdtmDatabase> m_database;
    std::unique_ptr<TDatabaseOperations> m_operations;
    std::unique_ptr<TdtmImages> m_images;
    std::unique_ptr<TThemeCatalogue> m_catalogue;
    std::unique_ptr<TUserLog> m_log;
    std::unique_ptr<TLumeriser> m_analyser;
    std::unique_ptr<TfrmSound> m_sound;
    std::unique_ptr<TUserAccounts> m_accounts;
    std::unique_ptr<TfrmMain> m_mainForm;
};
