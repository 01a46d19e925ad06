/*
 * Runs the save subcommands in-process through the command tree and checks their exit code, their
 * output and the file they leave. A helper builds the argument array, captures both standard
 * streams while the command runs and returns everything in one result. Input files come either
 * from an earlier set command or from bytes written directly, which allows malformed and cut-off
 * files. The tests cover the exact bytes and dump text, the order of operations, and the rule that
 * a failing command leaves the file as it was.
 */
#include <gtest/gtest.h>

#include <CLI/CLI.hpp>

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

// A code of 0 means the command finished without a parse error being thrown.
struct Result {
  int code = 0;
  std::string out;
  std::string err;
};

// Runs `freezecatch ARGS...` through the same command tree the app builds.
Result RunCli(std::vector<std::string> args) {
  CLI::App root("freezecatch");
  app::AddSaveCommands(root);
  // The parser takes the first argument as the program name and skips it, so one has to be put in
  // front.
  args.insert(args.begin(), "freezecatch");
  std::vector<const char*> argv;
  // The pointers refer to the strings inside args, which must not be changed or resized until
  // parsing is done.
  for (const auto& a : args) argv.push_back(a.c_str());

  std::ostringstream out, err;
  // The commands print to the global streams, so those are pointed at local buffers. The old
  // buffers have to be put back before this function returns, or the global streams would keep
  // pointers to destroyed ones.
  auto* oldOut = std::cout.rdbuf(out.rdbuf());
  auto* oldErr = std::cerr.rdbuf(err.rdbuf());
  Result r;
  try {
    root.parse(static_cast<int>(argv.size()), argv.data());
  } catch (const CLI::ParseError& e) {
    // Command failures arrive here as parse errors as well. The call prints the message to the
    // captured streams and returns the exit code.
    r.code = root.exit(e, out, err);
  }
  std::cout.rdbuf(oldOut);
  std::cerr.rdbuf(oldErr);
  r.out = out.str();
  r.err = err.str();
  return r;
}

