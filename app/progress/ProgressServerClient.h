// ProgressServerClient: everything the program says to and asks of the progress server.
//
// Reports (scores, log-ons and log-offs, recording failures, the sound check's report, user
// changes) go only when RECORD_DATA is on, and go through the outbox: they are stored first and
// sent in order, so none is lost while the server is away and none holds up a screen. Each
// carries the learner and group as they were when it was made. Reads (a user's details, his
// progress) do not depend on RECORD_DATA; they wait for the answer in a local event loop that
// keeps the window painting, and end after the configured time limit.
#pragma once

#include <QList>
#include <QString>

#include <memory>

#include "progress/ProgressMessages.h"
#include "progress/ProgressOutbox.h"
#include "progress/ProgressServerSettings.h"

namespace varnolt {

class Database;
class SoapTransport;
struct Session;

// A read's rows, or why there are none.
template <typename Row>
struct ServerRead {
    bool ok = false;
    QString error;
    QList<Row> rows;
};

class ProgressServerClient {
  public:
    // session gives the learner reports are about; it and database must outlive the client.
    ProgressServerClient(Database& database, const Session& session,
                         ProgressServerSettings settings);
    ~ProgressServerClient();
    ProgressServerClient(const ProgressServerClient&) = delete;
    ProgressServerClient& operator=(const ProgressServerClient&) = delete;

    const ProgressServerSettings& settings() const { return m_settings; }
    void setSettings(const ProgressServerSettings& settings);
    ProgressOutbox& outbox() { return *m_outbox; }
    // Whether reports are sent at all.
    bool sendsReports() const { return m_settings.recordData; }

    // ---- reports (nothing happens without RECORD_DATA) ----------------------------------------
    // Waits for the new user's id on the server: -1 when not sending or on any failure.
    int createServerUser(const ServerUserFields& user);
    void updateServerUser(int userId, const ServerUserFields& user);
    void deleteServerUser(int userId);
    void serverLogon(int userId);
    void serverLogoff(int userId);
    // About the logged-on learner.
    void uploadThemeScore(const ServerThemeScore& score);
    void uploadSoundLessonScore(const ServerSoundLessonScore& score);
    void uploadAssessmentScore(const ServerAssessmentScore& score);
    void reportRecordingFailure(const ServerRecordingFailure& failure);
    void reportSoundWizard(const QString& text);
    // About the learner the analysis was made for (safe from any thread).
    void uploadPhonemeScores(int userId, const QList<ServerPhonemeScore>& scores);
    // Files the learner in a class on the server (used where the server keeps the classes, and
    // RECORD_DATA is always on there).
    void updateUserClass(int groupId, int userId, int classId);

    // ---- reads --------------------------------------------------------------------------------
    struct UserAnswer {
        bool connectionError = false;
        ServerUser user;  // id -1 when the server knows no such log-on name
    };
    UserAnswer getServerUser(int groupId, const QString& logon) const;
    ServerRead<ServerThemeScore> readThemeScores(int userId) const;
    ServerRead<ServerAssessmentScore> readAssessmentScores(int userId) const;
    ServerRead<ServerSoundLessonScore> readSoundLessonScores(int userId) const;
    ServerRead<ServerPhonemeScore> readPhonemeScores(int userId) const;

  private:
    ServerIdentity identity(int userId) const;
    void report(const SoapElement& operation);

    ProgressServerSettings m_settings;
    const Session& m_session;
    std::unique_ptr<ProgressOutbox> m_outbox;
    // For the calls that wait for their answer; it keeps the endpoint once the service
    // description has been read.
    std::unique_ptr<SoapTransport> m_calls;
};

}  // namespace varnolt
