// Batch analysis with several jobs: one analysis session (engine, processor and models) per job,
// each on its own thread, the lines still written in list order.
#pragma once

#include <iosfwd>
#include <memory>
#include <vector>

#include "analyse_session.h"
#include "batch_list.h"

namespace varnolt::tools {

// Jobs when none are asked for: the processor count (at least 1).
int defaultJobCount();

// Analyses every entry as runBatch does, with sessions.size() sessions side by side. Each line
// is written as soon as it and every line before it are done, so the output is the one runBatch
// writes (the elapsed times aside). An exception inside an analysis stops the batch after the
// lines before it and is raised again here. True when every entry was analysed successfully.
bool runBatchJobs(std::vector<std::unique_ptr<AnalyseSession>>& sessions,
                  const std::vector<BatchEntry>& entries, std::ostream& out);

}  // namespace varnolt::tools
