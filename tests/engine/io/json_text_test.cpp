/*
 * Checks the JSON text reader from three sides: texts it must refuse, look-alikes it must accept,
 * and files it cannot read. Refusals are compared by their whole message, so the line and column,
 * the wording and the shortening of long keys are all part of the contract. Small builders make
 * the deep and the long inputs, and some expected columns are worked out from the same builders.
 */
#include "engine/io/json_text.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/scene_fixture.h"

namespace {

std::string Nested(std::size_t depth, const std::string& inner = "1") {
  return std::string(depth, '[') + inner + std::string(depth, ']');
}

std::string Repeated(const std::string& piece, std::size_t times) {
  std::string text;
  for (std::size_t i = 0; i < times; ++i) text += piece;
  return text;
}

// {"k0": 0, "k1": 1, ...} with `count` keys, then `tail` before the closing brace.
std::string ManyKeys(std::size_t count, const std::string& tail = "") {
  std::string text = "{";
  for (std::size_t i = 0; i < count; ++i) {
    // Only keys after the first get a comma, so ManyKeys(2) gives {"k0": 0, "k1": 1}.
    text += (i ? ", \"k" : "\"k") + std::to_string(i) + "\": " + std::to_string(i);
  }
  return text + tail + "}";
}

struct BadText {
  const char* name;
  std::string text;
  std::string error;  // the whole message
};

// GoogleTest finds this overload by argument type and prints the name instead of a text that may
// be 120,000 characters long.
void PrintTo(const BadText& c, std::ostream* os) {
  *os << c.name;
}

class BadJsonTexts : public ::testing::TestWithParam<BadText> {};

TEST_P(BadJsonTexts, AreRefusedWithTheirPlace) {
  const BadText& c = GetParam();
  try {
    (void)engine::ParseJsonText(c.text, "f.json");
    FAIL() << "parsed";
  } catch (const engine::JsonTextError& e) {
    // The std::string on the right makes this a comparison of contents, not of pointers.
    EXPECT_EQ(e.what(), c.error);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, BadJsonTexts,
    ::testing::Values(
        BadText{"too_deep", "{\"a\":\n " + Nested(60000) + "}",
                "f.json:2:257: malformed JSON: arrays and objects nest deeper than 256 levels"},
        BadText{"too_deep_objects", Repeated("{\"a\":", 300) + "1" + std::string(300, '}'),
                "f.json:1:1281: malformed JSON: arrays and objects nest deeper than 256 levels"},
        BadText{"duplicate_key", "{\"a\": 1,\n \"b\": {\"c\": 1, \"c\": 2}}",
                "f.json:2:16: malformed JSON: the key \"c\" appears twice in one object"},
        BadText{"duplicate_key_escaped", "{\"ab\": 1, \"a\\u0062\": 2}",
                "f.json:1:11: malformed JSON: the key \"ab\" appears twice in one object"},
        BadText{"duplicate_long_key",
                "{\"" + std::string(200, 'k') + "\": 1, \"" + std::string(200, 'k') + "\": 2}",
                "f.json:1:209: malformed JSON: the key \"" + std::string(76, 'k') +
                    "... appears twice in one object"},
        BadText{"duplicate_key_among_many", ManyKeys(40, ", \"k7\": 1"),
                "f.json:1:" + std::to_string(ManyKeys(40).size() + 2) +
                    ": malformed JSON: the key \"k7\" appears twice in one object"},
        BadText{"duplicate_key_after_a_nested_object", "{\"a\": {\"b\": 1}, \"b\": 2, \"a\": 3}",
                "f.json:1:25: malformed JSON: the key \"a\" appears twice in one object"},
        BadText{"nul_after_the_end", std::string("{\"a\": 1}\n\0{\"b\": 2}", 18),
                "f.json:2:1: malformed JSON: unexpected NUL byte"},
        BadText{"nul_in_a_string", std::string("[\"a\0\"]", 6),
                "f.json:1:4: malformed JSON: unexpected NUL byte"},
        // A syntax error comes before a repeated key later on: the parser's own message.
        BadText{"syntax_first", "{\"a\": 1, \"a\": }",
                "f.json:1:15: malformed JSON: syntax error while parsing value - unexpected '}'; "
                "expected '[', '{', or a literal"}),
    [](const ::testing::TestParamInfo<BadText>& info) { return std::string(info.param.name); });

TEST(JsonText, AcceptsWhatLooksLikeTroubleButIsNot) {
  // The deepest nesting allowed; braces, commas and repeated names inside strings; the same key
  // in sibling objects; an escaped quote before a key.
  EXPECT_EQ(engine::ParseJsonText(Nested(256), "f.json"), nlohmann::json::parse(Nested(256)));
  const auto doc = engine::ParseJsonText(
      R"({"a": "{[,\"a\":", "b": [{"k": 1}, {"k": 2}], "c\"": {"a": 1}, "d": "\\", "e": 0})",
      "f.json");
  EXPECT_EQ(doc["a"], "{[,\"a\":");
  EXPECT_EQ(doc["b"][1]["k"], 2);
  EXPECT_EQ(doc["c\""]["a"], 1);
  EXPECT_EQ(doc["e"], 0);
  // An inner object's keys are its own, and so are each of many siblings'.
  EXPECT_EQ(engine::ParseJsonText(R"({"x": {"y": 1}, "y": 2})", "f.json")["y"], 2);
  const std::string big = ManyKeys(40);
  // Both siblings hold the same 40 keys, so the keys seen in the first must be forgotten before
  // the second.
  EXPECT_EQ(engine::ParseJsonText("[" + big + ", " + big + "]", "f.json")[1]["k39"], 39);
}

TEST(JsonText, ExcerptsStayShortHoweverLargeOrDeepTheValue) {
  nlohmann::json deep = 1;
  // Moving the value in keeps each pass from copying all the levels built so far. The result is
  // 5000 deep, which the parser would refuse as text, so it is built directly.
  for (int i = 0; i < 5000; ++i) deep = nlohmann::json::array({std::move(deep)});
  const std::string shown = engine::JsonExcerpt(deep);
  EXPECT_LE(shown.size(), 80u);
  EXPECT_EQ(shown.substr(0, 5), "[[[[[");

  EXPECT_EQ(engine::JsonExcerpt(nlohmann::json(std::string(1u << 20, 'x'))).size(), 80u);
  // A cut through a character in two is not an error.
  EXPECT_EQ(engine::JsonExcerpt(nlohmann::json("ab\xc3\xa9"), 4), "\"...");
  EXPECT_EQ(engine::JsonExcerpt(nlohmann::json::parse(R"({"a": [1, 2]})")), R"({"a":[1,2]})");
}

TEST(JsonText, FilesThatCannotBeReadSayWhy) {
  test::TempDir dir;
  const auto file = dir.Write("ok.json", "{}");
  std::filesystem::create_directories(dir.path() / "folder.json");
  struct Case {
    std::filesystem::path path;
    std::size_t limit;
    std::string reason;
  };
  // The last case allows 1 byte for a file of 2; the message gives the limit in whole megabytes,
  // hence 0 MB.
  const Case cases[] = {
      {dir.path() / "missing.json", engine::kMaxJsonFileBytes,
       "cannot read the file: no such file"},
      {dir.path() / "folder.json", engine::kMaxJsonFileBytes,
       "cannot read the file: it is a folder"},
      {"/dev/null", engine::kMaxJsonFileBytes, "cannot read the file: it is not a regular file"},
      {dir.path() / std::string(300, 'n'), engine::kMaxJsonFileBytes,
       "cannot read the file: File name too long"},
      {file, 1, "cannot read the file: it is larger than 0 MB, the most one file may hold"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path.string());
    try {
      (void)engine::ReadTextFile(c.path, c.limit);
      // Unlike FAIL, this does not return, so the remaining cases still run.
      ADD_FAILURE() << "read";
    } catch (const engine::FileReadError& e) {
      EXPECT_EQ(e.reason, c.reason);
      EXPECT_EQ(e.what(), c.path.string() + ": " + c.reason);
    }
  }
  // The limit is inclusive: 2 bytes pass under a limit of 2.
  EXPECT_EQ(engine::ReadTextFile(file, 2), "{}");
}

}  // namespace
