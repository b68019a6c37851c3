/*
 * Log-on checks, profile validation, saving and deletion, and the log-on and log-off bookkeeping,
 * all working on the database operations and utilities objects that TUserAccounts holds by
 * reference. A log-on is first checked, by CheckListedLogon for a name picked from a list or by
 * CheckTypedLogon for a typed name and password. When the returned TLogonCheck is Ok,
 * CompleteLogon finishes it by setting the current user in the shared utilities state, which
 * Logoff later clears. Password verification goes through RunWork, which defaults to
 * RunOffGuiThread. Calls to the progress server go through CallWithTimeout, so a server that never
 * answers cannot hold the caller.
 */
#include "shell/ui/UserAccounts.h"

#include <QApplication>
#include <QEventLoop>
#include <QThread>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "audio/client/THalvikDLLUnit.h"
#include "data/DatabaseOperations.h"
#include "data/Passwords.h"
#include "shell/ui/ShellState.h"

namespace {

const TUserMessage kIncorrectPassword{QStringLiteral("INCORRECT_PWD"), QString()};
const TUserMessage kConnectionError{
    QStringLiteral("CONNECTION_ERROR"),
    QStringLiteral("Error connecting to server. Check your connection settings")};

// Equality of two texts whose running time depends only on their lengths, so a server's
// answer cannot be guessed a character at a time.
bool equalInConstantTime(const QString& a, const QString& b) {
    const QByteArray x = a.toUtf8();
    const QByteArray y = b.toUtf8();
    // Unequal lengths already make the result false, so a shorter text that is a prefix still
    // fails: "ab" against "abc" starts with diff 1, and the loop still runs three times.
    unsigned char diff = x.size() == y.size() ? 0 : 1;
    const qsizetype n = qMax(x.size(), y.size());
    for (qsizetype i = 0; i < n; ++i) {
        // Past the end of the shorter text a zero is used, which keeps the loop as long as the
        // longer text without reading out of range.
        const unsigned char cx = i < x.size() ? static_cast<unsigned char>(x[i]) : 0;
        const unsigned char cy = i < y.size() ? static_cast<unsigned char>(y[i]) : 0;
        diff |= cx ^ cy;
    }
    return diff == 0;
}

// A stored hash that no typed password matches, verified in place of an unknown user's so that
// an unknown name costs as much time as a wrong password.
const QString& absentUserHash() {
    // Hashed once, on first use, and reused for every unknown name after that.
    static const QString hash = Passwords::Hash(QStringLiteral("no such user: never matches"));
    return hash;
}

}  // namespace

QString TUserMessage::Text() const {
    // Without the utilities object the default text is shown, or the key itself when there is no
    // default, as with the incorrect-password message.
    return dtmUtilities ? dtmUtilities->Text(Key, Default) : (Default.isEmpty() ? Key : Default);
}

// ---- helpers for work off the window's thread
// ----------------------------------------------------

void RunOffGuiThread(const std::function<void()>& work) {
    // With no application object, or when already off the window's thread, the work runs inline on
    // the caller's thread.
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
    // The thread must have fully returned before it is deleted, because a QThread may not be
    // destroyed while it is still running.
    thread->wait();
    delete thread;
}

bool CallWithTimeout(std::function<void()> call, std::chrono::milliseconds timeout) {
    struct Shared {
        std::mutex mutex;
        std::condition_variable done;
        bool finished = false;
    };
    // The flag and its mutex are held in shared ownership, so a worker left behind after a timeout
    // can still set them after this function has returned.
    auto shared = std::make_shared<Shared>();
    std::thread worker([shared, call = std::move(call)] {
        call();
        std::lock_guard<std::mutex> lock(shared->mutex);
        shared->finished = true;
        shared->done.notify_all();
    });
    std::unique_lock<std::mutex> lock(shared->mutex);
    // The predicate also covers a worker that finished before the wait began, and any spurious
    // wake-up.
    const bool inTime = shared->done.wait_for(lock, timeout, [&] { return shared->finished; });
    // The lock is released before the join or detach, so the worker never waits on a lock that
    // this thread holds.
    lock.unlock();
    if (inTime)
        worker.join();
    else
        worker.detach();  // the call owns copies of what it needs (shared pointers)
    // False means the call is still running on its own, and anything it produces is not seen here.
    return inTime;
}

// ---- TUserAccounts
// -------------------------------------------------------------------------------

TUserAccounts::TUserAccounts(TDatabaseOperations& operations, TdtmUtilities& utilities)
    : RunWork(RunOffGuiThread), ops(operations), utils(utilities) {}

TProgressLocation TUserAccounts::Location() const {
    return utils.ProgressLocation;
}

