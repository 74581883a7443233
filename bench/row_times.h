// A console reporter that also keeps one time per row of the table (real
// time per iteration, in ns) for the ratios a benchmark prints after it.
// Which run stands for a row, and under which name, is the subclass's
// choice (Keep); runs that ended in an error never reach it.
#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

namespace bench {

class RowTimesReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      if (!r.error_occurred) Keep(r, r.GetAdjustedRealTime());
    }
    ConsoleReporter::ReportRuns(runs);
  }

 protected:
  virtual void Keep(const Run& run, double ns) = 0;

  std::map<std::string, double> times_;
};

}  // namespace bench
