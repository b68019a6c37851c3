// The varnolt-analyse command: argument handling, the single-recording run and the batch run.
// main() only hands the arguments and the standard streams to runAnalyseTool.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace varnolt::tools {

// Exit statuses of the tool.
inline constexpr int kExitAnalysed = 0;
inline constexpr int kExitAnalysisFailed = 1;
inline constexpr int kExitUsage = 2;  // bad usage or unreadable input

// The engine keeps at most this many characters of the output folder (after the comma of its
// paths text); a longer folder would silently become another one.
inline constexpr size_t kMaxOutputDirLength = 100;

// args excludes the program name. JSON goes to out, messages to err. Returns the exit status.
int runAnalyseTool(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

// The --help text.
std::string usageText();

}  // namespace varnolt::tools
