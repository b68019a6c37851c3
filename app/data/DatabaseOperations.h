// DatabaseOperations: the five repositories under one roof, for the callers that have not yet
// been given the repository they use. It is each of them (so it can be handed to code that takes
// one), and keeps the older spellings of the few methods the repositories renamed.
#pragma once

#include <QString>

#include <functional>

#include "data/AssessmentRepository.h"
#include "data/ContentRepository.h"
#include "data/Database.h"
#include "data/ProgressRepository.h"
#include "data/QueryRows.h"
#include "data/Records.h"
#include "data/ReportQueries.h"
#include "data/UserRepository.h"

namespace varnolt {

class DatabaseOperations : public ContentRepository,
                           public AssessmentRepository,
                           public ProgressRepository,
                           public UserRepository,
                           public ReportQueries {
  public:
    explicit DatabaseOperations(Database& database, UserRules rules = {},
                                std::function<QString(const QString&)> expandPath = {});
    ~DatabaseOperations();
    DatabaseOperations(const DatabaseOperations&) = delete;
    DatabaseOperations& operator=(const DatabaseOperations&) = delete;

    using ContentRepository::database;

    ContentRepository& content() { return *this; }
    UserRepository& users() { return *this; }
    ProgressRepository& progress() { return *this; }
    AssessmentRepository& assessments() { return *this; }
    ReportQueries& reports() { return *this; }

    QString getItemDefinition(int itemId) { return itemDefinition(itemId); }
    VowelRange getAccentVowelRange(int accentId, int male) {
        return accentVowelRange(accentId, male);
    }
    QString getAccentName(int accentId) { return accentName(accentId); }
    QString getNationalityName(int nationalityId) { return nationalityName(nationalityId); }
    QString getUserClassName(int userId, int groupId) { return userClassName(userId, groupId); }
};


}  // namespace varnolt
