// The data folder's JSON-lines logs, kept open and written at once or by a thread of their own:
// the bytes on disk are the same either way, and the same as a plain append makes of them.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "engine/core/log.h"
#include "engine/platform/atomic_file.h"
#include "engine/platform/event_log_writer.h"
#include "engine/platform/stop_signal.h"
#include "tests/support/scene_fixture.h"

namespace {

namespace fs = std::filesystem;
using engine::EventLogWriter;

// Turns the writer's thread on for a case and off after it, so other cases write at once.
struct Mode {
  explicit Mode(bool background) { EventLogWriter::WriteInBackground(background); }
  ~Mode() { EventLogWriter::WriteInBackground(false); }
};

std::string Read(const fs::path& file) {
  return fs::exists(file) ? test::ReadFile(file) : std::string("<none>");
}

// Rotation at the size limit, a log renamed away or removed while held open, a file someone left
// without its last newline: each comes out as a plain append per line makes it.
TEST(EventLogWriter, WritesWhatAPlainAppendWould) {
  struct Step {
    const char* line;
    const char* before;  // done to the file first: "cut" (a torn line), "move" or "remove"
  };
  const Step steps[] = {{"12345678", nullptr}, {"abcdefgh", nullptr}, {"ABCDEFGH", nullptr},
                        {"ijklmnop", nullptr}, {"xy", "cut"},         {"after-move", "move"},
                        {"z1", "remove"},      {"z2", nullptr},       {"z3", "cut"}};
  for (const bool background : {false, true}) {
    SCOPED_TRACE(background ? "in the background" : "at once");
    test::TempDir ours;
    test::TempDir plain;
    Mode mode(background);
    auto apply = [](const fs::path& log, const char* what) {
      if (!what) return;
      const std::string w = what;
      if (w == "cut") std::ofstream(log, std::ios::app) << "{\"to";
      if (w == "move") fs::rename(log, fs::path(log) += ".elsewhere");
      if (w == "remove") fs::remove(log);
    };
    for (const Step& s : steps) {
      // Someone else's change lands only once the lines before it are written.
      EventLogWriter::Flush();
      apply(ours.path() / "e.jsonl", s.before);
      apply(plain.path() / "e.jsonl", s.before);
      EventLogWriter::Append(ours.path() / "e.jsonl", s.line, 30);
      engine::AppendLine(plain.path() / "e.jsonl", s.line, 30);
    }
    EventLogWriter::Flush();
    for (const char* name : {"e.jsonl", "e.jsonl.1", "e.jsonl.elsewhere"}) {
      SCOPED_TRACE(name);
      EXPECT_EQ(Read(ours.path() / name), Read(plain.path() / name));
    }
    EXPECT_EQ(Read(ours.path() / "e.jsonl"), "z1\nz2\n{\"to\nz3\n");
  }
}

// Many lines from frames that do not wait: all of them, in their order, once flushed; and closing
// the logs (a data folder change) leaves them complete too.
TEST(EventLogWriter, LinesKeepTheirOrderThroughTheThread) {
  test::TempDir dir;
  const fs::path log = dir.path() / "events.jsonl";
  std::string expected;
  {
    Mode mode(true);
    for (int i = 0; i < 2000; ++i) {
      const std::string line = "{\"n\":" + std::to_string(i) + "}";
      EventLogWriter::Append(log, line);
      expected += line + "\n";
      if (i == 1000) {
        EventLogWriter::Close();
        EXPECT_EQ(Read(log), expected);
      }
    }
    EventLogWriter::Flush();
    EXPECT_EQ(Read(log), expected);
    EventLogWriter::Append(log, "last");
  }
  // Turning the thread off writes what it still held.
  EXPECT_EQ(Read(log), expected + "last\n");
}

// A log made ready while the thread writes another is neither opened nor made by it, and its
// lines, when they come, land in order beside the other's; written at once too.
TEST(EventLogWriter, APreparedLogIsMadeOnlyByItsFirstLine) {
  for (const bool background : {false, true}) {
    test::TempDir dir;
    const fs::path busy = dir.path() / "events.jsonl";
    const fs::path prepared = dir.path() / "haptics.jsonl";
    std::string expectedBusy, expectedPrepared;
    Mode mode(background);
    for (int i = 0; i < 400; ++i) {
      const std::string line = "{\"n\":" + std::to_string(i) + "}";
      EventLogWriter::AppendInFolder(dir.path(), "events.jsonl", line);
      expectedBusy += line + "\n";
      if (i % 100 == 0) EventLogWriter::PrepareInFolder(dir.path(), "haptics.jsonl", 64);
      if (i == 199) {
        EventLogWriter::Flush();
        EXPECT_FALSE(fs::exists(prepared)) << background;
      }
      if (i < 200) continue;
      EventLogWriter::AppendInFolder(dir.path(), "haptics.jsonl", line);
      expectedPrepared += line + "\n";
    }
    EventLogWriter::Flush();
    EXPECT_EQ(Read(busy), expectedBusy) << background;
    EXPECT_EQ(Read(prepared), expectedPrepared) << background;
    EventLogWriter::Close();
  }
}

// A log that cannot be written is a warning, from the game's thread, and never stops the game;
// the next line to a writable place goes through.
TEST(EventLogWriter, AFailedWriteIsAWarning) {
  for (const bool background : {false, true}) {
    SCOPED_TRACE(background ? "in the background" : "at once");
    test::TempDir dir;
    fs::create_directory(dir.path() / "events.jsonl");  // a folder where the log would be
    engine::LogCapture capture;
    Mode mode(background);
    EXPECT_NO_THROW(EventLogWriter::Append(dir.path() / "events.jsonl", "lost"));
    EventLogWriter::Append(dir.path() / "haptics.jsonl", "kept");
    EventLogWriter::Flush();
    EXPECT_TRUE(capture.Contains(engine::LogLevel::Warning, "could not record to events.jsonl"));
    EXPECT_EQ(Read(dir.path() / "haptics.jsonl"), "kept\n");
    EventLogWriter::Close();
  }
}

// Under a file size limit a line that would not fit is refused whole (SIGXFSZ ignored, as the
// game does), at once or by the thread: no line is cut short.
TEST(EventLogWriter, ALineThatWouldPassTheFileSizeLimitIsRefusedWhole) {
  for (const bool background : {false, true}) {
    SCOPED_TRACE(background ? "in the background" : "at once");
    test::TempDir dir;
    const fs::path log = dir.path() / "limited.jsonl";
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      engine::IgnoreFileSizeSignal();
      const struct rlimit limit = {100, 100};
      ::setrlimit(RLIMIT_FSIZE, &limit);
      EventLogWriter::WriteInBackground(background);
      for (int i = 0; i < 20; ++i) {
        EventLogWriter::Append(log, "line " + std::to_string(i) + " of the log");
      }
      EventLogWriter::WriteInBackground(false);
      ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "killed by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    const std::string text = Read(log);
    EXPECT_EQ(text,
              "line 0 of the log\nline 1 of the log\nline 2 of the log\n"
              "line 3 of the log\nline 4 of the log\n");
  }
}

}  // namespace
