// UserLog: counts log-ons and seconds worked per learner level in the USERS table, when the
// database has the level columns.
#pragma once

#include <QDateTime>

#include <functional>

namespace varnolt {

class Database;

class UserLog {
  public:
    // currentUser and currentLevel tell who is logged on and at which level (-1: nobody); the
    // log reads them at each start and stop.
    UserLog(Database& database, std::function<int()> currentUser,
            std::function<int()> currentLevel);
    UserLog(const UserLog&) = delete;
    UserLog& operator=(const UserLog&) = delete;

    // A learner has logged on: startTime = now, and the log-on is counted at his level.
    void start();
    // The learner logs off or the program closes: the whole seconds since start are added at
    // his level (0 when the clock went backwards).
    void stop();

    QDateTime startTime;
    QDateTime stopTime;
    qint64 seconds = 0;
    // For tests: the time that start and stop take as now.
    std::function<QDateTime()> clock;

  private:
    QDateTime now() const;
    bool ready(int* user, int* level) const;
    void recordLevelLogin();
    void recordLevelTime();

    Database& m_db;
    std::function<int()> m_currentUser;
    std::function<int()> m_currentLevel;
};

}  // namespace varnolt
