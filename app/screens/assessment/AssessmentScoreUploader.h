// AssessmentScoreUploader: where an assessment hands each saved score on its way to the progress
// server. The assessment itself knows nothing of the network.
#pragma once

#include <QString>

#include "data/Records.h"

namespace varnolt {

// The default sends nothing; the server client installs its own.
class AssessmentScoreUploader {
  public:
    virtual ~AssessmentScoreUploader() = default;
    virtual void uploadAssessmentScore(const QString& assessmentName, int position,
                                       const Scores& scores) {
        (void)assessmentName, (void)position, (void)scores;
    }
};

}  // namespace varnolt
