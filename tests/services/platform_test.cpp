// The desktop stand-ins of the phone SDKs: what they write for a person to read.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "engine/core/log.h"
#include "engine/platform/app_events.h"
#include "engine/platform/atomic_file.h"
#include "engine/platform/attribution.h"
#include "engine/platform/data_folder.h"
#include "engine/platform/haptics.h"
#include "engine/platform/stop_signal.h"
#include "engine/platform/url_opener.h"
#include "tests/support/scene_fixture.h"

namespace {

// Throws on a line that is not one whole JSON value, so torn or joined lines fail the calling
// test. A missing file gives an empty vector, which is why callers assert the size before
// indexing.
std::vector<nlohmann::json> ReadLines(const std::filesystem::path& file) {
  std::vector<nlohmann::json> lines;
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);) lines.push_back(nlohmann::json::parse(line));
  return lines;
}

// Gives each test its own directory as the engine's data folder, a process-wide setting. dir_ is
// built before the constructor body and destroyed after the destructor body, so the setting is
// cleared while dir_ still exists.
class PlatformFilesTest : public ::testing::Test {
 protected:
  PlatformFilesTest() { engine::SetDataFolder(dir_.path()); }
  ~PlatformFilesTest() override { engine::SetDataFolder({}); }
  test::TempDir dir_;
};

TEST_F(PlatformFilesTest, AppEventsAreAppendedAsJsonLinesInOrder) {
  engine::FileAppEvents sdk;
  EXPECT_FALSE(sdk.IsInitialized());
  sdk.Init();
  EXPECT_TRUE(sdk.IsInitialized());
  sdk.LogAppEvent("fb_mobile_spent_credits", 1.0f, {{"level", 3}});
  sdk.LogAppEvent("level_start", 3.0f, {{"level", 3}, {"param", std::string("x\"y")}});

  const auto lines = ReadLines(dir_.path() / "events.jsonl");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0]["event"], "fb_mobile_spent_credits");
  EXPECT_EQ(lines[0]["value"], 1.0);
  EXPECT_EQ(lines[0]["params"], nlohmann::json({{"level", 3}}));
  EXPECT_TRUE(lines[0]["time"].is_string());
  EXPECT_EQ(lines[1]["event"], "level_start");
  EXPECT_EQ(lines[1]["value"], 3.0);
  // The quote has to be escaped in the file; left bare it would end the string early and ReadLines
  // would throw.
  EXPECT_EQ(lines[1]["params"]["param"], "x\"y");
  // Keys keep the order a person expects to read them in.
  EXPECT_EQ(engine::FormatAppEvent("level_finish", 2.0f, {{"level", 2}}),
            R"({"event":"level_finish","value":2.0,"params":{"level":2}})");
}

