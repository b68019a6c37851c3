/*
 * Runs the log-on, log-off and user-editing steps behind the account screens. It works through the
 * user and content repositories and the session, and the progress location from the config chooses
 * between home, server and web storage. Log-on takes two calls: first a check (of a listed or a
 * typed name) that returns a LogonCheck, then completeLogon. completeLogon loads the speakers,
 * fills the session, starts model loading and tells the progress server. Password checks run
 * through runWork, which is runOffGuiThread by default, and progress-server calls go through
 * callWithTimeout, so a slow server holds the window for at most serverTimeout.
 */
#include "shell/UserAccounts.h"

#include <QApplication>
#include <QEventLoop>
#include <QThread>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "analysis/AnalysisClient.h"
#include "config/LanguageTexts.h"
#include "config/Session.h"
#include "data/ContentRepository.h"
#include "data/Passwords.h"
#include "data/UserRepository.h"

namespace varnolt {

namespace {

const UserMessage kIncorrectPassword{QStringLiteral("INCORRECT_PWD"), QString()};
const UserMessage kConnectionError{
    QStringLiteral("CONNECTION_ERROR"),
    QStringLiteral("Error connecting to server. Check your connection settings")};

// A stored hash that no typed password matches, verified in place of an unknown user's so that
// an unknown name costs as much time as a wrong password.
const QString& absentUserHash() {
    // Built once, on first use, and then reused for every unknown name.
    static const QString kHash = Passwords::hash(QStringLiteral("no such user: never matches"));
    return kHash;
}

}  // namespace

QString UserMessage::text(const LanguageTexts& texts) const {
    return texts.text(key, defaultText);
}

// ---- helpers for work off the window's thread
// ----------------------------------------------------

void runOffGuiThread(const std::function<void()>& work) {
    // With no application object, or when already off the window's thread, the work runs inline,
    // since there is no window here to keep painting.
    if (!QApplication::instance() || QThread::currentThread() != qApp->thread()) {
        work();
        return;
    }
    QEventLoop loop;
    QThread* thread = QThread::create(work);
    QObject::connect(thread, &QThread::finished, &loop, &QEventLoop::quit);
    thread->start();
    // Painting goes on; clicks and keys wait until the work is done, so nothing re-enters.
    if (!thread->isFinished()) loop.exec(QEventLoop::ExcludeUserInputEvents);
    // wait makes sure the thread has ended before it is deleted, however the loop exited.
    thread->wait();
    delete thread;
}

bool callWithTimeout(std::function<void()> call, std::chrono::milliseconds timeout) {
    struct Shared {
        std::mutex mutex;
        std::condition_variable done;
        bool finished = false;
    };
    // The state is shared so that a detached worker can still lock and signal it after this
    // function has returned.
    auto shared = std::make_shared<Shared>();
    std::thread worker([shared, call = std::move(call)] {
        call();
        std::lock_guard<std::mutex> lock(shared->mutex);
        shared->finished = true;
        shared->done.notify_all();
    });
    std::unique_lock<std::mutex> lock(shared->mutex);
    // The predicate guards against spurious wake-ups and against a call that finished before the
    // wait began.
    const bool inTime = shared->done.wait_for(lock, timeout, [&] { return shared->finished; });
    lock.unlock();
    // On time-out the worker is left running and false is returned; nothing waits for the call to
    // end.
    if (inTime)
        worker.join();
    else
        worker.detach();  // the call owns copies of what it needs (shared pointers)
    return inTime;
}

// ---- UserAccounts
// -------------------------------------------------------------------------------

UserAccounts::UserAccounts(UserRepository& users, ContentRepository& content,
                           const AppConfig& config, const LanguageTexts& texts, Session& session,
                           MessagePresenter& messages)
    : runWork(runOffGuiThread),
      m_users(users),
      m_content(content),
      m_config(config),
      m_texts(texts),
      m_session(session),
      m_messages(messages) {}

ProgressLocation UserAccounts::location() const {
    return m_config.progressLocation;
}

bool UserAccounts::webClientPresent() const {
    // A web client counts as present when the repository's server hook for fetching users has been
    // set.
    return bool(m_users.server.getServerUser);
}

LogonCheck UserAccounts::checkListedLogon(const QString& selectedName) {
    LogonCheck check;
    if (selectedName.isEmpty()) {
        check.error = {QStringLiteral("SPECIFY_USER"), QString()};
        return check;
    }
    check.user = m_users.loadUserByLogon(selectedName);
    // A missing user counts as a failure, and so does a lookup that returns a logon other than the
    // one chosen.
    if (check.user.id < 0 || check.user.logon != selectedName) {
        // Apart from a connection failure, every failure gives the same message as a wrong
        // password.
        check.error = check.user.connectionError ? kConnectionError : kIncorrectPassword;
        return check;
    }
    check.ok = true;
    return check;
}

LogonCheck UserAccounts::checkTypedLogon(const QString& typedName, const QString& typedPassword) {
    LogonCheck check;
    if (typedName.isEmpty()) {
        check.error = {QStringLiteral("SPECIFY_USERNAME"), QString()};
        return check;
    }
    if (typedPassword.isEmpty()) {
        check.error = {QStringLiteral("SPECIFY_PASSWORD"), QString()};
        return check;
    }
    // In WEB, a missing server client fails before any lookup is made.
    const bool web = location() == ProgressLocation::Web;
    if (web && !webClientPresent()) {
        check.error = kConnectionError;
        return check;
    }
    User user = m_users.loadUserByLogon(typedName);
    if (user.connectionError) {
        check.error = kConnectionError;
        return check;
    }
    // Unknown users still go through verify below, against absentUserHash, so both paths do the
    // same work.
    const bool known = user.id >= 0 && user.logon == typedName;

    // The progress server answers with its salted hash of the password (a server of another
    // make may answer the plain text); either is checked in constant time, and in WEB the value
    // is dropped once checked, never kept or stored.
    const QString stored = known ? user.password : QString();
    Passwords::Verdict verdict = Passwords::Verdict::Refused;
    // verdict is written by reference inside the work. runOffGuiThread returns only after the work
    // has ended, so verdict is set before it is read.
    runWork([&] { verdict = Passwords::verify(known ? stored : absentUserHash(), typedPassword); });
    const bool passwordOk = known && verdict != Passwords::Verdict::Refused;
    // Rehashing is never done in WEB, where the password value comes from the progress server.
    const bool rehash = !web && known && verdict == Passwords::Verdict::AcceptedNeedsRehash;
    if (web) user.password.clear();
    if (!passwordOk) {
        check.error = kIncorrectPassword;
        return check;
    }
    // A plain or weaker stored value is replaced by a hash now that the password is known.
    if (rehash) m_users.checkUserPassword(user, typedPassword);
    check.user = user;
    check.ok = true;
    return check;
}

void UserAccounts::completeLogon(const User& user) {
    // Any male value other than 1 is taken as 0. The primary speaker matches the user's gender and
    // the secondary speaker is the other one, both in the user's accent.
    const int male = user.male == 1 ? 1 : 0;
    m_content.primarySpeaker = m_content.loadSpeaker(user.accentId, male);
    m_content.secondarySpeaker = m_content.loadSpeaker(user.accentId, male == 1 ? 0 : 1);

    m_session.currentAccentId = user.accentId;
    m_session.currentUserId = user.id;
    m_session.currentMale = male == 1;
    // A stored level of 0 starts the learner at level 1.
    m_session.currentUserLevel = user.level == 0 ? 1 : user.level;
    m_session.usAccentId = m_content.findAccentId(QStringLiteral("US"));

    // The models load on the engine's own worker thread; the first analysis waits for them.
    if (analysisClient && analysisClient->created())
        analysisClient->startModelLoading(AnalysisClient::modelPaths(m_config),
                                          m_content.primarySpeaker);

    if (location() == ProgressLocation::Server) m_users.recordLogin(user.id);
    if (server) {
        // The session pointer is copied into the call, so it stays alive if the call outlasts the
        // time-out and keeps running.
        const std::shared_ptr<ProgressServerSession> session = server;
        const int id = user.id;
        callWithTimeout([session, id] { session->serverLogon(id); }, serverTimeout);
    }
}

void UserAccounts::logoff() {
    const int id = m_session.currentUserId;
    // With no user logged on, nothing is recorded or sent.
    if (id < 0) return;
    if (location() == ProgressLocation::Server) m_users.recordLogout(id);
    if (server) {
        const std::shared_ptr<ProgressServerSession> session = server;
        callWithTimeout([session, id] { session->serverLogoff(id); }, serverTimeout);
    }
    // The session's user is cleared even when the server's log-off timed out.
    m_session.currentUserId = -1;
}

bool UserAccounts::createRefusedByLimit() {
    if (location() != ProgressLocation::Home) return false;
    // Only home storage has a profile limit. The test is strictly greater than, so with
    // maxProfiles at 5 a count of 5 is not refused.
    return m_users.countUsers() > m_config.maxProfiles;
}

int UserAccounts::stepAfterRefusedCreate() const {
    return deleteOffered() ? 3 : 0;
}

// The checks run in order, and the first failure is returned. A default-constructed message means
// the details passed every check.
UserMessage UserAccounts::validateDetails(const UserDetails& details, int editedUserId) {
    if (details.name.isEmpty())
        return {QStringLiteral("SPECIFY_USERNAME"), QStringLiteral("You must specify a user name")};
    if (details.logon.isEmpty())
        return {QStringLiteral("SPECIFY_LOGON"), QStringLiteral("You must specify a Logon name")};
    if (details.email.isEmpty())
        return {QStringLiteral("SPECIFY_EMAIL"),
                QStringLiteral("You must specify an emial address")};
    if (!details.email.contains(QLatin1Char('@')))
        return {QStringLiteral("INVALID_EMAIL"),
                QStringLiteral("The email address specified does not appear to be valid")};
    if (location() != ProgressLocation::Home && details.password.isEmpty())
        return {QStringLiteral("SPECIFY_PASSWORD"), QStringLiteral("You must specify a password")};
    // Log-on names identify users: neither a new user nor an edited one may take a name that
    // another user has.
    const User holder = m_users.loadUserByLogon(details.logon);
    // When editedUserId matches no user, as with a negative id for a new user, any existing holder
    // of the logon refuses it; an edited user may keep its own logon.
    if (holder.id >= 0 && holder.id != editedUserId)
        return {QStringLiteral("PASSWORD_IN_USE"),
                QStringLiteral("The logon name specified is already in use")};
    return {};
}

bool UserAccounts::saveDetails(const UserDetails& details, int editedUserId) {
    const bool isEdit = editedUserId >= 0;
    User user = isEdit ? m_users.loadUser(editedUserId) : User{};
    // An edit of a user that can no longer be loaded saves nothing.
    if (isEdit && user.id < 0) return false;
    user.id = isEdit ? editedUserId : -1;
    user.name = details.name;
    user.logon = details.logon;
    user.email = details.email;
    user.male = details.male;
    user.nationalityId = m_content.findNationalityId(details.nationality);
    user.accentId = m_content.findAccentId(details.accent);
    user.password = details.password;

    const ProgressLocation where = location();
    // Outside server storage, a new user takes its id from the server's create hook when that hook
    // is set.
    if (!isEdit && where != ProgressLocation::Server && m_users.server.createServerUser)
        user.id = m_users.server.createServerUser(user, details.nationality, details.accent);
    // Every home user gets the configured home password, whatever was typed.
    if (where == ProgressLocation::Home) user.password = m_config.homePassword;

    QApplication::setOverrideCursor(Qt::WaitCursor);
    bool ok = false;
    switch (where) {
        case ProgressLocation::Home:
            // saveUserLocal is passed 0 for a new user and 1 for an edit here; deleteUser passes
            // 2.
            ok = m_users.saveUserLocal(isEdit ? 1 : 0, user);
            break;
        case ProgressLocation::Server: {
            const LearnerClass cls = m_users.findClassByName(-1, details.className);
            ok = m_users.saveUserServer(isEdit ? 1 : 0, user, cls.id);
            break;
        }
        case ProgressLocation::Web: {
            // Web users live on the progress server; only an edit is mirrored locally. The
            // server keeps the classes: it is told the learner's.
            if (isEdit) m_users.saveUserKeyed(1, user);
            const LearnerClass cls = m_users.findClassByName(m_config.group, details.className);
            if (updateServerClass) updateServerClass(m_config.group, user.id, cls.id);
            // WEB reports success whether or not updateServerClass is set.
            ok = true;
            break;
        }
    }
    QApplication::restoreOverrideCursor();
    return ok;
}

bool UserAccounts::deleteUser(int userId) {
    User user = m_users.loadUser(userId);
    // An unknown id returns false without saving anything.
    if (user.id < 0) return false;
    return m_users.saveUserLocal(2, user);
}

}  // namespace varnolt
