/*
 * Runs the save set and save dump commands inside the test process and checks their exit code, the
 * text they print and the bytes they leave on disk. RunCli builds a new command tree per call, so
 * one command's effect reaches the next only through files in the test's own TempDir. ReadRaw and
 * WriteRaw go around the commands, which lets a test plant a broken file or compare exact bytes.
 * Tests that could block on a pipe run the command in a forked child, and the one that counts file
 * replacements listens through inotify, so this code needs Linux.
 */
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "app/save_cli.h"
#include "savable/save_format.h"
#include "tests/savable/test_support.h"

namespace sv = Template::Scripts::Savable;
using savable_test::Bytes;
using savable_test::TempDir;

namespace {

// The code stays 0 unless parsing throws. The two strings hold what the commands streamed to cout
// and cerr, together with what CLI11 prints for the error.
struct Result {
  int code = 0;
  std::string out;
  std::string err;
};

// Runs `freezecatch ARGS...` through the same command tree the app builds.
Result RunCli(std::vector<std::string> args) {
  // A new App per call keeps option values parsed for one command from showing up in the next.
  CLI::App root("freezecatch");
  app::AddSaveCommands(root);
  // CLI11 takes the first argv entry as the program name and does not parse it. The insert must
  // come before the pointers are collected, because it moves the strings they point into.
  args.insert(args.begin(), "freezecatch");
  std::vector<const char*> argv;
  for (const auto& a : args) argv.push_back(a.c_str());

  // These buffers take the place of the process-wide ones while the command runs, so gtest output
  // written in that time would land in the result too.
  std::ostringstream out, err;
  auto* oldOut = std::cout.rdbuf(out.rdbuf());
  auto* oldErr = std::cerr.rdbuf(err.rdbuf());
  Result r;
  try {
    root.parse(static_cast<int>(argv.size()), argv.data());
  } catch (const CLI::ParseError& e) {
    // Exit prints into the same two buffers the command wrote to, so a test sees one combined text
    // per stream, and its return value becomes the status the real program would give.
    r.code = root.exit(e, out, err);
  }
  // The old buffers go back before out and err are destroyed; otherwise cout and cerr would keep
  // pointing at dead stream buffers after the return.
  std::cout.rdbuf(oldOut);
  std::cerr.rdbuf(oldErr);
  r.out = out.str();
  r.err = err.str();
  return r;
}

// A file that cannot be opened gives no bytes, the same as an empty one, so compare the result
// with non-empty content where the file's existence matters.
Bytes ReadRaw(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Replaces any earlier content. The stream is a temporary, so it is flushed and closed by the end
// of the statement and the next command sees the whole file.
void WriteRaw(const std::string& path, const Bytes& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

TEST(SaveCommands, SetWritesTheWorkedExampleAndDumpPrintsIt) {
  TempDir dir;
  const std::string path = dir.File("slot.bin");
  const Result set = RunCli({"save", "set", path, "--int", "5=-1", "--string", "2=ab"});
  ASSERT_EQ(set.code, 0) << set.err;
  // The int section comes first: count 1, value -1 as four FF bytes, then id 5. Ten zero bytes are
  // the counts of the five empty number sections. The string section closes with count 1, length
  // 2, "ab" and id 2. That makes 25 bytes, padded with zeros to 256.
  Bytes expected = {0x01, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x05, 0x00, 0,    0,    0,    0,   0,
                    0,    0,    0,    0,    0,    0x01, 0x00, 0x02, 0x61, 0x62, 0x02, 0x00};
  expected.resize(256, 0);
  EXPECT_EQ(ReadRaw(path), expected);

  const Result dump = RunCli({"save", "dump", path});
  ASSERT_EQ(dump.code, 0) << dump.err;
  EXPECT_EQ(dump.out,
            "[\n"
            "  {\"type\": \"int\", \"id\": 5, \"value\": -1},\n"
            "  {\"type\": \"string\", \"id\": 2, \"value\": \"ab\"}\n"
            "]\n");
}

TEST(SaveCommands, SetAppliesOperationsInCommandLineOrderOnTheExistingFile) {
  TempDir dir;
  const std::string path = dir.File("slot.bin");
  ASSERT_EQ(
      RunCli({"save", "set", path, "--ulong", "1=18446744073709551615", "--double", "2=0.5"}).code,
      0);
  // The int operations give different results in any other grouping. In order, 3 is added, 4 is
  // added, 3 is removed and then added again at the end, which leaves ids 4, 3. Running all
  // deletes last would lose id 3, and running them first would leave 3, 4. The string argument
  // also shows that only the first '=' separates id from value.
  const Result set = RunCli({"save",
                             "set",
                             path,
                             "--int",
                             "3=1",
                             "--int",
                             "4=1",
                             "--delete-int",
                             "3",
                             "--int",
                             "3=9",
                             "--float",
                             "1=0.1",
                             "--string",
                             "9=a=b \"q\"\n",
                             "--delete-double",
                             "2",
                             "--uint",
                             "0=4294967295",
                             "--long",
                             "8=-9223372036854775808"});
  ASSERT_EQ(set.code, 0) << set.err;
  const sv::DataSource d = sv::DecodeSaveFile(ReadRaw(path));
  EXPECT_EQ(d.IntIds, (std::vector<std::uint16_t>{4, 3}));
  EXPECT_EQ(d.Ints, (std::vector<std::int32_t>{1, 9}));
  // This value came from the earlier command, so set has edited the existing file and not started
  // a new one.
  EXPECT_EQ(d.ULongs, (std::vector<std::uint64_t>{18446744073709551615ull}));
  EXPECT_EQ(d.CountDouble, 0);
  EXPECT_EQ(d.Floats, (std::vector<float>{0.1f}));
  EXPECT_EQ(d.Strings, (std::vector<std::string>{"a=b \"q\"\n"}));

  const Result dump = RunCli({"save", "dump", path});
  ASSERT_EQ(dump.code, 0) << dump.err;
  // Entries are listed by section in file order, not in the order of the arguments, and within a
  // section as stored, so id 4 precedes id 3. The float must print as 0.1, without the extra
  // digits it would gain when widened to double.
  EXPECT_EQ(dump.out,
            "[\n"
            "  {\"type\": \"int\", \"id\": 4, \"value\": 1},\n"
            "  {\"type\": \"int\", \"id\": 3, \"value\": 9},\n"
            "  {\"type\": \"uint\", \"id\": 0, \"value\": 4294967295},\n"
            "  {\"type\": \"long\", \"id\": 8, \"value\": -9223372036854775808},\n"
            "  {\"type\": \"ulong\", \"id\": 1, \"value\": 18446744073709551615},\n"
            "  {\"type\": \"float\", \"id\": 1, \"value\": 0.1},\n"
            "  {\"type\": \"string\", \"id\": 9, \"value\": \"a=b \\\"q\\\"\\n\"}\n"
            "]\n");
}

TEST(SaveCommands, BadInputFailsWithAClearErrorAndNoChange) {
  TempDir dir;
  const std::string path = dir.File("slot.bin");
  ASSERT_EQ(RunCli({"save", "set", path, "--int", "1=1"}).code, 0);
  const Bytes before = ReadRaw(path);
  // Twelve zero bytes are six empty sections. Then come a string count of 1 at byte 12 and a
  // length starting at byte 14. Its first five bytes all have the high bit set, which means
  // another byte follows, so the length runs into a sixth byte and is refused.
  Bytes malformed(12, 0);
  for (int b : {0x01, 0x00, 0x85, 0x80, 0x80, 0x80, 0x80, 0x01}) {
    malformed.push_back(static_cast<std::uint8_t>(b));
  }
  WriteRaw(dir.File("bad.bin"), malformed);
  // The link points to itself, so resolving it ends in an error from the system and never reaches
  // a file.
  std::filesystem::create_symlink("loop.bin", dir.File("loop.bin"));

  struct Case {
    std::vector<std::string> args;
    const char* message;
  };
  // The rows that use path fail because of their arguments, since that file is a good save;
  // several sit just outside a range, such as id 65536 or int 2147483648. The remaining rows have
  // valid arguments and fail because of the file or folder they name.
  const Case cases[] = {
      {{"save", "set", path, "--int", "65536=1"}, "id '65536' is not a number from 0 to 65535"},
      {{"save", "set", path, "--int", "x=1"}, "id 'x'"},
      {{"save", "set", path, "--int", "7"}, "expected ID=VALUE"},
      {{"save", "set", path, "--int", "1=2147483648"}, "not a valid int"},
      {{"save", "set", path, "--uint", "1=-1"}, "not a valid uint"},
      {{"save", "set", path, "--long", "1=1.5"}, "not a valid long"},
      {{"save", "set", path, "--float", "1=abc"}, "not a valid float"},
      {{"save", "set", path, "--double", "1="}, "not a valid double"},
      {{"save", "set", path, "--delete-string", "70000"}, "id '70000'"},
      {{"save", "set", path}, "no operation given"},
      {{"save", "set", dir.File("bad.bin"), "--int", "1=1"}, "at byte 14"},
      {{"save", "set", dir.File("missing/slot.bin"), "--int", "1=1"}, "cannot write save file"},
      {{"save", "dump", dir.File("missing.bin")}, "no such file"},
      {{"save", "dump", dir.File("bad.bin")}, "longer than five bytes at byte 14"},
      {{"save", "dump", dir.Path().string()}, "is not a save file: it is a folder"},
      {{"save", "dump", dir.File("loop.bin")}, "Too many levels of symbolic links"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.back());
    const Result r = RunCli(c.args);
    EXPECT_NE(r.code, 0);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    // Searching backwards from position 0 can match only at the very start, so this checks that
    // the message begins with the command's name.
    EXPECT_EQ(r.err.rfind("freezecatch save ", 0), 0u) << r.err;
  }
  EXPECT_EQ(ReadRaw(path), before);
  EXPECT_EQ(ReadRaw(dir.File("bad.bin")), malformed);
}

// Neither command works on a file that is not laid out as a save: the store would read a text
// file as thousands of made-up entries, and writing them back would destroy it. The refusal
// names the reason, and not a byte of the file changes.
TEST(SaveCommands, DumpAndSetRefuseAFileThatIsNotLaidOutAsASave) {
  TempDir dir;
  Bytes tail256 = Bytes(256, 0);
  // The seven empty counts of an all-zero file end at byte 14, so byte 200 lies in the padding,
  // where only zeros are accepted.
  tail256[200] = 1;
  Bytes longContent = {0x01, 0x00};  // one string of 300 bytes: a 512-byte file
  // Counts are two bytes, low byte first. "he" is 68 65, read as 0x6568 = 25960 entries, and at
  // six bytes each (four for the value, two for the id) they need 155760 bytes. In the same way
  // "{" and a newline give 0x0A7B = 2683. The later rows pass the count checks and break one rule
  // further on: the total size, the padding, a string's length, or the room for ids.
  const struct {
    const char* name;
    Bytes bytes;
    const char* reason;
  } cases[] = {
      {"notes.txt", Bytes{'h', 'e', 'l', 'l', 'o', '\n'},
       "its int section declares 25960 entries (155760 bytes from byte 2) but the file ends at "
       "byte 6"},
      {"prefs.json", Bytes{'{', '\n', ' ', ' ', '"', 'C', '"', ':', ' ', '3', '\n', '}', '\n'},
       "its int section declares 2683 entries"},
      {"empty.bin", Bytes{}, "it is empty"},
      {"count_only.bin", Bytes{0x01, 0x00},
       "its int section declares 1 entries (6 bytes from "
       "byte 2) but the file ends at byte 2"},
      {"cut_count.bin", Bytes{0, 0, 0},
       "the file ends at byte 3 where its uint section should "
       "begin"},
      {"odd_size.bin", Bytes(24, 0),
       "its content ends at byte 14, so a save file would be 14 or "
       "256 bytes long, not 24"},
      {"tail.bin", tail256, "byte 200 is not 0"},
      {"cut_string.bin",
       Bytes{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x01, 0x00, 0x05, 'a', 'b', 0, 0},
       "its string section, string 1 of 1: string of 5 bytes runs past the end of data"},
      {"no_ids.bin", Bytes{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x01, 0x00, 0x01, 'a', 0x02},
       "its string section's 1 ids (from byte 16) do not fit: the file ends at byte 17"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.File(c.name);
    WriteRaw(path, c.bytes);
    const std::string refusal = "'" + path + "' is not a save file: " + c.reason;
    const Result dump = RunCli({"save", "dump", path});
    EXPECT_EQ(dump.code, 1);
    EXPECT_EQ(dump.out, "");
    // Only the start is compared, because some reasons in the table are cut short.
    EXPECT_EQ(dump.err.rfind("freezecatch save dump: " + refusal, 0), 0u) << dump.err;

    const Result set = RunCli({"save", "set", path, "--int", "1=1"});
    EXPECT_EQ(set.code, 1);
    EXPECT_EQ(set.err.rfind("freezecatch save set: " + refusal, 0), 0u) << set.err;
    EXPECT_NE(set.err.find("; nothing was changed\n"), std::string::npos) << set.err;
    EXPECT_EQ(ReadRaw(path), c.bytes);
  }
  // Nothing was kept aside or left behind either.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()),
                          std::filesystem::directory_iterator()),
            static_cast<std::ptrdiff_t>(std::size(cases)));

  // What the writer makes, with or without its zero tail, is a save.
  longContent.push_back(0xAC);  // 300 = AC 02
  // The length is stored seven bits at a time, low bits first: 300 = 44 + 2 * 128, so 44 with the
  // high bit set is AC, followed by 02.
  longContent.push_back(0x02);
  longContent.resize(longContent.size() + 300, 'x');
  // The six empty number sections go in front, since the string section is the last one. With the
  // id added below, the content is 12 + 2 + 2 + 300 + 2 = 318 bytes, which is past 256 and so pads
  // to 512.
  longContent.insert(longContent.begin(), 12, 0);
  longContent.push_back(0x09);
  longContent.push_back(0x00);
  const struct {
    const char* name;
    Bytes bytes;
  } saves[] = {
      {"fresh.bin", Bytes(256, 0)},
      {"untailed.bin", Bytes(14, 0)},
      {"long_untailed.bin", longContent},
      {"long.bin", savable_test::Padded(longContent, 512)},
  };
  for (const auto& c : saves) {
    SCOPED_TRACE(c.name);
    WriteRaw(dir.File(c.name), c.bytes);
    const Result dump = RunCli({"save", "dump", dir.File(c.name)});
    EXPECT_EQ(dump.code, 0) << dump.err;
    EXPECT_EQ(dump.err, "");
    EXPECT_EQ(RunCli({"save", "set", dir.File(c.name), "--int", "1=1"}).code, 0);
  }
}

// What is not a regular file is never a save: refused by its kind without being opened (a named
// pipe would be waited on for ever), and left as it was. The commands run in a child an alarm
// ends, so a wait fails the test instead of hanging it.
TEST(SaveCommands, DumpAndSetRefuseWhatIsNotARegularFile) {
  TempDir dir;
  std::filesystem::create_directory(dir.File("folder.bin"));
  ASSERT_EQ(::mkfifo(dir.File("pipe.bin").c_str(), 0600), 0);
  const struct {
    std::string path;
    const char* kind;
  } cases[] = {
      {dir.File("folder.bin"), "a folder"},
      {dir.File("pipe.bin"), "a named pipe"},
      {"/dev/null", "a device"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const std::string refusal = "'" + c.path + "' is not a save file: it is " + c.kind;
    const struct {
      std::vector<std::string> args;
      std::string message;
    } runs[] = {
        {{"save", "dump", c.path}, "freezecatch save dump: " + refusal + "\n"},
        {{"save", "set", c.path, "--int", "1=1"},
         "freezecatch save set: " + refusal + "; nothing was changed\n"},
    };
    for (const auto& run : runs) {
      // The child leaves through _exit, so it never returns into the test runner or runs the
      // destructors of objects it shares by copy with the parent, such as dir.
      const pid_t child = ::fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        ::alarm(20);
        const Result r = RunCli(run.args);
        // The whole message must match here, not just its start. On a mismatch the child prints
        // what it got to the real stderr, as its memory is lost to the parent.
        if (r.code == 1 && r.out.empty() && r.err == run.message) ::_exit(0);
        std::fprintf(stderr, "status %d, said: %s%s\n", r.code, r.out.c_str(), r.err.c_str());
        ::_exit(1);
      }
      int status = 0;
      ASSERT_EQ(::waitpid(child, &status, 0), child);
      ASSERT_TRUE(WIFEXITED(status)) << run.args[1] << " waited until signal " << WTERMSIG(status);
      EXPECT_EQ(WEXITSTATUS(status), 0) << run.args[1] << ": not refused with: " << run.message;
    }
  }
  EXPECT_TRUE(std::filesystem::is_directory(dir.File("folder.bin")));
  EXPECT_TRUE(std::filesystem::is_fifo(dir.File("pipe.bin")));
  // Just the folder and the pipe remain, so set has made neither a kept copy nor a temporary file.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()),
                          std::filesystem::directory_iterator()),
            2);
}