bool TUserAccounts::WebClientPresent() const {
    return bool(ops.Server.GetServerUser);
}

// The name comes from a shown list, so no password is asked for here; the only check is that the
// name still belongs to a user.
TLogonCheck TUserAccounts::CheckListedLogon(const QString& selectedName) {
    TLogonCheck check;
    if (selectedName.isEmpty()) {
        check.Error = {QStringLiteral("SPECIFY_USER"), QString()};
        return check;
    }
    check.User = ops.LoadUserByLogon(selectedName);
    // A stored name that differs from the selected one, or no user at all (Id below 0), is
    // refused; only a connection failure gets a different message.
    if (check.User.Id < 0 || check.User.Logon != selectedName) {
        check.Error = check.User.ConnectionError ? kConnectionError : kIncorrectPassword;
        return check;
    }
    check.Ok = true;
    return check;
}

TLogonCheck TUserAccounts::CheckTypedLogon(const QString& typedName, const QString& typedPassword) {
    TLogonCheck check;
    // An empty name is reported before an empty password, and both are reported before any
    // database work is done.
    if (typedName.isEmpty()) {
        check.Error = {QStringLiteral("SPECIFY_USERNAME"), QString()};
        return check;
    }
    if (typedPassword.isEmpty()) {
        check.Error = {QStringLiteral("SPECIFY_PASSWORD"), QString()};
        return check;
    }
    const bool web = Location() == TProgressLocation::Web;
    if (web && !WebClientPresent()) {
        check.Error = kConnectionError;
        return check;
    }
    // The user is loaded before the password is judged, so a connection failure is reported as
    // such and not as a wrong password.
    TUser user = ops.LoadUserByLogon(typedName);
    if (user.ConnectionError) {
        check.Error = kConnectionError;
        return check;
    }
    const bool known = user.Id >= 0 && user.Logon == typedName;

    bool passwordOk = false;
    bool rehash = false;
    if (web) {
        // The server's answer is compared here and never stored.
        passwordOk = known && equalInConstantTime(user.Password, typedPassword);
    } else {
        // The stored value is copied out before the work runs elsewhere. An unknown user is
        // verified against absentUserHash, and passwordOk still stays false through known.
        const QString stored = known ? user.Password : QString();
        Passwords::TVerdict verdict = Passwords::TVerdict::Refused;
        RunWork(
            [&] { verdict = Passwords::Verify(known ? stored : absentUserHash(), typedPassword); });
        // Any verdict other than Refused counts as a match, including one that asks for a rehash.
        passwordOk = known && verdict != Passwords::TVerdict::Refused;
        rehash = known && verdict == Passwords::TVerdict::AcceptedNeedsRehash;
    }
    if (!passwordOk) {
        check.Error = kIncorrectPassword;
        return check;
    }
    // A plain or weaker stored value is replaced by a hash now that the password is known.
    if (rehash) ops.CheckUserPassword(user, typedPassword);
    check.User = user;
    check.Ok = true;
    return check;
}

void TUserAccounts::CompleteLogon(const TUser& user) {
    // Any Male value other than 1 counts as female: 0 gives primary speaker 0 and secondary
    // speaker 1, and 1 gives the reverse.
    const int male = user.Male == 1 ? 1 : 0;
    ops.PrimarySpeaker = ops.LoadSpeaker(user.AccentId, male);
    ops.SecondarySpeaker = ops.LoadSpeaker(user.AccentId, male == 1 ? 0 : 1);

    utils.CurrentAccentId = user.AccentId;
    utils.CurrentUserId = user.Id;
    utils.CurrentMale = male == 1;
    // A level of 0 is raised to 1; every other level is kept as it is.
    utils.CurrentUserLevel = user.Level == 0 ? 1 : user.Level;
    Navigation.UsAccentId = ops.FindAccentId(QStringLiteral("US"));

    // The models load on the engine's own worker thread; the first analysis waits for them.
    if (Lumeriser && Lumeriser->Created()) Lumeriser->StartModelLoading(ops.PrimarySpeaker);

    if (Location() == TProgressLocation::Server) ops.RecordLogin(user.Id);
    if (Server) {
        // The shared pointer and the id are copied into the call, so it keeps them alive even if
        // it outlives this function after a timeout.
        const std::shared_ptr<TProgressServerSession> server = Server;
        const int id = user.Id;
        CallWithTimeout([server, id] { server->ServerLogon(id); }, ServerTimeout);
    }
}

