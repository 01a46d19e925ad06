#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace bench {

// The usual table, then each pair of ours and a peer as one ratio, so the figures read at a
// glance. A repeated benchmark is compared by its median, which one noisy repetition cannot move.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      if (r.run_type == Run::RT_Aggregate) {
        if (r.aggregate_name == "median") {
          // Named as the single run would be: "Fire_Ours/16", "Scene10k_Wake_Container/real_time".
          benchmark::BenchmarkName name = r.run_name;
          name.repetitions.clear();
          seconds_[name.str()] = Seconds(r);
        }
      } else if (r.iterations > 0 && !seconds_.contains(r.benchmark_name())) {
        seconds_[r.benchmark_name()] = Seconds(r);
      }
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    std::printf("\nRatios (real time, ours / peer):\n");
    PrintRatios();
  }

 protected:
  virtual void PrintRatios() = 0;

  void Ratio(const std::string& label, const std::string& ours, const std::string& peer,
             const std::string& note) {
    const auto a = seconds_.find(ours);
    const auto b = seconds_.find(peer);
    if (a == seconds_.end() || b == seconds_.end() || b->second == 0) return;
    std::printf("  %-42s %9.4f   %s\n", label.c_str(), a->second / b->second, note.c_str());
  }

 private:
  // Benchmarks of different time units compare in seconds.
  static double Seconds(const Run& r) {
    return r.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(r.time_unit);
  }

  std::map<std::string, double> seconds_;
};

// main() of a benchmark program that prints its ratios with `Reporter`.
template <class Reporter>
int RunWithRatios(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  Reporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}

}  // namespace bench