// The old file is kept beside the new one, with its permissions, each time set replaces it; a
// new file has nothing to keep, and an operation that changes nothing writes nothing.
TEST(SaveCommands, SetKeepsThePreviousFileAside) {
  TempDir dir;
  const std::string path = dir.File("slot.bin");
  ASSERT_EQ(RunCli({"save", "set", path, "--int", "1=1"}).code, 0);
  // Directory order is unspecified, hence the sort. "slot.bin" is a prefix of the kept copy's name
  // and so sorts first, which is why names[1] below is the copy.
  const auto entries = [&] {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir.Path())) {
      names.push_back(e.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  };
  ASSERT_EQ(entries(), std::vector<std::string>{"slot.bin"});
  // These permissions are narrower than a new file gets under a usual umask, so finding them on
  // the kept copy shows that they were carried over.
  std::filesystem::permissions(
      path, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  const Bytes first = ReadRaw(path);

  const Result second = RunCli({"save", "set", path, "--int", "1=2"});
  ASSERT_EQ(second.code, 0) << second.err;
  auto names = entries();
  ASSERT_EQ(names.size(), 2u);
  ASSERT_EQ(names[1].rfind("slot.bin.before-set-", 0), 0u) << names[1];
  const std::string aside = dir.File(names[1]);
  EXPECT_EQ(second.out, "the previous '" + path + "' is kept as " + aside + "\n");
  EXPECT_EQ(ReadRaw(aside), first);
  EXPECT_EQ(std::filesystem::status(aside).permissions(),
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  EXPECT_EQ(sv::DecodeSaveFile(ReadRaw(path)).Ints, std::vector<std::int32_t>{2});

  const Result same = RunCli({"save", "set", path, "--int", "1=2"});
  ASSERT_EQ(same.code, 0) << same.err;
  EXPECT_NE(same.out.find("nothing was changed"), std::string::npos) << same.out;
  EXPECT_EQ(entries().size(), 2u);
}

// Every operation is applied before the file is replaced, once: a kill at any moment leaves the
// old file or the new one. (The store's own worker writes whenever something has changed, so
// operations applied through it could reach the disk in parts.)
TEST(SaveCommands, SetReplacesTheFileOnceWithEveryOperation) {
  TempDir dir;
  const std::string path = dir.File("slot.bin");
  ASSERT_EQ(RunCli({"save", "set", path, "--int", "0=1"}).code, 0);
  std::vector<std::string> args = {"save", "set", path};
  for (int id = 0; id < 50; ++id) {
    // Id 0 is overwritten, ids 1 to 49 are added, and each step also deletes the absent id 100,
    // giving 100 operations in one command.
    args.insert(args.end(), {"--int", std::to_string(id) + "=2", "--delete-int", "100"});
  }
  // The watch starts after the first file is written, so just the second command is counted.
  // Non-blocking mode makes read fail once the queue is drained, which ends the loop below; a
  // blocking read would hang there.
  const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  // IN_MOVED_TO reports a file renamed into the folder, which is how a finished save takes the
  // place of the old one.
  ASSERT_GE(::inotify_add_watch(watch, dir.Path().c_str(), IN_MOVED_TO), 0);
  ASSERT_EQ(RunCli(args).code, 0);
  int replaces = 0;
  alignas(inotify_event) char buffer[4096];
  for (ssize_t got; (got = ::read(watch, buffer, sizeof buffer)) > 0;) {
    for (ssize_t at = 0; at < got;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
      // The name check leaves out other files renamed into the folder. Names may be padded with
      // zero bytes, and building the string from a C string stops at the first of them.
      if (event->len > 0 && std::string(event->name) == "slot.bin") ++replaces;
      // Events vary in size: a fixed header, then len bytes of name. Stepping by the header alone
      // would read the name as the next event.
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
    }
  }
  ::close(watch);
  EXPECT_EQ(replaces, 1);
  EXPECT_EQ(sv::DecodeSaveFile(ReadRaw(path)).Ints, std::vector<std::int32_t>(50, 2));
}

// A later operation that cannot be applied fails the whole command before any is applied.
TEST(SaveCommands, SetChecksEveryOperationBeforeApplyingAny) {
  TempDir dir;
  const std::string path = dir.File("full.bin");
  sv::DataSource full;
  // Fills ids 0 to 65534, so 65535 is the one id not present and adding it is the one int
  // operation that cannot fit.
  for (std::uint32_t id = 0; id < sv::kMaxEntriesPerType; ++id) {
    full.IntIds.push_back(static_cast<std::uint16_t>(id));
    full.Ints.push_back(1);
  }
  full.CountInts = static_cast<std::uint16_t>(sv::kMaxEntriesPerType);
  WriteRaw(path, sv::EncodeSaveFile(full));
  const Bytes before = ReadRaw(path);

  // The first two operations would succeed alone: the string section has room, and id 0 already
  // exists, so it is just overwritten. An unchanged file afterwards shows that the failing third
  // one held them back as well.
  const Result r =
      RunCli({"save", "set", path, "--string", "1=first", "--int", "0=7", "--int", "65535=1"});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("section is full (65535 entries): cannot add id 65535; nothing was changed"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(ReadRaw(path), before);
  // Against the same file, operations that all fit are applied.
  ASSERT_EQ(RunCli({"save", "set", path, "--string", "1=first", "--int", "0=7"}).code, 0);
  const sv::DataSource after = sv::DecodeSaveFile(ReadRaw(path));
  EXPECT_EQ(after.Ints[0], 7);
  EXPECT_EQ(after.Strings, std::vector<std::string>{"first"});
}
