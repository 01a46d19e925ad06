/*
 * Times writing a preferences file of integer values with the engine's formatter against one built
 * on nlohmann's ordered_json, at three key counts. Both benchmarks share one template, which first
 * checks that the two texts are identical, then times formatting plus atomic replacement in a
 * temporary folder. The reporter pairs their results by name and key count.
 */
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>

#include "bench/support/ratio_reporter.h"
#include "engine/platform/atomic_file.h"
#include "engine/platform/preferences.h"

namespace {

std::map<std::string, int> Keys(std::int64_t n) {
  std::map<std::string, int> values;
  for (std::int64_t i = 0; i < n; ++i) {
    // The map orders keys as text, not by number: Level10_BestTime comes before Level1_BestTime,
    // since '0' sorts before '_'.
    values["Level" + std::to_string(i) + "_BestTime"] = static_cast<int>(i);
  }
  return values;
}

// The writer as it was: every insert into the ordered object searches all keys before it.
std::string FormatOrderedObject(const std::map<std::string, int>& values) {
  nlohmann::ordered_json doc = nlohmann::ordered_json::object();
  // For 1000 keys that adds up to 0 + 1 + ... + 999 = 499,500 key comparisons.
  for (const auto& [k, v] : values) doc[k] = v;
  return doc.dump(2) + "\n";
}

class Folder {
 public:
  Folder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "fc_prefs_XXXXXX").string();
    // mkdtemp overwrites the X's in place, so the path is kept only after it succeeds.
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  ~Folder() {
    // With an error_code, a failed removal does not throw out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  std::filesystem::path File() const { return path_ / "prefs.json"; }

 private:
  std::filesystem::path path_;
};

// One write of prefs.json as the game makes it: the text, then the atomic replace.
template <std::string (*Format)(const std::map<std::string, int>&)>
void Write(benchmark::State& state) {
  const auto values = Keys(state.range(0));
  if (Format(values) != engine::FormatPreferences(values)) {
    state.SkipWithError("the two writers disagree");
    return;
  }
  Folder folder;
  for (auto _ : state) engine::WriteFileAtomically(folder.File(), Format(values));
}

void PrefsWrite_Ours(benchmark::State& state) {
  Write<engine::FormatPreferences>(state);
}
void PrefsWrite_OrderedObject(benchmark::State& state) {
  Write<FormatOrderedObject>(state);
}

class RatioReporter final : public bench::RatioReporter {
  void PrintRatios() override {
    // Each count needs a matching Arg on both benchmarks below, and UseRealTime is what adds the
    // /real_time suffix.
    for (const char* n : {"1000", "10000", "100000"}) {
      Ratio(std::string("prefs.json write, ") + n + " keys",
            std::string("PrefsWrite_Ours/") + n + "/real_time",
            std::string("PrefsWrite_OrderedObject/") + n + "/real_time", "was quadratic");
    }
  }
};

}  // namespace

BENCHMARK(PrefsWrite_Ours)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(PrefsWrite_OrderedObject)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  return bench::RunWithRatios<RatioReporter>(argc, argv);
}
