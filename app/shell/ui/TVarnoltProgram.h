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
    bool Start();
    // Shows the main window as the program does (maximised).
    void ShowMainWindow();

    TfrmMain* MainForm() const { return mainForm.get(); }
    TUserAccounts* Accounts() const { return accounts.get(); }
    TdtmUtilities* Utilities() const { return utilities.get(); }
    TLumeriser* Analyser() const { return analyser.get(); }

    // Without an analysis engine (tests that do not analyse start faster).
    bool CreateAnalyser = true;
    // Run by Start once the main window exists: each registers its screens' frames and frame
    // calls, so their sections appear.
    std::vector<std::function<void(TfrmMain&)>> ScreenRegistrars;

  private:
    QStringList arguments;
    std::unique_ptr<TdtmUtilities> utilities;
    std::unique_ptr<TdtmDatabase> database;
    std::unique_ptr<TDatabaseOperations> operations;
    std::unique_ptr<TdtmImages> images;
    std::unique_ptr<TThemeCatalogue> catalogue;
    std::unique_ptr<TUserLog> log;
    std::unique_ptr<TLumeriser> analyser;
    std::unique_ptr<TfrmSound> sound;
    std::unique_ptr<TUserAccounts> accounts;
    std::unique_ptr<TfrmMain> mainForm;
};