// Returns the exact bytes, for what parsing would hide, such as a missing final newline. A file
// that cannot be opened reads as empty.
std::string ReadText(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// A log that would pass its size limit is moved to NAME.1 (replacing the one before), so a
// long-played game keeps at most two logs' worth on disk and no line is split between them.
TEST_F(PlatformFilesTest, LogsRotateAtTheirSizeLimitKeepingOnePreviousFile) {
  const auto log = dir_.path() / "haptics.jsonl";
  const auto previous = dir_.path() / "haptics.jsonl.1";
  // Each eight-letter line takes 9 bytes with its newline, so two fit in 20 (18) and a third would
  // make 27. The third line therefore moves the first pair to the .1 file; later "xy" would make
  // 18 + 3 = 21, and the second pair replaces the first there.
  for (const char* line : {"12345678", "abcdefgh", "ABCDEFGH", "ijklmnop", "xy"}) {
    engine::AppendLine(log, line, 20);
  }
  EXPECT_EQ(ReadText(previous), "ABCDEFGH\nijklmnop\n");
  EXPECT_EQ(ReadText(log), "xy\n");

  // The game's own logs rotate at the shipped limit.
  const auto events = dir_.path() / "events.jsonl";
  // Leaves room for 10 bytes, fewer than the event below takes, so that event must rotate the log.
  // The temporary stream closes at the end of the statement, so the bytes are in the file before
  // the engine appends.
  std::ofstream(events) << std::string(engine::kLogRotateBytes - 10, 'x');
  engine::FileAppEvents sdk;
  sdk.Init();
  sdk.LogAppEvent("level_start", 1.0f, {{"level", 1}});
  EXPECT_EQ(std::filesystem::file_size(dir_.path() / "events.jsonl.1"),
            engine::kLogRotateBytes - 10);
  ASSERT_EQ(ReadLines(events).size(), 1u);
  EXPECT_EQ(ReadLines(events)[0]["event"], "level_start");
}

// A line an earlier run left torn stays a line of its own, and under a file size limit a line
// that would not fit is refused whole (SIGXFSZ ignored, as the game does): no line is ever
// joined onto another or cut short.
TEST_F(PlatformFilesTest, AppendsNeverJoinOrTearLines) {
  const auto log = dir_.path() / "events.jsonl";
  // The second line has no newline, as if a write had stopped halfway. AppendLine has to end it
  // first, or the new object would run on from it and be unreadable too.
  std::ofstream(log) << "{\"event\":\"a\"}\n{\"eve";
  engine::AppendLine(log, "{\"event\":\"b\"}");
  EXPECT_EQ(ReadText(log), "{\"event\":\"a\"}\n{\"eve\n{\"event\":\"b\"}\n");

  const auto limited = dir_.path() / "limited.jsonl";
  // The size limit and the ignored signal apply to a whole process, so a child takes them on, away
  // from the other tests. Its exit code is the result: 0 when an append was refused with EFBIG, 2
  // for another system error, 3 when all 100 lines went through.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // By default a write past the limit raises SIGXFSZ, which ends the process; with the signal
    // ignored the write fails with EFBIG instead.
    engine::IgnoreFileSizeSignal();
    const struct rlimit limit = {100, 100};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    // The first lines take 18 bytes each with their newline: five make 90, and the sixth would
    // make 108, past the limit of 100.
    for (int i = 0; i < 100; ++i) {
      try {
        engine::AppendLine(limited, "line " + std::to_string(i) + " of the log");
      } catch (const std::system_error& e) {
        ::_exit(e.code().value() == EFBIG ? 0 : 2);
      }
    }
    ::_exit(3);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "killed by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  const std::string text = ReadText(limited);
  EXPECT_LE(text.size(), 100u);
  // A newline at the end means that the refused line left no fragment behind.
  EXPECT_EQ(text.back(), '\n');
  EXPECT_EQ(text.rfind("line 0 of the log\nline 1 of the log\n", 0), 0u) << text;
}

TEST(PlatformTest, NothingIsWrittenWithoutADataFolder) {
  test::TempDir dir;
  engine::SetDataFolder({});
  engine::FileAppEvents().LogAppEvent("level_start", 1.0f, {{"level", 1}});
  engine::FileHaptics().Play({});
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST(PlatformTest, AppTokenFormat) {
  // A valid token is exactly 12 lowercase letters or digits. The rejected ones have 11 or 13
  // characters, capitals, a hyphen at the right length, or nothing at all.
  const struct {
    const char* token;
    bool valid;
  } cases[] = {{"abc123def456", true},
               {"000000000000", true},
               {"abc123def45", false},
               {"abc123def4567", false},
               {"ABC123def456", false},
               {"abc123-ef456", false},
               {"", false}};
  for (const auto& c : cases) EXPECT_EQ(engine::IsValidAppToken(c.token), c.valid) << c.token;
  EXPECT_EQ(engine::MaskedAppToken("abc123def456"), "********f456");
}

TEST_F(PlatformFilesTest, AttributionStartIsRecordedWithoutTheToken) {
  engine::AttributionConfig config("abc123def456", engine::AttributionEnvironment::Production,
                                   true);
  config.SetLogLevel(engine::AttributionLogLevel::Info);
  config.SetSendInBackground(true);
  EXPECT_TRUE(engine::FileAttribution().Start(config));

  const auto lines = ReadLines(dir_.path() / "attribution.jsonl");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0]["started"], true);
  EXPECT_EQ(lines[0]["environment"], "production");
  EXPECT_EQ(lines[0]["logLevel"], "info");
  EXPECT_EQ(lines[0]["sendInBackground"], true);
  EXPECT_EQ(lines[0]["allowSuppressLogLevel"], true);
  std::ifstream in(dir_.path() / "attribution.jsonl");
  std::stringstream text;
  text << in.rdbuf();
  // Searches the raw text, not the parsed fields, so the full token would be found wherever it
  // stood.
  EXPECT_EQ(text.str().find("abc123def456"), std::string::npos);
}

