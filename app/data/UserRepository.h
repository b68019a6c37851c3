// UserRepository: learners, their passwords, classes and log-ins. The progress location decides
// the rules: HOME learners get the placeholder password, WEB learners come from the server.
#pragma once

#include <QString>

#include <functional>
#include <optional>

#include "data/Database.h"
#include "data/QueryRows.h"
#include "data/Records.h"

namespace varnolt {

class ContentRepository;

// The configuration's part in the user rules, fixed when the program starts.
struct UserRules {
    // Unset: HOME on SQLite, SERVER on PostgreSQL.
    std::optional<ProgressLocation> location;
    // What HOME learners' stored password is made from.
    QString homePassword = QStringLiteral("VARNHOME");
    // The group WEB learners are fetched from.
    int group = 0;
};

// The progress server's part in user management, set by the server client. Unset members do
// nothing (and createServerUser gives -1). The user handed over carries the password as the
// caller gave it, never the stored hash.
struct UserServerLink {
    std::function<User(int groupId, const QString& logon)> getServerUser;
    std::function<int(const User& user, const QString& nationality, const QString& accent)>
        createServerUser;
    std::function<void(const User& user, const QString& nationality, const QString& accent)>
        updateServerUser;
    std::function<void(int userId)> deleteServerUser;
};

class UserRepository {
  public:
    // content names accents and nationalities for the server calls.
    UserRepository(Database& database, ContentRepository& content, UserRules rules = {});
    UserRepository(const UserRepository&) = delete;
    UserRepository& operator=(const UserRepository&) = delete;

    ProgressLocation location() const;
    void setLocation(ProgressLocation location) { m_location = location; }

    UserServerLink server;

    User loadUser(int userId);  // id -1 when absent
    User loadUserByLogon(const QString& logon);
    QueryResult<QString> listLogons();
    int countUsers();
    QueryResult<UserListRow> listUsersWithAccentAndLanguage();
    // mode 0 insert, 1 update, 2 delete (which also removes the user's class rows). A password
    // equal to the stored value is kept; any other text is a new password and is stored hashed.
    // In the location HOME the stored password is always the home password, hashed: home
    // learners are never asked for one. On success user holds the stored values (a new user's
    // id, the stored hash); on failure it is left as it was.
    // With the key given (the server's user id); an update tells the server.
    bool saveUserKeyed(int mode, User& user);
    // An update tells the server, a delete too.
    bool saveUserLocal(int mode, User& user);
    // Also files the user in the class (modes 0 and 1; a class below 0 takes him out of his
    // class); a new user is announced to the server, an update told.
    bool saveUserServer(int mode, User& user, int classId);
    // The log-on check of the locations with passwords. A legacy plain value that matches is
    // replaced by a hash at once (user.password then holds the new stored value).
    bool checkUserPassword(User& user, const QString& typed);
    bool removeUserFromClasses(int userId);
    QueryResult<QString> listClassNames(int groupId);  // -1: all groups
    QString userClassName(int userId, int groupId);
    LearnerClass findClassByName(int groupId, const QString& name);  // groupId -1: any group
    bool setUserClass(int userId, int classId);
    bool recordLogin(int userId);
    bool recordLogout(int userId);

  private:
    bool saveUser(int mode, User& user, bool withKey);
    bool storedPassword(const User& user, QString* stored);

    Database& m_db;
    ContentRepository& m_content;
    UserRules m_rules;
    std::optional<ProgressLocation> m_location;
};

}  // namespace varnolt
