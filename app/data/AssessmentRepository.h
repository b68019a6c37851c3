// AssessmentRepository: assessments (fixed lists of items per level, accent and voice) and their
// items.
#pragma once

#include <QString>

#include "data/Database.h"
#include "data/QueryRows.h"
#include "data/Records.h"

namespace varnolt {

class AssessmentRepository {
  public:
    explicit AssessmentRepository(Database& database);
    AssessmentRepository(const AssessmentRepository&) = delete;
    AssessmentRepository& operator=(const AssessmentRepository&) = delete;

    Assessment loadAssessment(int assessmentId);
    int findAssessment(const QString& name, int accentId, int male);
    // A shared server may hold one assessment under several ids: the first of them.
    int canonicalAssessmentId(int assessmentId);
    // -1 for an accent that does not exist (nothing is stored).
    int addAssessment(const QString& name, int level, int accentId, int male);
    bool addAssessmentItem(int assessmentId, int itemId);  // appended at the end
    int findAssessmentItem(int assessmentId, int itemId);
    QueryResult<AssessmentListRow> listAssessmentsForLevel(int level, int accentId, int male);

  private:
    Database& m_db;
};

}  // namespace varnolt
