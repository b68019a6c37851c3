// Batch lists of varnolt-analyse: one recording per line, tab-separated fields
//   wav path, word key [, pair name, place (1 or 2) [, pair arg]]
// Blank lines and lines starting with '#' are skipped. A relative wav path is taken from the
// list's folder, so a list and its recordings can move together.
#pragma once

#include <iosfwd>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "analyse_session.h"

namespace varnolt::tools {

struct BatchEntry {
    int line = 0;
    std::string file;  // as written in the list
    std::string path;  // where it is read from
    std::string word;
    std::optional<PairRequest> pair;
};

// A list that cannot be read or has a malformed line; what() is one line naming the list (and
// the line number).
class BatchListError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Parses the text of a list read from listPath.
std::vector<BatchEntry> parseBatchList(const std::string& text, const std::string& listPath);
std::vector<BatchEntry> readBatchList(const std::string& listPath);

// Analyses every entry with the session's models and writes one JSON line per entry to out, in
// list order; a recording that cannot be read gives a line with ok false and the reason. True
// when every entry was analysed successfully.
bool runBatch(AnalyseSession& session, const std::vector<BatchEntry>& entries, std::ostream& out);

}  // namespace varnolt::tools
