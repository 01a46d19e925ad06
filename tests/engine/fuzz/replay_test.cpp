/*
 * Runs the stored corpus files through the fuzz targets as ordinary tests, one folder for each
 * target, with no need for libFuzzer.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/engine/fuzz/fuzz_targets.h"
#include "tests/engine/fuzz/recording_target.h"

namespace {

void ReplayCorpus(const char* folder, int (*target)(const std::uint8_t*, std::size_t)) {
  const auto dir = std::filesystem::path(FC_SOURCE_DIR) / "tests/engine/fuzz/corpus" / folder;
  std::size_t files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    // Binary mode keeps the bytes exactly as stored, with no newline translation.
    std::ifstream in(entry.path(), std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    const std::string bytes = buffer.str();
    SCOPED_TRACE(entry.path().string());
    EXPECT_NO_THROW(target(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
    ++files;
  }
  // Without this an empty folder would pass with no input tried; a missing one already throws from
  // directory_iterator.
  EXPECT_GT(files, 0u);
}

TEST(FuzzCorpus, SceneFiles) {
  ReplayCorpus("scene", FuzzSceneFile);
}
TEST(FuzzCorpus, Preferences) {
  ReplayCorpus("prefs", FuzzPreferences);
}
TEST(FuzzCorpus, Recordings) {
  ReplayCorpus("recording", FuzzRecording);
}

}  // namespace