Bytes ReadRaw(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Replaces existing content. The stream is a temporary, so the file is flushed and closed by the
// end of the statement and can be read straight away.
void WriteRaw(const std::string& path, const Bytes& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

TEST(SaveCommands, SetWritesTheWorkedExampleAndDumpPrintsIt) {
  TempDir dir;
  const std::string path = dir.File("slot.bin");
  // The file does not exist yet; set starts from an empty state and creates it.
  const Result set = RunCli({"save", "set", path, "--int", "5=-1", "--string", "2=ab"});
  ASSERT_EQ(set.code, 0) << set.err;
  // One int (count, value -1, id 5), five empty sections of two bytes each, then one string
  // (count, length 2, "ab", id 2): 25 bytes before the padding to 256.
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
  // Gives the file a ulong that the next command must leave alone and a double that it must
  // delete.
  ASSERT_EQ(
      RunCli({"save", "set", path, "--ulong", "1=18446744073709551615", "--double", "2=0.5"}).code,
      0);
  // Order matters for id 3: it is added, deleted, then added again behind id 4. Running all saves
  // before the deletes would lose it. The string argument is split at its first equals sign only,
  // so its value keeps the second one.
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
  // Id 4 comes first because deleting id 3 gave up its place.
  EXPECT_EQ(d.IntIds, (std::vector<std::uint16_t>{4, 3}));
  EXPECT_EQ(d.Ints, (std::vector<std::int32_t>{1, 9}));
  EXPECT_EQ(d.ULongs, (std::vector<std::uint64_t>{18446744073709551615ull}));
  EXPECT_EQ(d.CountDouble, 0);
  EXPECT_EQ(d.Floats, (std::vector<float>{0.1f}));
  EXPECT_EQ(d.Strings, (std::vector<std::string>{"a=b \"q\"\n"}));

  const Result dump = RunCli({"save", "dump", path});
  ASSERT_EQ(dump.code, 0) << dump.err;
  // Sections follow the file's order, not that of the command line, and entries keep their order
  // within a section. The float prints as 0.1, without the extra digits of its widened value, and
  // quotes and the newline are escaped.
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
  // After six empty number sections and a string count of 1, the string length starts at byte 14.
  // Its first five bytes all have the continuation bit set, so the length runs into a sixth byte,
  // one more than allowed.
  Bytes malformed(12, 0);
  for (int b : {0x01, 0x00, 0x85, 0x80, 0x80, 0x80, 0x80, 0x01}) {
    malformed.push_back(static_cast<std::uint8_t>(b));
  }
  WriteRaw(dir.File("bad.bin"), malformed);
  // The link points to itself, so following it never reaches a file.
  std::filesystem::create_symlink("loop.bin", dir.File("loop.bin"));

  struct Case {
    std::vector<std::string> args;
    const char* message;
  };
  // Several values sit just outside a limit: 65536 is one past the largest id, and 2147483648 one
  // past the largest int. Others are well-formed numbers of the wrong kind, such as -1 for uint
  // and 1.5 for long.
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
      {{"save", "dump", dir.Path().string()}, "cannot load save file"},
      {{"save", "dump", dir.File("loop.bin")}, "Too many levels of symbolic links"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.back());
    const Result r = RunCli(c.args);
    EXPECT_NE(r.code, 0);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    // Searching backwards from position 0 can match only at the start, so this checks that the
    // message begins with the command's name.
    EXPECT_EQ(r.err.rfind("freezecatch save ", 0), 0u) << r.err;
  }
  // No failed command touched the good file, and the malformed one was not repaired or replaced.
  EXPECT_EQ(ReadRaw(path), before);
  EXPECT_EQ(ReadRaw(dir.File("bad.bin")), malformed);
}

// The store reads what a short file lacks as zeros, and the dump shows them so; it also says on
// stderr where the file ran out, so nobody takes those zeros for stored values.
TEST(SaveCommands, DumpWarnsWhenTheFileEndsInsideASection) {
  TempDir dir;
  // The expected offset is the length of the file. In the int case, two bytes of count and two of
  // the first four-byte value give 4; in the cut count, one whole int count and half a uint count
  // give 3.
  const struct {
    const char* name;
    Bytes bytes;
    const char* warning;  // empty: none
  } cases[] = {
      {"whole.bin", Bytes(256, 0), ""},
      {"empty.bin", Bytes{}, ""},
      // Two ints declared, the file ends inside the first value.
      {"in_ints.bin", Bytes{0x02, 0x00, 0x07, 0x00}, "ends (at byte 4) inside its int section"},
      // Every number section empty, then a string count with nothing after it.
      {"in_strings.bin", Bytes{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x01, 0x00},
       "ends (at byte 14) inside its string section"},
      // A count cut in half.
      {"in_count.bin", Bytes{0, 0, 0}, "ends (at byte 3) inside its uint section"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteRaw(dir.File(c.name), c.bytes);
    const Result r = RunCli({"save", "dump", dir.File(c.name)});
    // A cut-off file is still dumped successfully; only the warning tells it apart from a whole
    // one.
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out.front(), '[');
    if (*c.warning) {
      EXPECT_NE(r.err.find(std::string("freezecatch save dump: warning: '") + dir.File(c.name) +
                           "' " + c.warning),
                std::string::npos)
          << r.err;
      EXPECT_NE(r.err.find("shown as 0"), std::string::npos) << r.err;
    } else {
      // An empty file counts as an empty save, not as one that ends inside a section.
      EXPECT_EQ(r.err, "");
    }
  }
}

// A later operation that cannot be applied fails the whole command before any is applied.
TEST(SaveCommands, SetChecksEveryOperationBeforeApplyingAny) {
  TempDir dir;
  const std::string path = dir.File("full.bin");
  // The full section is built and encoded directly, with ids 0 to 65534 in use, so 65535 is the
  // one id left that would need a new entry.
  sv::DataSource full;
  for (std::uint32_t id = 0; id < sv::kMaxEntriesPerType; ++id) {
    full.IntIds.push_back(static_cast<std::uint16_t>(id));
    full.Ints.push_back(1);
  }
  full.CountInts = static_cast<std::uint16_t>(sv::kMaxEntriesPerType);
  WriteRaw(path, sv::EncodeSaveFile(full));
  const Bytes before = ReadRaw(path);

  // The first two operations would succeed: the string section has room and int 0 already exists.
  // Only the third needs a 65536th int entry.
  const Result r =
      RunCli({"save", "set", path, "--string", "1=first", "--int", "0=7", "--int", "65535=1"});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("section is full (65535 entries): cannot add id 65535; nothing was changed"),
            std::string::npos)
      << r.err;
  // The string is missing from the file too, so the operations before the failing one were not
  // kept.
  EXPECT_EQ(ReadRaw(path), before);
  // Against the same file, operations that all fit are applied.
  ASSERT_EQ(RunCli({"save", "set", path, "--string", "1=first", "--int", "0=7"}).code, 0);
  const sv::DataSource after = sv::DecodeSaveFile(ReadRaw(path));
  // Updating an existing id needs no new entry, so it works even in a full section.
  EXPECT_EQ(after.Ints[0], 7);
  EXPECT_EQ(after.Strings, std::vector<std::string>{"first"});
}
