/*
 * Builds the combined repository by constructing each base repository over one shared database.
 */
#include "data/DatabaseOperations.h"

namespace varnolt {

// Bases are built in the order the class lists them, so ContentRepository and AssessmentRepository
// already exist when ProgressRepository and UserRepository receive *this.
DatabaseOperations::DatabaseOperations(Database& database, UserRules rules,
                                       std::function<QString(const QString&)> expandPath)
    : ContentRepository(database, std::move(expandPath)),
      AssessmentRepository(database),
      ProgressRepository(database, *this),
      UserRepository(database, *this, std::move(rules)),
      ReportQueries(database) {}

DatabaseOperations::~DatabaseOperations() = default;

}  // namespace varnolt
