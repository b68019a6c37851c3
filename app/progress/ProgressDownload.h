// ProgressDownload: after a log-on against the progress server, the learner's progress on the
// server replaces the local progress. The four reads come first; the local progress is deleted
// and refilled in one transaction only once all four have arrived, so a server that fails half
// way leaves the local progress as it was.
//
// Rows naming a theme, item, assessment or lesson that the local content lacks are kept under
// the id -1 that the lookup gives.
#pragma once

#include <functional>

namespace varnolt {

class ProgressServerClient;
class ContentRepository;
class ProgressRepository;
class AssessmentRepository;
class Database;
struct Session;

class ProgressDownload {
  public:
    // The steps in the order the download window shows them.
    enum class Step { DeleteExisting, ThemeData, AssessmentData, SoundLessonData, PhonemeData };

    ProgressDownload(ProgressServerClient& client, Database& database, ContentRepository& content,
                     ProgressRepository& progress, AssessmentRepository& assessments);

    // Called as each step ends (the reads as they arrive, the replacement last).
    std::function<void(Step step, bool ok)> stepDone;

    // Downloads the logged-on learner's progress. True when the local progress was replaced.
    bool run(const Session& session);

  private:
    void report(Step step, bool ok) {
        if (stepDone) stepDone(step, ok);
    }

    ProgressServerClient& m_client;
    Database& m_db;
    ContentRepository& m_content;
    ProgressRepository& m_progress;
    AssessmentRepository& m_assessments;
};

}  // namespace varnolt
