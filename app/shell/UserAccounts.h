// The rules of log-on and user management, apart from the screens that show them: who may log
// on where, what a successful log-on sets, how a profile is checked, saved and deleted, and how
// the progress server hears of log-ons and log-offs.
//
// Every failure the learner must see is returned as a language key (with its English default
// where it has one); the screens show it. How a user is identified depends on the progress
// location: HOME picks a name from a list and asks no password; SERVER and WEB type a name and
// a password. Passwords are compared only through their salted hashes, in constant time.
#pragma once

#include <QString>

#include <chrono>
#include <functional>
#include <memory>

#include "data/Records.h"
#include "config/AppConfig.h"
#include "shell/ProgressServerSession.h"

namespace varnolt {

class UserRepository;
class ContentRepository;
class AnalysisClient;
class LanguageTexts;
class MessagePresenter;
struct Session;

// A message for the learner: a language key and its English default (empty where the text
// comes only from the language file).
struct UserMessage {
    QString key;
    QString defaultText;
    bool isEmpty() const { return key.isEmpty(); }
    QString text(const LanguageTexts& texts) const;  // the text in the current language
};

struct LogonCheck {
    bool ok = false;
    UserMessage error;  // when not Ok
    User user;          // the identified user (Id -1 when unknown)
};

// What the details step of the wizard holds.
struct UserDetails {
    QString name;
    QString logon;
    QString email;
    QString password;  // typed; ignored in HOME
    int male = 0;      // gender combo index: 0 female, 1 male
    QString nationality;
    QString accent;
    QString className;
};

class UserAccounts {
  public:
    // The password check runs through this; the default verifies on a worker thread while the
    // window keeps painting (see RunOffGuiThread). Tests may run it inline.
    using WorkRunner = std::function<void(const std::function<void()>& work)>;

    // The presenter is for the screens that show these rules' messages.
    UserAccounts(UserRepository& users, ContentRepository& content, const AppConfig& config,
                 const LanguageTexts& texts, Session& session, MessagePresenter& messages);

    // What the log-on and user-management screens use besides the rules.
    UserRepository& users() const { return m_users; }
    ContentRepository& content() const { return m_content; }
    const AppConfig& config() const { return m_config; }
    const LanguageTexts& texts() const { return m_texts; }
    Session& session() const { return m_session; }
    MessagePresenter& messages() const { return m_messages; }
    // The message in the current language.
    QString messageText(const UserMessage& message) const { return message.text(m_texts); }

    ProgressLocation location() const;
    // Whether log-on asks for a typed name and password (SERVER, WEB).
    bool typesCredentials() const { return location() != ProgressLocation::Home; }
    // WEB needs the progress-server client; without it WEB users cannot be found.
    bool webClientPresent() const;

    // ---- log-on -------------------------------------------------------------------------------
    // HOME: the name picked from the list.
    LogonCheck checkListedLogon(const QString& selectedName);
    // SERVER and WEB: the typed name and password. A wrong name or password both give
    // INCORRECT_PWD and take the same time, so the answer tells nothing about which was wrong.
    LogonCheck checkTypedLogon(const QString& typedName, const QString& typedPassword);
    // Sets the log-on values, loads the teacher speakers, starts the model load for the
    // user's voice, records the log-in (SERVER) and tells the progress server.
    void completeLogon(const User& user);
    // Undoes the log-on values; in SERVER records the log-out; tells the progress server,
    // waiting at most ServerTimeout. Safe to call when nobody is logged on.
    void logoff();

    // ---- user management ----------------------------------------------------------------------
    // Whether a new profile may be made: in HOME only while CountUsers is not above
    // MAX_PROFILES. The limit protects the shared home database; server users are managed
    // centrally.
    bool createRefusedByLimit();
    // The wizard step after a refused create: the delete list where deleting is offered
    // (HOME), else the first step.
    int stepAfterRefusedCreate() const;
    bool deleteOffered() const { return location() == ProgressLocation::Home; }

    // The first failing check, or an empty message. editedUserId is -1 for a new user; an
    // edited user may keep his own log-on name but not take another user's.
    UserMessage validateDetails(const UserDetails& details, int editedUserId);
    // Saves a new (editedUserId -1) or edited profile. False when the database refused it.
    bool saveDetails(const UserDetails& details, int editedUserId);
    bool deleteUser(int userId);

    // ---- progress server ----------------------------------------------------------------------
    std::shared_ptr<ProgressServerSession> server;
    std::chrono::milliseconds serverTimeout{3000};
    // Set by CompleteLogon, for a model load (null: no analysis engine in this run).
    AnalysisClient* analysisClient = nullptr;
    WorkRunner runWork;
    // Tells the progress server a learner's class (WEB, where the server keeps the classes).
    std::function<void(int groupId, int userId, int classId)> updateServerClass;
    // Copies the logged-on learner's progress down from the server (WEB, after a log-on).
    std::function<void()> downloadProgress;

  private:
    UserRepository& m_users;
    ContentRepository& m_content;
    const AppConfig& m_config;
    const LanguageTexts& m_texts;
    Session& m_session;
    MessagePresenter& m_messages;
};

// Runs work on a worker thread and returns when it is done. Meanwhile the caller's window keeps
// repainting (user input waits), so long work never freezes the screen.
void runOffGuiThread(const std::function<void()>& work);

// Calls the function on a worker thread and waits at most timeout for it. A call that has not
// returned by then is left to finish (or not) on its own; true when it returned in time.
bool callWithTimeout(std::function<void()> call, std::chrono::milliseconds timeout);

}  // namespace varnolt
