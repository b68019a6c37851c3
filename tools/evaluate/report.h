// The evaluation report: reads the manifest of the test set and the JSON lines varnolt-analyse
// printed for it, and writes the figures as Markdown.
#pragma once

#include <iosfwd>
#include <map>
#include <string>
#include <vector>

#include "json_read.h"
#include "testset.h"

namespace varnolt::evaluate {

struct ReportContext {
    std::string modelNote;  // where the models came from
    std::string setNote;    // voices, seed and counts of the test set
    std::string notes;      // what the preparation left out
    double modelLoadMs = -1;
    std::string framesSection;  // the classifier's frame accuracy, made beforehand
};

// analyses: file (as in the manifest) -> the tool's JSON object for it.
void writeReport(std::ostream& out, const std::vector<Attempt>& attempts,
                 const std::map<std::string, JsonValue>& analyses, const ReportContext& context);

}  // namespace varnolt::evaluate
