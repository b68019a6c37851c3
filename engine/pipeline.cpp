// The analysis pipeline. This build carries no analysis yet: every run ends as a failure, so
// the engine's boundary and its callers can be exercised end to end.
#include "engine.h"

namespace lumerise {

bool lumerise(LumeriseEngine& engine, const AnalysisInput& /*input*/, const PairLesson& /*pair*/) {
    AnalysisResult& r = engine.result;
    r = AnalysisResult{};
    r.totalScore = -1.0;
    r.message = "The analysis pipeline is not available in this build.";
    return false;
}

}  // namespace lumerise
