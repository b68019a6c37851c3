/*
 * Carries the program's dealings with the progress server. Reports are built with the identity
 * from the current settings, and report passes them to the outbox only when recordData is on;
 * otherwise they are dropped. Creating a user and all reads instead go through m_calls, a
 * transport whose call returns only after the answer. setSettings keeps the settings copy, the
 * outbox and m_calls in step.
 */
#include "progress/ProgressServerClient.h"

#include "config/Session.h"
#include "data/Database.h"
#include "progress/SoapTransport.h"

namespace varnolt {

namespace {

// Sends the given read operation for the transport's group and parses rows only when the call
// succeeded; on failure rows stay empty and error holds the call's reason.
template <typename Row>
ServerRead<Row> read(SoapTransport& transport, const QString& operation, int userId,
                     QList<Row> (*rows)(const SoapElement&)) {
    ServerRead<Row> result;
    const SoapCallResult call = transport.call(
        ProgressMessages::progressRead(operation, transport.settings().groupId, userId));
    result.ok = call.ok;
    result.error = call.error;
    if (call.ok) result.rows = rows(call.answer.body);
    return result;
}

}  // namespace

// m_settings is declared first, so it is already set when the outbox and the transport are built
// from it.
ProgressServerClient::ProgressServerClient(Database& database, const Session& session,
                                           ProgressServerSettings settings)
    : m_settings(std::move(settings)),
      m_session(session),
      m_outbox(std::make_unique<ProgressOutbox>(database, m_settings)),
      m_calls(std::make_unique<SoapTransport>(m_settings)) {}

ProgressServerClient::~ProgressServerClient() = default;

void ProgressServerClient::setSettings(const ProgressServerSettings& settings) {
    m_settings = settings;
    m_outbox->setSettings(settings);
    // A fresh transport starts with nothing read from a service description.
    m_calls = std::make_unique<SoapTransport>(settings);
}

ServerIdentity ProgressServerClient::identity(int userId) const {
    // userId -1 is what createServerUser sends, as the server has not yet given the learner an id.
    return {m_settings.registrationId, m_settings.groupId, userId};
}

void ProgressServerClient::report(const SoapElement& operation) {
    // A report made while recordData is off is dropped, not stored, so turning it on later does
    // not send it.
    if (m_settings.recordData) m_outbox->enqueue(operation);
}

int ProgressServerClient::createServerUser(const ServerUserFields& user) {
    // Returns the same -1 as a failed call, so a caller cannot tell "not sending" from "failed".
    if (!m_settings.recordData) return -1;
    // The new id is needed at once, so this one waits for its answer instead of queueing.
    const QString operation = QStringLiteral("E2_CreateUser");
    const SoapCallResult call = m_calls->call(ProgressMessages::createUser(identity(-1), user));
    if (!call.ok) return -1;
    // An answer without an E2_CreateUserResult element also yields -1.
    return ProgressMessages::readIntResult(call.answer.body, operation, -1);
}

void ProgressServerClient::updateServerUser(int userId, const ServerUserFields& user) {
    report(ProgressMessages::editUser(identity(userId), user));
}

void ProgressServerClient::deleteServerUser(int userId) {
    report(ProgressMessages::deleteUser(m_settings.groupId, userId));
}

void ProgressServerClient::serverLogon(int userId) {
    report(ProgressMessages::userLogon(identity(userId)));
}

void ProgressServerClient::serverLogoff(int userId) {
    report(ProgressMessages::userLogoff(identity(userId)));
}

void ProgressServerClient::uploadThemeScore(const ServerThemeScore& score) {
    // The current learner is read now and written into the element, so logging off before the
    // report is sent does not change whom it is about.
    report(ProgressMessages::addThemeScore(identity(m_session.currentUserId), score));
}

void ProgressServerClient::uploadSoundLessonScore(const ServerSoundLessonScore& score) {
    report(ProgressMessages::addSoundLessonScore(identity(m_session.currentUserId), score));
}

void ProgressServerClient::uploadAssessmentScore(const ServerAssessmentScore& score) {
    report(ProgressMessages::addAssessmentScore(identity(m_session.currentUserId), score));
}

void ProgressServerClient::reportRecordingFailure(const ServerRecordingFailure& failure) {
    report(ProgressMessages::recordFailure(identity(m_session.currentUserId), failure));
}

void ProgressServerClient::reportSoundWizard(const QString& text) {
    report(ProgressMessages::soundWizardReport(identity(m_session.currentUserId), text));
}

void ProgressServerClient::uploadPhonemeScores(int userId,
                                               const QList<ServerPhonemeScore>& scores) {
    // userId comes from the caller rather than the session, and enqueue accepts calls from threads
    // other than the outbox's.
    report(ProgressMessages::addPhonemeScores(identity(userId), scores));
}

void ProgressServerClient::updateUserClass(int groupId, int userId, int classId) {
    // The group comes from the caller, not from the settings.
    report(ProgressMessages::updateUserClass(groupId, userId, classId));
}

// Keeps a failed call apart from an unknown log-on name: the first sets connectionError, the
// second gives a user with id -1.
ProgressServerClient::UserAnswer ProgressServerClient::getServerUser(int groupId,
                                                                     const QString& logon) const {
    UserAnswer answer;
    const SoapCallResult call = m_calls->call(ProgressMessages::returnUserDetails(groupId, logon));
    if (!call.ok) {
        answer.connectionError = true;
        return answer;
    }
    answer.user = ProgressMessages::readUser(call.answer.body);
    return answer;
}

ServerRead<ServerThemeScore> ProgressServerClient::readThemeScores(int userId) const {
    // Each read passes its operation name together with the parser for that operation's answer.
    return read(*m_calls, QStringLiteral("E2_ReturnUserThemeProgress"), userId,
                &ProgressMessages::readThemeScores);
}

ServerRead<ServerAssessmentScore> ProgressServerClient::readAssessmentScores(int userId) const {
    return read(*m_calls, QStringLiteral("E2_ReturnUserAssessmentProgress"), userId,
                &ProgressMessages::readAssessmentScores);
}

ServerRead<ServerSoundLessonScore> ProgressServerClient::readSoundLessonScores(
    int userId) const {
    return read(*m_calls, QStringLiteral("E2_ReturnUserSLProgress"), userId,
                &ProgressMessages::readSoundLessonScores);
}

ServerRead<ServerPhonemeScore> ProgressServerClient::readPhonemeScores(int userId) const {
    return read(*m_calls, QStringLiteral("E2_ReturnPhonemeScores"), userId,
                &ProgressMessages::readPhonemeScores);
}

}  // namespace varnolt
