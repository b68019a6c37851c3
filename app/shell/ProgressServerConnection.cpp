/*
 * Wires the progress server client into the program's hooks. The constructor creates the client
 * and a reporter over it, and hands the reporter to the analysis client and the user accounts. It
 * fills the user repository's server link and the class update with lambdas that call the client,
 * and with web set adds a progress download that runs its dialog modally. It then starts the
 * outbox, and the destructor empties each hook again so nothing keeps calling a client this object
 * owns.
 */
#include "shell/ProgressServerConnection.h"

#include "analysis/AnalysisClient.h"
#include "data/Logs.h"
#include "data/Repositories.h"
#include "progress/ProgressDownload.h"
#include "progress/ProgressServerClient.h"
#include "shell/ProgressDownloadDialog.h"
#include "shell/ProgressServerReporter.h"
#include "shell/UserAccounts.h"

namespace varnolt {

namespace {

// Packs a user's fields, with the given accent and nationality names, in the order
// ServerUserFields takes them.
ServerUserFields fieldsOf(const User& user, const QString& nationality, const QString& accent) {
    return {user.name, user.logon, user.password, user.email, user.male, accent, nationality};
}

}  // namespace

// m_reporter is built from *m_client, which works only because m_client is declared, and so
// initialised, first.
ProgressServerConnection::ProgressServerConnection(const ProgressServerSettings& settings,
                                                   bool web, Database& database, Session& session,
                                                   Repositories& repositories,
                                                   UserAccounts& accounts, AnalysisClient* analysis,
                                                   WidgetStyle style,
                                                   std::function<QWidget*()> dialogParent)
    : m_client(std::make_unique<ProgressServerClient>(database, session, settings)),
      m_reporter(std::make_shared<ProgressServerReporter>(*m_client)),
      m_repositories(repositories),
      m_accounts(accounts),
      m_analysis(analysis) {
    // The lambdas below capture this raw client pointer; the destructor empties every hook holding
    // them.
    ProgressServerClient* const client = m_client.get();
    if (m_analysis) m_analysis->uploader = m_reporter.get();
    m_accounts.server = m_reporter;

    ContentRepository* const content = &repositories.content;
    UserServerLink& link = repositories.users.server;
    link.getServerUser = [client, content](int groupId, const QString& logon) {
        const ProgressServerClient::UserAnswer answer = client->getServerUser(groupId, logon);
        User user;
        user.connectionError = answer.connectionError;
        // On a connection error or a negative user id, the returned User carries only
        // connectionError, with every other field left at its default.
        if (answer.connectionError || answer.user.userId < 0) return user;
        user.id = answer.user.userId;
        user.name = answer.user.name;
        user.logon = answer.user.logon;
        user.password = answer.user.password;  // checked at log-on, then dropped
        user.email = answer.user.email;
        user.male = answer.user.male;
        user.groupId = answer.user.groupId;
        // The server sends accent and nationality as names; they are turned into local ids through
        // the content repository.
        user.accentId = content->findAccentId(answer.user.accent);
        user.nationalityId = content->findNationalityId(answer.user.nationality);
        return user;
    };
    link.createServerUser = [client](const User& user, const QString& nationality,
                                     const QString& accent) {
        return client->createServerUser(fieldsOf(user, nationality, accent));
    };
    link.updateServerUser = [client](const User& user, const QString& nationality,
                                     const QString& accent) {
        client->updateServerUser(user.id, fieldsOf(user, nationality, accent));
    };
    link.deleteServerUser = [client](int userId) { client->deleteServerUser(userId); };
    m_accounts.updateServerClass = [client](int groupId, int userId, int classId) {
        client->updateUserClass(groupId, userId, classId);
    };
    // Without web, downloadProgress is left untouched.
    if (web) {
        Database* const db = &database;
        Repositories* const repos = &repositories;
        const Session* const learner = &session;
        // Each call builds a fresh download and dialog on the stack; exec blocks until the dialog
        // accepts itself after the run.
        m_accounts.downloadProgress = [client, db, repos, learner, style, dialogParent] {
            ProgressDownload download(*client, *db, repos->content, repos->progress,
                                      repos->assessments);
            ProgressDownloadDialog dialog(style, download, *learner,
                                          dialogParent ? dialogParent() : nullptr);
            dialog.exec();
        };
    }
    // A report the server refused for good is dropped from the outbox; the log keeps a trace
    // of which one (the server's reason may quote values, so it is not written).
    QObject::connect(&m_client->outbox(), &ProgressOutbox::messageRejected,
                     [](const QString& messageId, const QString& operation, const QString&) {
                         writeErrorLog(QStringLiteral("The progress server refused %1 (message %2)")
                                           .arg(operation, messageId));
                     });
    // Reports left from an earlier run go first.
    m_client->outbox().start();
}

// After this body the members are destroyed in reverse order, so the reporter goes before the
// client it refers to.
ProgressServerConnection::~ProgressServerConnection() {
    m_accounts.downloadProgress = nullptr;
    m_accounts.updateServerClass = nullptr;
    m_accounts.server.reset();
    m_repositories.users.server = {};
    if (m_analysis) m_analysis->uploader = nullptr;
}

}  // namespace varnolt
