#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "tests/savable/fuzz_read.h"

// Replays the committed corpus through the fuzz entry, so every build checks those inputs.
TEST(SaveFileFuzzCorpus, EveryInputDecodesOrFailsCleanly) {
  const std::filesystem::path dir = std::filesystem::path(FC_SOURCE_DIR) / "tests/savable/corpus";
  std::size_t inputs = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    SCOPED_TRACE(entry.path().filename().string());
    std::ifstream in(entry.path(), std::ios::binary);
    const std::vector<std::uint8_t> bytes(std::istreambuf_iterator<char>(in), {});
    EXPECT_EQ(FuzzReadSaveFile(bytes.data(), bytes.size()), 0);
    ++inputs;
  }
  EXPECT_GT(inputs, 0u);
}
