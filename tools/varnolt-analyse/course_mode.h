// varnolt-analyse --course: one recording analysed the way the program analyses a practice
// attempt, through its analyser client AnalysisClient, against an item of the program's database
// and course. Built only together with the program (it needs Qt and the client).
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace varnolt::tools {

// args excludes the program name and includes "--course". Prints the engine's JSON line and
// the client's JSON line (the five scores, the words with their syllables and phonemes) to
// out, messages to err. Exit statuses as runAnalyseTool's.
int runCourseTool(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

std::string courseUsageText();

}  // namespace varnolt::tools
