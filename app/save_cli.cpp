/*
 * Builds the `save dump` and `save set` commands on CLI11. Both read the file once through
 * ReadFile and pass the bytes to RefuseIfNotASave before using them. Dump decodes those bytes and
 * prints JSON; Set runs a list of operations on an in-memory store, encodes it and replaces the
 * file in one write. The operations are built from the arguments before the file is opened, so a
 * malformed argument ends the command with the disk untouched. Errors leave through Fail, which
 * turns them into an exit code.
 */
#include "app/save_cli.h"

#include <CLI/CLI.hpp>

#include <sys/stat.h>

#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <iostream>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "engine/platform/atomic_file.h"
#include "savable/file_interface.h"
#include "savable/savable_api.h"
#include "savable/save_errors.h"
#include "savable/save_format.h"
#include "savable/save_layout.h"

namespace app {

namespace {

namespace sv = Template::Scripts::Savable;

// Exit codes: 1 when the file cannot be read, used or written, 2 when the arguments are wrong.
constexpr int kFileError = 1;
constexpr int kUsageError = 2;

// Prints the command's error the way every developer command does, then leaves with the code.
[[noreturn]] void Fail(const std::string& command, const std::string& message, int code) {
  std::cerr << "freezecatch save " << command << ": " << message << "\n";
  // CLI::RuntimeError is itself a std::exception, so Fail must stay outside the try blocks below:
  // called inside one, it would be caught there and reported a second time under another code.
  // Calling it from a catch handler is fine.
  throw CLI::RuntimeError(code);
}

std::string JsonString(const std::string& s) {
  std::string out = "\"";
  // Read as unsigned so that bytes from 0x80 up, as in UTF-8 text, do not turn negative and pass
  // the `c < 0x20` test; they are copied through as they are.
  for (unsigned char c : s) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (c < 0x20) {
          static const char* hex = "0123456789abcdef";
          out += "\\u00";
          out += hex[c >> 4];
          out += hex[c & 15];
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out + "\"";
}

// JSON has no NaN or infinities; those are written as strings so the output stays valid.
template <class F>
std::string JsonNumber(F value) {
  if (std::isnan(value)) return "\"NaN\"";
  if (std::isinf(value)) return value > 0 ? "\"Infinity\"" : "\"-Infinity\"";
  char buffer[64];
  // to_chars without a precision writes the shortest text that reads back as the same value of
  // type F, so a float 0.1 prints as 0.1 and not with a double's digits. It ignores the locale and
  // adds no terminator, hence the string built up to result.ptr.
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

template <class T>
std::string JsonValue(const T& v) {
  if constexpr (std::is_same_v<T, std::string>)
    return JsonString(v);
  else if constexpr (std::is_floating_point_v<T>)
    return JsonNumber(v);
  else
    return std::to_string(v);
}

// Prints one type's entries; ids and values are parallel, so both must hold at least `count`
// items. `first` is shared by the calls for all the types, which puts a comma between entries even
// across an empty section and none before the very first.
template <class T>
void DumpSection(std::ostream& out, bool& first, const char* type, std::uint16_t count,
                 const std::vector<std::uint16_t>& ids, const std::vector<T>& values) {
  for (std::size_t i = 0; i < count; ++i) {
    out << (first ? "\n" : ",\n") << "  {\"type\": \"" << type << "\", \"id\": " << ids[i]
        << ", \"value\": " << JsonValue(values[i]) << "}";
    first = false;
  }
}

// A file's bytes, read once: what the layout check sees is what the command works on.
struct FileBytes {
  // Tells a missing file from an empty one, as both have no bytes.
  bool exists = false;
  std::vector<std::uint8_t> bytes;
};

// Gives the words for an error message, or null for a regular file, the one kind that is accepted.
const char* NotAFile(std::filesystem::file_type type) {
  switch (type) {
    case std::filesystem::file_type::regular:
      return nullptr;
    case std::filesystem::file_type::directory:
      return "a folder";
    case std::filesystem::file_type::fifo:
      return "a named pipe";
    case std::filesystem::file_type::socket:
      return "a socket";
    case std::filesystem::file_type::block:
    case std::filesystem::file_type::character:
      return "a device";
    default:
      return "not a regular file";
  }
}

// A missing file is not an error here but a result with `exists` false: Dump refuses it, while Set
// starts a new save from it. `after` is added to the message about a wrong kind of file, so that
// Set can say nothing was changed.
FileBytes ReadFile(const std::string& command, const std::string& path,
                   const std::string& after = "") {
  std::error_code ec;
  const auto status = std::filesystem::status(path, ec);
  // Tested before ec, because status may set ec for a missing path as well.
  if (status.type() == std::filesystem::file_type::not_found) return {};
  if (ec) Fail(command, "cannot open '" + path + "': " + ec.message(), kFileError);
  // Only a regular file can be a save; a pipe would be waited on, a folder or device misread.
  if (const char* kind = NotAFile(status.type())) {
    Fail(command, "'" + path + "' is not a save file: it is " + kind + after, kFileError);
  }
  try {
    return {true, sv::NativeReadFileInterface().ReadBytes(path)};
  } catch (const std::exception& e) {
    Fail(command, sv::SaveLoadError(path, e.what()).what(), kFileError);
  }
}

// The store reads any bytes as far as they go, so a text file would "load" as thousands of
// made-up entries, and writing them back would destroy it: the tools work on saves only.
void RefuseIfNotASave(const std::string& command, const std::string& path,
                      const std::vector<std::uint8_t>& bytes, const std::string& after = "") {
  if (auto problem = sv::SaveLayoutProblem(bytes)) {
    Fail(command, "'" + path + "' is not a save file: " + *problem + after, kFileError);
  }
}

void Dump(const std::string& path) {
  const FileBytes file = ReadFile("dump", path);
  if (!file.exists) Fail("dump", "no such file '" + path + "'", kFileError);
  // Reading, checking and decoding all finish before the first character goes to stdout, so a file
  // that fails any of them leaves no half-written JSON behind.
  RefuseIfNotASave("dump", path, file.bytes);
  sv::DataSource d;
  try {
    d = sv::DecodeSaveFile(file.bytes);
  } catch (const std::exception& e) {
    Fail("dump", sv::SaveLoadError(path, e.what()).what(), kFileError);
  }
  std::ostream& out = std::cout;
  bool first = true;
  out << "[";
  DumpSection(out, first, "int", d.CountInts, d.IntIds, d.Ints);
  DumpSection(out, first, "uint", d.CountUInts, d.UIntIds, d.UInts);
  DumpSection(out, first, "long", d.CountLong, d.LongIds, d.Longs);
  DumpSection(out, first, "ulong", d.CountULong, d.ULongIds, d.ULongs);
  DumpSection(out, first, "float", d.CountFloat, d.FloatIds, d.Floats);
  DumpSection(out, first, "double", d.CountDouble, d.DoubleIds, d.Doubles);
  DumpSection(out, first, "string", d.CountString, d.StringIds, d.Strings);
  // With no entries the opening bracket is still alone on its line, and this closes it as [].
  out << (first ? "]\n" : "\n]\n");
  out.flush();
}

// The whole text must be the number; anything left over or out of range is refused.
template <class T>
std::optional<T> ParseNumber(std::string_view text) {
  T value{};
  const char* end = text.data() + text.size();
  // from_chars takes no leading space or plus sign, and a minus only for signed and floating
  // types. "12x" stops at the x, short of `end`; 70000 as a 16-bit id sets result.ec. For float
  // and double it also accepts inf and nan, which dump prints as strings.
  const auto result = std::from_chars(text.data(), end, value);
  if (text.empty() || result.ec != std::errc() || result.ptr != end) return std::nullopt;
  return value;
}

std::uint16_t ParseId(const std::string& option, std::string_view text) {
  const auto id = ParseNumber<std::uint16_t>(text);
  if (!id) {
    Fail("set", option + ": id '" + std::string(text) + "' is not a number from 0 to 65535",
         kUsageError);
  }
  return *id;
}

// T must be the type the option names, since the message takes the type's name from the option
// with its dashes cut off: "--uint" gives "uint".
template <class T>
T ParseValue(const std::string& option, std::string_view text) {
  const auto value = ParseNumber<T>(text);
  if (!value) {
    Fail("set", option + ": value '" + std::string(text) + "' is not a valid " + option.substr(2),
         kUsageError);
  }
  return *value;
}

// Splits ID=VALUE at the first '=', so a string value may itself contain '='.
std::pair<std::uint16_t, std::string> SplitAssignment(const std::string& option,
                                                      const std::string& text) {
  const auto eq = text.find('=');
  if (eq == std::string::npos) {
    Fail("set", option + ": expected ID=VALUE, got '" + text + "'", kUsageError);
  }
  // "5=a=b" gives id 5 and value "a=b". "5=" gives an empty value, which is good for a string but
  // refused by ParseValue for a number; "=x" fails on its empty id.
  return {ParseId(option, std::string_view(text).substr(0, eq)), text.substr(eq + 1)};
}

using Operation = std::function<void(sv::SavableAPI&)>;

// Checks and converts the argument now and returns a closure that touches the store later, so bad
// input is refused before Set runs. The closures hold their values by copy, as they outlive this
// call.
Operation MakeOperation(const std::string& option, const std::string& text) {
  // rfind from position 0 can match only at the start, which makes this a prefix test.
  if (option.rfind("--delete-", 0) == 0) {
    const std::uint16_t id = ParseId(option, text);
    static const std::map<std::string, void (sv::SavableAPI::*)(std::uint16_t)> deletes = {
        {"--delete-int", &sv::SavableAPI::DeleteInt},
        {"--delete-uint", &sv::SavableAPI::DeleteUInt},
        {"--delete-long", &sv::SavableAPI::DeleteLong},
        {"--delete-ulong", &sv::SavableAPI::DeleteULong},
        {"--delete-float", &sv::SavableAPI::DeleteFloat},
        {"--delete-double", &sv::SavableAPI::DeleteDouble},
        {"--delete-string", &sv::SavableAPI::DeleteString}};
    // at() throws for a name not in the table, so each --delete- option that AddSaveCommands
    // registers needs its row here.
    const auto method = deletes.at(option);
    return [method, id](sv::SavableAPI& s) { (s.*method)(id); };
  }
  // Named copies rather than structured bindings, which Clang 14 cannot capture.
  const auto assignment = SplitAssignment(option, text);
  const std::uint16_t id = assignment.first;
  const std::string value = assignment.second;
  if (option == "--int") {
    const auto v = ParseValue<std::int32_t>(option, value);
    return [id, v](sv::SavableAPI& s) { s.SaveInt(id, v); };
  }
  if (option == "--uint") {
    const auto v = ParseValue<std::uint32_t>(option, value);
    return [id, v](sv::SavableAPI& s) { s.SaveUInt(id, v); };
  }
  if (option == "--long") {
    const auto v = ParseValue<std::int64_t>(option, value);
    return [id, v](sv::SavableAPI& s) { s.SaveLong(id, v); };
  }
  if (option == "--ulong") {
    const auto v = ParseValue<std::uint64_t>(option, value);
    return [id, v](sv::SavableAPI& s) { s.SaveULong(id, v); };
  }
  if (option == "--float") {
    const auto v = ParseValue<float>(option, value);
    return [id, v](sv::SavableAPI& s) { s.SaveFloat(id, v); };
  }
  if (option == "--double") {
    const auto v = ParseValue<double>(option, value);
    return [id, v](sv::SavableAPI& s) { s.SaveDouble(id, v); };
  }
  // Whatever matched no branch above is saved as a string, so an option for a new type needs its
  // own branch before this line.
  return [id, value](sv::SavableAPI& s) { s.SaveString(id, value); };
}

// Hands the store the bytes already read and checked, and drops what its worker writes: the
// command writes the file itself, once.
class HeldFile final : public sv::IFileInterface {
 public:
  explicit HeldFile(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}
  void WriteBytes(const std::string&, const std::vector<std::uint8_t>&) override {}
  // The path is ignored: whatever the store asks for, it gets the bytes this object was built
  // with.
  std::vector<std::uint8_t> ReadBytes(const std::string&) override { return bytes_; }

 private:
  std::vector<std::uint8_t> bytes_;
};

// A view, not a copy: `bytes` must outlive it. The explicit size keeps zero bytes from cutting the
// data short.
std::string_view Text(const std::vector<std::uint8_t>& bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// Keeps the file as it was beside it, under a name of its own and with its permissions, before
// the command replaces it.
std::filesystem::path KeepAside(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  // The clock's tick count goes into the name, so later runs of the command get backup names of
  // their own.
  const auto stamp = std::chrono::system_clock::now().time_since_epoch().count();
  std::filesystem::path aside = path;
  aside += ".before-set-" + std::to_string(stamp);
  struct stat info {};
  // The mask drops the file type and keeps the permission bits: 0100644 becomes 0644. If stat
  // fails, the copy is readable and writable by its owner only.
  const unsigned mode = ::stat(path.c_str(), &info) == 0 ? (info.st_mode & 07777) : 0600;
  try {
    engine::WriteFileAtomically(aside, Text(bytes), engine::FolderSync::Yes, mode);
  } catch (const std::exception& e) {
    Fail("set", "cannot keep '" + path + "' aside: " + e.what() + "; nothing was changed",
         kFileError);
  }
  return aside;
}

// Every operation is applied in memory, then the file is replaced once: a kill at any moment
// leaves the old file or the new one, never some of the operations.
void Set(const std::string& path, const std::vector<Operation>& operations) {
  if (operations.empty()) Fail("set", "no operation given (see --help)", kUsageError);
  const FileBytes old = ReadFile("set", path, "; nothing was changed");
  if (old.exists) RefuseIfNotASave("set", path, old.bytes, "; nothing was changed");
  std::vector<std::uint8_t> bytes;
  try {
    // For a missing file old.bytes is empty, so the store starts from no bytes at all.
    sv::SavableAPI store(sv::SavableContext{path}, std::make_shared<HeldFile>(old.bytes));
    store.Dispose();
    for (const auto& op : operations) op(store);
    bytes = sv::EncodeSaveFile(store.DataSource());
  } catch (const std::exception& e) {
    Fail("set", std::string(e.what()) + "; nothing was changed", kFileError);
  }
  // Compares encoded bytes, so repeating a command that changes nothing leaves neither a rewritten
  // file nor another backup. Without an old file the result is written in any case.
  if (old.exists && bytes == old.bytes) {
    std::cout << "'" << path << "' holds these values already; nothing was changed\n";
    return;
  }
  std::optional<std::filesystem::path> aside;
  // The copy must come first: KeepAside ends the command when it fails, so the file is not
  // replaced without its earlier content being kept.
  if (old.exists) aside = KeepAside(path, old.bytes);
  try {
    engine::WriteFileAtomically(path, Text(bytes));
  } catch (const std::exception& e) {
    Fail("set", std::string("cannot write save file: ") + e.what(), kFileError);
  }
  if (aside) std::cout << "the previous '" << path << "' is kept as " << aside->string() << "\n";
}

}  // namespace

void AddSaveCommands(CLI::App& root) {
  CLI::App* save = root.add_subcommand("save", "Inspect and edit save files of the typed store");
  // A bare `save` is a usage error; dump or set must follow.
  save->require_subcommand(1);

  // CLI11 keeps a reference to this string and fills it during parsing, after this function has
  // returned. The callback's copy of the shared pointer keeps it alive until then.
  auto dumpFile = std::make_shared<std::string>();
  CLI::App* dump = save->add_subcommand("dump", "Print every entry of a save file as JSON");
  dump->add_option("FILE", *dumpFile, "Save file")->required();
  dump->callback([dumpFile] { Dump(*dumpFile); });

  auto setFile = std::make_shared<std::string>();
  CLI::App* set = save->add_subcommand(
      "set",
      "Apply saves and deletes to a save file, in the order given, and replace it once; the "
      "previous file is kept beside it as FILE.before-set-STAMP");
  set->add_option("FILE", *setFile, "Save file (created when none exists)")->required();
  const char* types[] = {"int", "uint", "long", "ulong", "float", "double", "string"};
  for (const char* type : types) {
    const std::string name = type;
    // No variable is bound; the callback reads the texts back from the option. One value per use
    // with TakeAll keeps every repeat: --int 1=5 --int 2=6 gives "1=5" and "2=6".
    set->add_option("--" + name)
        ->description("Save ID=VALUE as " + name + " (repeatable)")
        ->type_name(name == "string" ? "ID=TEXT" : "ID=V")
        ->expected(1)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  }
  for (const char* type : types) {
    const std::string name = type;
    set->add_option("--delete-" + name)
        ->description("Delete the " + name + " entry ID (repeatable)")
        ->type_name("ID")
        ->expected(1)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  }
  set->callback([set, setFile] {
    // Operations of different options interleave on the command line; the parse order keeps
    // them in the order the developer wrote them.
    std::map<const CLI::Option*, std::size_t> used;
    std::vector<Operation> operations;
    for (const CLI::Option* opt : set->parse_order()) {
      // FILE is in the parse order too, but it is no operation.
      if (opt->get_positional()) continue;
      // An option appears once for each use, while its results hold the values of all its uses;
      // the counter pairs them. For --int 1=5 --string 2=a --int 3=7, k is 0, 0, 1, so the second
      // --int takes "3=7".
      const std::size_t k = used[opt]++;
      const auto& results = opt->results();
      if (k >= results.size()) continue;
      // get_name gives the dashed name, such as "--int", which MakeOperation compares against.
      operations.push_back(MakeOperation(opt->get_name(), results[k]));
    }
    Set(*setFile, operations);
  });
}

}  // namespace app