void TUserAccounts::Logoff() {
    const int id = utils.CurrentUserId;
    // No one is logged on (id below 0), so there is nothing to record; this makes a second Logoff
    // do nothing.
    if (id < 0) return;
    if (Location() == TProgressLocation::Server) ops.RecordLogout(id);
    if (Server) {
        const std::shared_ptr<TProgressServerSession> server = Server;
        CallWithTimeout([server, id] { server->ServerLogoff(id); }, ServerTimeout);
    }
    // The current user is cleared whether or not the server answered in time.
    utils.CurrentUserId = -1;
}

bool TUserAccounts::CreateRefusedByLimit() {
    if (Location() != TProgressLocation::Home) return false;
    // Creation is refused only when there are more users than MaxProfiles. With MaxProfiles 1, one
    // user gives 1 > 1, which is false, and two users give true.
    return ops.CountUsers() > utils.MaxProfiles;
}

int TUserAccounts::StepAfterRefusedCreate() const {
    // Step 3 is the wizard's delete list and step 0 is its task choice.
    return DeleteOffered() ? 3 : 0;
}

// The rules are checked in order, and the first one broken is returned; an empty message means the
// details are valid. editedUserId is -1 for a new user.
TUserMessage TUserAccounts::ValidateDetails(const TUserDetails& details, int editedUserId) {
    if (details.Name.isEmpty())
        return {QStringLiteral("SPECIFY_USERNAME"), QStringLiteral("You must specify a user name")};
    if (details.Logon.isEmpty())
        return {QStringLiteral("SPECIFY_LOGON"), QStringLiteral("You must specify a Logon name")};
    if (details.Email.isEmpty())
        return {QStringLiteral("SPECIFY_EMAIL"),
                QStringLiteral("You must specify an emial address")};
    if (!details.Email.contains(QLatin1Char('@')))
        return {QStringLiteral("INVALID_EMAIL"),
                QStringLiteral("The email address specified does not appear to be valid")};
    // A password is required everywhere except HOME.
    if (Location() != TProgressLocation::Home && details.Password.isEmpty())
        return {QStringLiteral("SPECIFY_PASSWORD"), QStringLiteral("You must specify a password")};
    // Log-on names identify users: neither a new user nor an edited one may take a name that
    // another user has.
    const TUser holder = ops.LoadUserByLogon(details.Logon);
    // A lookup that finds the edited user itself lets an edit keep its own log-on name.
    if (holder.Id >= 0 && holder.Id != editedUserId)
        return {QStringLiteral("PASSWORD_IN_USE"),
                QStringLiteral("The logon name specified is already in use")};
    return {};
}

bool TUserAccounts::SaveDetails(const TUserDetails& details, int editedUserId) {
    const bool isEdit = editedUserId >= 0;
    // An edit starts from the stored record, so fields outside the details keep their values; a
    // user deleted in the meantime makes the save fail.
    TUser user = isEdit ? ops.LoadUser(editedUserId) : TUser{};
    if (isEdit && user.Id < 0) return false;
    user.Id = isEdit ? editedUserId : -1;
    user.Name = details.Name;
    user.Logon = details.Logon;
    user.Email = details.Email;
    user.Male = details.Male;
    user.NationalityId = ops.FindNationalityId(details.Nationality);
    user.AccentId = ops.FindAccentId(details.Accent);
    user.Password = details.Password;

    const TProgressLocation location = Location();
    // A new user takes its id from the server's create hook when that hook is set and the location
    // is not the server itself; otherwise the id stays -1.
    if (!isEdit && location != TProgressLocation::Server && ops.Server.CreateServerUser)
        user.Id = ops.Server.CreateServerUser(user, details.Nationality, details.Accent);
    // Every HOME profile gets the installation's home password, which replaces whatever was typed.
    if (location == TProgressLocation::Home) user.Password = utils.HomePassword;

    QApplication::setOverrideCursor(Qt::WaitCursor);
    bool ok = false;
    switch (location) {
        case TProgressLocation::Home:
            // The first argument is 0 for a new user and 1 for an edit; DeleteUser passes 2.
            ok = ops.SaveUserLocal(isEdit ? 1 : 0, user);
            break;
        case TProgressLocation::Server: {
            const TClassRec cls = ops.FindClassByName(-1, details.ClassName);
            ok = ops.SaveUserServer(isEdit ? 1 : 0, user, cls.Id);
            break;
        }
        case TProgressLocation::Web:
            // Web users live on the progress server; only an edit is mirrored locally.
            if (isEdit) ops.SaveUserKeyed(1, user);
            ok = true;
            break;
    }
    QApplication::restoreOverrideCursor();
    return ok;
}

bool TUserAccounts::DeleteUser(int userId) {
    TUser user = ops.LoadUser(userId);
    if (user.Id < 0) return false;
    // Uses mode 2 of SaveUserLocal. An id with no stored user returns false without calling
    // SaveUserLocal.
    return ops.SaveUserLocal(2, user);
}
