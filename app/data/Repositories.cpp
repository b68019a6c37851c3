/*
 * Members are built in declaration order, so assessments exists before progress takes it and
 * content before users.
 */
#include "data/Repositories.h"

namespace varnolt {

Repositories::Repositories(Database& database, UserRules rules,
                           std::function<QString(const QString&)> expandPath)
    : content(database, std::move(expandPath)),
      assessments(database),
      progress(database, assessments),
      users(database, content, std::move(rules)),
      reports(database) {}

}  // namespace varnolt
