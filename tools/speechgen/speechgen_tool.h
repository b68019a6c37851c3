// The varnolt-speechgen program's work, callable from tests: parse the command line, say every
// item with every voice, write the WAV, label and segment files and the manifest.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace varnolt::speechgen {

extern const char* const kUsage;

// Runs the program; returns its exit code (0 done, 1 error, 2 done but with unknown mnemonics
// under --strict). Messages go to err, the summary to out.
int runSpeechgen(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace varnolt::speechgen
