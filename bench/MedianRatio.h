#pragma once
// Collects each benchmark's CPU time per iteration over all repetitions, so ratios come from the
// medians: the library's median aggregate when it reports one (also with
// --benchmark_report_aggregates_only=true), else the median of the repetitions seen.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace benchsupport {

class MedianReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) {
            // The name with its arguments, without the repetition and aggregate suffixes.
            std::string name = r.run_name.function_name;
            if (!r.run_name.args.empty()) name += "/" + r.run_name.args;
            if (r.run_type == Run::RT_Iteration && r.iterations > 0)
                mRepetitions[name].push_back(r.GetAdjustedCPUTime());
            else if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median")
                mMedian[name] = r.GetAdjustedCPUTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }

    // The median CPU time of `name`, or 0 when it did not run.
    double median(const std::string& name) const {
        if (auto m = mMedian.find(name); m != mMedian.end()) return m->second;
        auto found = mRepetitions.find(name);
        if (found == mRepetitions.end() || found->second.empty()) return 0;
        std::vector<double> t = found->second;
        std::sort(t.begin(), t.end());
        const std::size_t n = t.size();
        return n % 2 ? t[n / 2] : (t[n / 2 - 1] + t[n / 2]) / 2;
    }

  private:
    std::map<std::string, std::vector<double>> mRepetitions;
    std::map<std::string, double> mMedian;
};

}  // namespace benchsupport
