// ProgressServerConnection: the progress server's client put to work in the program. It owns
// the client and the reporter, and installs them where the program reports and asks: the score
// uploads of the screens and the analysis, the log-on and log-off announcements, the user
// operations of the user repository (WEB users are looked up on the server), the learner's class,
// and in WEB the progress download after each log-on. Removing it undoes all of that; reports
// not yet sent stay in the outbox for the next run.
#pragma once

#include <QWidget>

#include <functional>
#include <memory>

#include "progress/ProgressServerSettings.h"
#include "widgets/WidgetStyle.h"

namespace varnolt {

class AnalysisClient;
class Database;
class ProgressServerClient;
class ProgressServerReporter;
class UserAccounts;
struct Repositories;
struct Session;

class ProgressServerConnection {
  public:
    // dialogParent gives the window the progress download shows over (may give null).
    ProgressServerConnection(const ProgressServerSettings& settings, bool web, Database& database,
                             Session& session, Repositories& repositories, UserAccounts& accounts,
                             AnalysisClient* analysis, WidgetStyle style,
                             std::function<QWidget*()> dialogParent);
    ~ProgressServerConnection();
    ProgressServerConnection(const ProgressServerConnection&) = delete;
    ProgressServerConnection& operator=(const ProgressServerConnection&) = delete;

    ProgressServerClient& client() { return *m_client; }
    ProgressServerReporter& reporter() { return *m_reporter; }

  private:
    std::unique_ptr<ProgressServerClient> m_client;
    std::shared_ptr<ProgressServerReporter> m_reporter;
    Repositories& m_repositories;
    UserAccounts& m_accounts;
    AnalysisClient* m_analysis;
};

}  // namespace varnolt
