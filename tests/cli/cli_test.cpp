#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/support/scene_fixture.h"

namespace {

struct Result {
  int status;
  std::string output;
};

// Runs the game's executable with arguments (quoted for the test's own shell only).
Result Freezecatch(const std::string& args) {
  const std::string command = std::string(FREEZECATCH_BIN) + " " + args + " 2>&1";
  FILE* pipe = ::popen(command.c_str(), "r");
  Result r{-1, {}};
  if (!pipe) return r;
  std::array<char, 4096> buffer{};
  while (std::fgets(buffer.data(), buffer.size(), pipe)) r.output += buffer.data();
  const int raw = ::pclose(pipe);
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return r;
}

std::size_t CountLines(const std::string& text, const std::string& prefix) {
  std::size_t n = 0;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) n += line.rfind(prefix, 0) == 0;
  return n;
}

TEST(Validate, PrintsOnePreciseErrorPerBrokenFile) {
  test::TempDir dir;
  const std::vector<std::pair<std::string, std::string>> files = {
      {"malformed.json", "{\"objects\": [\n  {\"name\": \"A\"\n]}"},
      {"unknown_type.json",
       R"({"objects": [{"name": "A", "components": [{"type": "NoSuchThing"}]}]})"},
      {"wrong_value.json", R"({"objects": [{"name": "A", "active": "yes"}]})"},
      {"unresolved.json",
       R"({"objects": [{"name": "A", "children": [{"name": "B", "prefab": "missing_prefab.json"}]}]})"},
      {"not_an_object.json", R"([1, 2, 3])"},
  };
  std::string args = "validate";
  for (const auto& [name, text] : files) args.append(" ").append(dir.Write(name, text).string());
  const Result r = Freezecatch(args);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(CountLines(r.output, "error: "), files.size()) << r.output;
  EXPECT_NE(r.output.find("malformed.json:3:1: malformed JSON"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("unknown_type.json: /A: unknown component type 'NoSuchThing'"),
            std::string::npos);
  EXPECT_NE(r.output.find("wrong_value.json: /A: active: expected a boolean, got a string \"yes\""),
            std::string::npos);
  EXPECT_NE(r.output.find("missing_prefab.json: cannot read the file"), std::string::npos);
  EXPECT_NE(r.output.find("5 file(s): 5 error(s)"), std::string::npos);
}

TEST(Validate, TheGameScenesAreClean) {
  const std::string scenes = std::string(FC_ASSETS_DIR) + "/scenes";
  std::string args = "validate";
  for (const auto& entry : std::filesystem::directory_iterator(scenes)) {
    if (entry.path().extension() == ".json" && entry.path().filename() != "build.json") {
      args.append(" ").append(entry.path().string());
    }
  }
  const Result r = Freezecatch(args);
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(CountLines(r.output, "error: "), 0u) << r.output;
}

TEST(CommandLine, WrongArgumentsGetAClearMessageAndAFailure) {
  struct Case {
    std::string args;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"play --frames zero", "--frames: 'zero' is not a whole number of at least 1"},
      {"play --frames 0", "--frames: '0' is not a whole number of at least 1"},
      {"play --scene /no/such/scene.json", "File does not exist: /no/such/scene.json"},
      {"play --unknown", "--unknown"},
      {"validate", "files is required"},
  };
  for (const Case& c : cases) {
    const Result r = Freezecatch(c.args);
    EXPECT_NE(r.status, 0) << c.args;
    EXPECT_NE(r.output.find(c.message), std::string::npos) << c.args << "\n" << r.output;
  }
}

TEST(CommandLine, PlaysTheFirstSceneHeadless) {
  test::TempDir data;
  const Result r =
      Freezecatch("play --headless --fixed-step --frames 30 --data-dir " + data.path().string());
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("headless"), std::string::npos) << r.output;
}

}  // namespace
