#include "data/DatabaseOperations.h"

namespace varnolt {

DatabaseOperations* appOperations = nullptr;

DatabaseOperations::DatabaseOperations(Database& database, UserRules rules,
                                       std::function<QString(const QString&)> expandPath)
    : ContentRepository(database, std::move(expandPath)),
      AssessmentRepository(database),
      ProgressRepository(database, *this),
      UserRepository(database, *this, std::move(rules)),
      ReportQueries(database) {
    if (!appOperations) appOperations = this;
}

DatabaseOperations::~DatabaseOperations() {
    if (appOperations == this) appOperations = nullptr;
}

}  // namespace varnolt
