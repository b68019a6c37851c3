// PhonemeScoreUploader: where the analysis client hands the phoneme scores of each analysis
// on their way to the progress server. The client itself knows nothing of the network.
#pragma once

#include <QList>

#include "data/ProgressRepository.h"

namespace varnolt {

// The default does nothing; the server client installs its own.
class PhonemeScoreUploader {
  public:
    virtual ~PhonemeScoreUploader() = default;
    virtual void uploadPhonemeScores(int userId, const QList<PhonemeProgressEntry>& entries) {
        (void)userId;
        (void)entries;
    }
};

}  // namespace varnolt
