// The loader's parse cache from several threads at once, as the recorder's list of the build's
// files and the run's loads use it; ThreadSanitizer runs it too.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "engine/io/json_text.h"
#include "engine/io/scene_loader.h"
#include "tests/support/scene_fixture.h"

namespace {

namespace fs = std::filesystem;

// The recorder reads every file of the build on a thread of its own while the run loads its
// levels through the same loader: each reader gets a file's text with the document parsed from
// that text, while another thread rewrites the file between two versions of the same size.
TEST(SceneLoaderFiles, ThreadsReadingThroughOneLoaderGetEachTextWithItsOwnDocument) {
  test::TempDir dir;
  const std::string versions[] = {R"({"name": "A1"})", R"({"name": "B2"})"};
  std::vector<fs::path> files;
  for (const char* name : {"p.json", "q.json", "r.json"})
    files.push_back(dir.Write(name, versions[0]));
  engine::SceneLoader loader(dir.path());
  std::atomic<bool> done{false};
  std::thread writer([&] {
    for (int i = 0; i < 200; ++i) dir.Write("p.json", versions[i % 2]);
    done = true;
  });
  const auto read = [&] {
    int matched = 0;
    while (!done || matched < 50) {
      for (const fs::path& file : files) {
        try {
          const auto got = loader.ReadFile(file, file.lexically_normal().string(), file.string());
          ASSERT_TRUE(got.text && got.doc);
          EXPECT_EQ(*got.doc, engine::ParseJsonText(*got.text, file.string())) << *got.text;
          ++matched;
        } catch (const engine::JsonTextError&) {
          // The file read in the middle of its rewrite: its load would say so.
        } catch (const engine::FileReadError&) {
        }
      }
    }
  };
  std::thread other(read);
  read();
  other.join();
  writer.join();
}

}  // namespace