TEST_F(PlatformFilesTest, InvalidAppTokenIsAClearErrorAndTheGameGoesOn) {
  engine::LogCapture log;
  // This token has 11 characters, capitals and hyphens. Start returns false and logs an error
  // without throwing, and it still records the attempt.
  engine::AttributionConfig config("Not-A-Token", engine::AttributionEnvironment::Production, true);
  EXPECT_FALSE(engine::FileAttribution().Start(config));
  EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "12 lowercase letters or digits"));
  const auto lines = ReadLines(dir_.path() / "attribution.jsonl");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0]["started"], false);
}

TEST_F(PlatformFilesTest, HapticsAreRecorded) {
  // The values are type, vibrate fallback, rumble and controller, in that order.
  engine::FileHaptics().Play({engine::HapticType::LightImpact, false, false, -1});
  const auto lines = ReadLines(dir_.path() / "haptics.jsonl");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0]["haptic"], "light_impact");
  EXPECT_EQ(lines[0]["vibrateFallback"], false);
  EXPECT_EQ(lines[0]["rumble"], false);
  EXPECT_EQ(lines[0]["controller"], -1);
}

// The haptic line is put together by hand, so as not to allocate in play: its bytes are those
// the JSON writer makes of the same object, for every type and edge of the values.
TEST(HapticLine, IsTheJsonWritersBytes) {
  using engine::HapticType;
  // The controller ids include both ends of int. The smallest is written as -2147483647 - 1
  // because 2147483648 does not fit an int, which also trips a conversion that simply negates the
  // number before printing digits.
  const engine::HapticRequest cases[] = {
      {HapticType::Selection, false, false, -1},
      {HapticType::Success, true, false, 0},
      {HapticType::Warning, false, true, 7},
      {HapticType::Failure, true, true, 123456},
      {HapticType::LightImpact, false, false, -1},
      {HapticType::MediumImpact, true, false, 2},
      {HapticType::HeavyImpact, false, true, -42},
      {HapticType::RigidImpact, false, false, 1},
      {HapticType::SoftImpact, true, true, 2147483647},
      {HapticType::SoftImpact, false, false, -2147483647 - 1},
  };
  // One buffer serves all the cases and starts with stale text, so a formatter that appended to it
  // or kept old bytes would not match.
  std::string buffer = "left over from an earlier, longer line";
  for (const engine::HapticRequest& r : cases) {
    const std::string time = "2026-12-23T10:55:05.123Z";
    // ordered_json keeps keys in the order they are assigned, while plain json sorts them, so the
    // order of the assignments below is the expected field order.
    nlohmann::ordered_json line;
    line["haptic"] = engine::ToString(r.type);
    line["vibrateFallback"] = r.defaultToRegularVibrate;
    line["rumble"] = r.alsoRumble;
    line["controller"] = r.controllerId;
    line["time"] = time;
    EXPECT_EQ(engine::FormatHapticLine(r, time, buffer), line.dump()) << line.dump();
  }
}

