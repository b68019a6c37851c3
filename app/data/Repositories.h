// Repositories: the five repositories of one database, made in the order they depend on each
// other. Whoever owns the database owns one of these and hands each caller only the repository
// it uses (screens and logic never take the whole set).
#pragma once

#include <QString>

#include <functional>

#include "data/AssessmentRepository.h"
#include "data/ContentRepository.h"
#include "data/Database.h"
#include "data/ProgressRepository.h"
#include "data/ReportQueries.h"
#include "data/UserRepository.h"

namespace varnolt {

struct Repositories {
    // expandPath resolves the placeholders of stored speaker folders (see ContentRepository).
    explicit Repositories(Database& database, UserRules rules = {},
                          std::function<QString(const QString&)> expandPath = {});
    Repositories(const Repositories&) = delete;
    Repositories& operator=(const Repositories&) = delete;

    ContentRepository content;
    AssessmentRepository assessments;
    ProgressRepository progress;
    UserRepository users;
    ReportQueries reports;
};

}  // namespace varnolt