// The attribution line too: its bytes are the JSON writer's for every environment, level and
// flag, a token of any length masked; a token whose shown end JSON would escape is left to the
// writer (empty).
TEST(AttributionLine, IsTheJsonWritersBytes) {
  using engine::AttributionEnvironment;
  using engine::AttributionLogLevel;
  // Between them the cases use seven levels, both values of each flag, and tokens of 0, 4, 11, 12
  // and more characters.
  const struct {
    const char* token;
    AttributionEnvironment environment;
    bool allowSuppress;
    AttributionLogLevel level;
    bool background;
    bool started;
  } cases[] = {
      {"abc123def456", AttributionEnvironment::Production, true, AttributionLogLevel::Info, true,
       true},
      {"abc123def456", AttributionEnvironment::Sandbox, false, AttributionLogLevel::Verbose, false,
       true},
      {"abcd", AttributionEnvironment::Sandbox, true, AttributionLogLevel::Debug, true, false},
      {"", AttributionEnvironment::Production, false, AttributionLogLevel::Warn, false, false},
      {"Not-A-Token", AttributionEnvironment::Production, true, AttributionLogLevel::Error, true,
       false},
      {"a much longer token than twelve", AttributionEnvironment::Production, true,
       AttributionLogLevel::Assert, false, false},
      {"abc123def456", AttributionEnvironment::Production, true, AttributionLogLevel::Suppress,
       true, true},
  };
  std::string buffer = "left over from an earlier line, longer than this one will ever be...";
  const std::string time = "2026-12-23T10:55:05.123Z";
  for (const auto& c : cases) {
    engine::AttributionConfig config(c.token, c.environment, c.allowSuppress);
    config.SetLogLevel(c.level);
    config.SetSendInBackground(c.background);
    nlohmann::ordered_json line;
    line["started"] = c.started;
    // The expected mask comes from the engine, so this checks only that the line agrees with
    // MaskedAppToken; AppTokenFormat checks what a mask looks like.
    line["appToken"] = engine::MaskedAppToken(c.token);
    line["environment"] = engine::ToString(c.environment);
    line["allowSuppressLogLevel"] = c.allowSuppress;
    line["logLevel"] = engine::ToString(c.level);
    line["sendInBackground"] = c.background;
    line["time"] = time;
    EXPECT_EQ(engine::FormatAttributionLine(config, c.started, time, buffer), line.dump())
        << line.dump();
  }
  // The special bytes lie within the last four of each token, the part that a mask leaves
  // readable, so they would reach the line.
  for (const char* escaped : {"abcdefgh\"ij", "abcdefgh\\ij", "abcdefgh\nij", "abcdefg\xc3\xa9"}) {
    const engine::AttributionConfig config(escaped, AttributionEnvironment::Production, true);
    EXPECT_TRUE(engine::FormatAttributionLine(config, false, time, buffer).empty()) << escaped;
  }
}

TEST_F(PlatformFilesTest, BrowserGetsTheAddressAsOneArgumentNeverThroughAShell) {
  // A stand-in browser that writes the arguments it was given, one per line.
  const auto out = dir_.path() / "args.txt";
  // The script writes each argument on its own line to a .tmp file and then renames it, so
  // args.txt appears complete and the wait loop below cannot catch it half written.
  const auto browser =
      dir_.Write("browser.sh", "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"" +
                                   out.string() + ".tmp\"\nmv \"" + out.string() + ".tmp\" \"" +
                                   out.string() + "\"\n");
  std::filesystem::permissions(browser, std::filesystem::perms::owner_all);
  // Shell syntax that a well-formed address may still hold.
  const std::string url =
      "https://example.test/p?a=1&b=2;touch$IFS" + (dir_.path() / "pwned").string() + ";$(id)";
  // A shell would split this address at & and ;, run touch with $IFS as the space, and replace
  // $(id) with that command's output. Handed straight to the program, it arrives as one unchanged
  // argument and no extra file appears.
  engine::SystemBrowserOpener(browser.string()).Open(url);

  // The launcher runs detached; wait for its output file (the wait bounds a hang, it is not
  // what is asserted).
  for (int i = 0; i < 1000 && !std::filesystem::exists(out); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  std::ifstream in(out);
  std::vector<std::string> args;
  for (std::string line; std::getline(in, line);) args.push_back(line);
  EXPECT_EQ(args, std::vector<std::string>{url});
  EXPECT_FALSE(std::filesystem::exists(dir_.path() / "pwned"));
}

TEST(PlatformTest, BrowserRefusesOptionLikeAddressesAndReportsAMissingProgram) {
  engine::LogCapture log;
  engine::SystemBrowserOpener("/nonexistent/browser").Open("https://example.test");
  EXPECT_TRUE(log.Contains(engine::LogLevel::Warning, "cannot start /nonexistent/browser"));
  // A browser could take a leading dash for an option. This program does not exist either, yet the
  // complaint is about the address, so that check comes before the start.
  engine::SystemBrowserOpener("/nonexistent/browser").Open("--help");
  EXPECT_TRUE(log.Contains(engine::LogLevel::Warning, "not a web address"));
}

TEST(PlatformTest, OnlyWellFormedWebAddressesAreOpened) {
  // Accepted are http and https in any letter case, a port, a bracketed IPv6 host and percent
  // escapes. Refused are other schemes, a missing or dash-led host, credentials, an empty or
  // non-numeric port, an unclosed bracket, and raw spaces, control characters, backticks or
  // non-ASCII bytes.
  const struct {
    const char* url;
    bool open;
  } cases[] = {
      {"https://example.test/privacy", true},
      {"http://example.test", true},
      {"HTTPS://Example.Test:8443/p?q=1#top", true},
      {"https://[2001:db8::1]/p", true},
      {"https://example.test/a%20b", true},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"ftp://example.test/", false},
      {"--help", false},
      {"", false},
      {"https:example.test", false},
      {"https://", false},
      {"https:///path", false},
      {"https://-oProxyCommand=x/", false},
      {"https://user:pw@example.test/", false},
      {"https://example.test:/", false},
      {"https://example.test:99999x/", false},
      {"https://exa mple.test/", false},
      {"https://example.test/a b", false},
      {"https://example.test/\nforged log line", false},
      {"https://example.test/\x7f", false},
      {"https://example.test/`id`", false},
      {"https://example.test/\xc3\xa9", false},
      {"https://[::1/", false},
  };
  for (const auto& c : cases) {
    // Capture and recorder are new for each case, so a warning or address from the case before
    // cannot count for this one.
    engine::LogCapture log;
    auto recorder = std::make_shared<engine::RecordingUrlOpener>();
    engine::Browser::Use(recorder);
    engine::OpenURL(c.url);
    EXPECT_EQ(engine::IsWebAddress(c.url), c.open) << c.url;
    EXPECT_EQ(recorder->opened.size(), c.open ? 1u : 0u) << c.url;
    EXPECT_EQ(log.Contains(engine::LogLevel::Warning, "only http: and https:"), !c.open) << c.url;
  }
  // The opener in use outlives a test, so the recorder is taken out again before others run.
  engine::Browser::Use(nullptr);
  // The real opener refuses the same, before any process is started.
  engine::LogCapture log;
  engine::SystemBrowserOpener("/nonexistent/browser").Open("file:///etc/passwd");
  EXPECT_TRUE(log.Contains(engine::LogLevel::Warning, "not opening 'file:///etc/passwd'"));
  // The program does not exist, so an attempt to start it would have logged this message.
  EXPECT_FALSE(log.Contains(engine::LogLevel::Warning, "cannot start"));
}

TEST(PlatformTest, HeadlessBrowserRecordsInsteadOfOpening) {
  // OpenURL goes through the opener in use, so with the recorder installed the address can be read
  // back.
  auto recorder = std::make_shared<engine::RecordingUrlOpener>();
  engine::Browser::Use(recorder);
  engine::OpenURL("https://example.test/privacy");
  EXPECT_EQ(recorder->opened, std::vector<std::string>{"https://example.test/privacy"});
  engine::Browser::Use(nullptr);
}

}  // namespace
