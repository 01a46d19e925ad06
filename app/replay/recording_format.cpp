/*
 * Reads a recording line by line into a Recording, refusing with a RecordingError what a replay
 * could not play, and makes the pieces a recording is written from: digest lines, build names and
 * file hashes. ReadRecording takes each line from NextLine, parses it as JSON and hands it to
 * ReadHeader, ReadFrame or ReadDigest, with a LineReader that puts file and line into the errors.
 * The header comes first and the end line last; frame and digest lines may mix between them, each
 * kind in rising order of frames. DigestLine writes what ReadDigest reads, so the two must change
 * together.
 */
#include "app/replay/recording_format.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <fstream>
#include <limits>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <system_error>
#include <type_traits>

#include "app/game_setup.h"
#include "app/watch.h"
#include "engine/io/file_stamp.h"
#include "engine/io/json_text.h"
#include "engine/io/scene_loader.h"
#include "engine/physics/rigid_body.h"
#include "engine/platform/preferences.h"

namespace app {

namespace {

using nlohmann::json;

// A recording's lines are short; a digest of a big scene is the longest by far.
constexpr std::size_t kMaxLineBytes = 16u << 20;

// Fills the digits from the right, four bits at a time, and keeps leading zeros: 255 gives
// 00000000000000ff. ReadDigest accepts the random state only at this full width.
std::string Hex(std::uint64_t value) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out(16, '0');
  for (int i = 15; i >= 0; --i, value >>= 4) out[static_cast<std::size_t>(i)] = kDigits[value & 15];
  return out;
}

// The word for a null text can never equal a real hash, which is 16 hexadecimal digits. An empty
// file is not null and still gets a hash.
std::string FileHash(const std::shared_ptr<const std::string>& text) {
  if (!text) return "missing";
  engine::StateHasher h;
  h.Bytes(text->data(), text->size());
  return Hex(h.value());
}

// A string as a JSON string literal; names come from scene files, so they are UTF-8 already.
void AppendQuoted(std::string& out, const std::string& text) {
  static constexpr char kDigits[] = "0123456789abcdef";
  out += '"';
  for (const char c : text) {
    // Without the cast, the bytes of a UTF-8 letter could be negative where char is signed and
    // would pass for control characters below 0x20.
    const auto u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (u < 0x20) {
      out += "\\u00";
      out += kDigits[u >> 4];
      out += kDigits[u & 15];
    } else {
      out += c;
    }
  }
  out += '"';
}

// Reads the fields of one line, naming the line in every complaint.
class LineReader {
 public:
  LineReader(const std::string& file, std::size_t line) : file_(file), line_(line) {}
  [[noreturn]] void Fail(const std::string& what) const {
    throw RecordingError(file_, line_, what);
  }

  // The reference points into `object` and lasts no longer than it does.
  const json& At(const json& object, const char* key, const char* where) const {
    const auto it = object.find(key);
    if (it == object.end()) Fail(std::string(where) + " has no \"" + key + "\"");
    return *it;
  }
  // A missing key gives `fallback` unless it is `required`, but a key that is there must have the
  // right type and fit T: a bad value never turns into the fallback. Whole numbers are checked at
  // 64 bits before they are narrowed, so 300 for a std::uint8_t fails against 255 instead of
  // wrapping to 44.
  template <class T>
  T Number(const json& object, const char* key, const char* where, T fallback,
           bool required = false) const {
    const auto it = object.find(key);
    if (it == object.end()) {
      if (required) Fail(std::string(where) + " has no \"" + key + "\"");
      return fallback;
    }
    if constexpr (std::is_floating_point_v<T>) {
      if (!it->is_number()) Fail(std::string(where) + ": \"" + key + "\" is not a number");
      return it->get<T>();
    } else {
      // The JSON library parses a number without a minus sign as unsigned. The last test is for
      // the big ones: 2^63 looks negative through std::int64_t, yet it is a valid seed and must
      // not be refused.
      if (!it->is_number_integer() ||
          (it->is_number_integer() && it->get<std::int64_t>() < 0 && !it->is_number_unsigned())) {
        Fail(std::string(where) + ": \"" + key + "\" is not a whole number of at least 0");
      }
      const auto value = it->get<std::uint64_t>();
      if (value > static_cast<std::uint64_t>(std::numeric_limits<T>::max())) {
        Fail(std::string(where) + ": \"" + key + "\" is too large");
      }
      return static_cast<T>(value);
    }
  }
  std::string Text(const json& object, const char* key, const char* where) const {
    const json& value = At(object, key, where);
    if (!value.is_string()) Fail(std::string(where) + ": \"" + key + "\" is not a string");
    return value.get<std::string>();
  }
  std::map<std::string, int> Prefs(const json& object, const char* where) const {
    const json& value = At(object, "prefs", where);
    try {
      // Goes back to text so that the engine's own parser decides what a preferences object is;
      // its complaint is passed on with this line's number.
      return engine::ParsePreferences(value.dump(), "prefs");
    } catch (const std::exception& e) {
      Fail(std::string(where) + ": \"prefs\" is not a preferences object (" + e.what() + ")");
    }
  }

 private:
  // A reference, not a copy: the name must outlive the reader. ReadRecording makes a new reader
  // for each line and drops it before the next.
  const std::string& file_;
  std::size_t line_;
};

void ReadHeader(const json& header, const LineReader& r, Recording& rec) {
  // The object test has to come first, because json::value throws an exception of its own on
  // anything else, which would not name the line. Marker and version are checked before the other
  // fields, so that a foreign file is reported as foreign and not as lacking some key.
  if (!header.is_object() || header.value("recording", json()) != "freezecatch") {
    r.Fail("not a Freeze Catch recording (its first line names no \"recording\": \"freezecatch\")");
  }
  const int version = r.Number<int>(header, "version", "the header", 0, true);
  if (version != Recording::kVersion) {
    r.Fail("recording version " + std::to_string(version) + " is not one this build plays (it " +
           "plays version " + std::to_string(Recording::kVersion) + ")");
  }
  const json& build = r.At(header, "build", "the header");
  if (!build.is_array() || build.empty()) r.Fail("the header: \"build\" is not a list of scenes");
  for (const auto& scene : build) {
    if (!scene.is_string()) r.Fail("the header: \"build\" holds something that is not a file name");
    // A recording comes from someone else: it may name scenes of the assets folder only.
    const std::filesystem::path name(scene.get<std::string>());
    const auto normal = name.lexically_normal();
    // The test for \"..\" looks at the normalized path, where climbing out shows at the front:
    // levels/../../x becomes ../x and is refused, while levels/../x becomes x and passes. A root
    // name is tested apart, since on Windows C:x has one without being absolute.
    if (name.empty() || name.is_absolute() || name.has_root_name() || normal.empty() ||
        *normal.begin() == "..") {
      r.Fail("the header names a scene outside the assets folder: " + name.string());
    }
    rec.build.push_back(name.generic_string());
  }
  const json& files = r.At(header, "files", "the header");
  if (!files.is_object()) r.Fail("the header: \"files\" is not an object of file hashes");
  for (const auto& [name, hash] : files.items()) {
    if (!hash.is_string()) r.Fail("the header: the hash of \"" + name + "\" is not a string");
    rec.files.push_back({name, hash.get<std::string>()});
  }
  rec.seed = r.Number<std::uint64_t>(header, "seed", "the header", 0, true);
  rec.step = r.Number<double>(header, "step", "the header", 1.0 / 60.0, true);
  // In seconds, as the replay sets it as fixedFrameSeconds: 1/60 passes, 0 and 1.5 do not.
  if (!(rec.step > 0.0 && rec.step <= 1.0)) r.Fail("the header: \"step\" is not a frame length");
  rec.prefs = r.Prefs(header, "the header");
}

// `previous` is the frame line before this one, null for the first. A first line must give the
// window size; later ones may leave out \"w\" or \"h\" and keep the previous value. Buttons and
// key masks do not carry over: left out, they are 0.
engine::RecordedInput ReadFrame(const json& line, const LineReader& r,
                                const engine::RecordedInput* previous) {
  engine::RecordedInput in;
  in.frame = r.Number<std::uint64_t>(line, "f", "a frame line", 0, true);
  if (in.frame == 0) r.Fail("a frame line: frames count from 1");
  if (previous && in.frame <= previous->frame) {
    r.Fail("frame " + std::to_string(in.frame) + " comes after frame " +
           std::to_string(previous->frame));
  }
  in.pointer.x = r.Number<float>(line, "x", "a frame line", 0.0f, true);
  in.pointer.y = r.Number<float>(line, "y", "a frame line", 0.0f, true);
  in.buttons = r.Number<std::uint8_t>(line, "b", "a frame line", 0);
  // Only the lowest three bits may be set, so 7 is the highest value.
  if (in.buttons > 7) r.Fail("a frame line: \"b\" holds unknown buttons");
  // One bit for each key code: a Count of 5 would give 31, and a mask with bit 5 set would fail.
  // The shift is defined only while Count is below 32.
  constexpr std::uint32_t kKeys = (1u << static_cast<unsigned>(engine::KeyCode::Count)) - 1;
  in.keysHeld = r.Number<std::uint32_t>(line, "k", "a frame line", 0);
  in.keysDown = r.Number<std::uint32_t>(line, "kd", "a frame line", 0);
  in.keysUp = r.Number<std::uint32_t>(line, "ku", "a frame line", 0);
  if (((in.keysHeld | in.keysDown | in.keysUp) & ~kKeys) != 0) {
    r.Fail("a frame line: a key mask holds unknown keys");
  }
  in.width = r.Number<int>(line, "w", "a frame line", previous ? previous->width : 0, !previous);
  in.height = r.Number<int>(line, "h", "a frame line", previous ? previous->height : 0, !previous);
  if (in.width <= 0 || in.height <= 0) r.Fail("a frame line: the window size is not positive");
  return in;
}

engine::StateDigest ReadDigest(const json& d, const LineReader& r) {
  constexpr const char* kWhere = "a digest line";
  if (!d.is_object()) r.Fail("a digest line is not an object");
  engine::StateDigest out;
  out.frame = r.Number<std::uint64_t>(d, "f", kWhere, 0, true);
  out.scene = r.Text(d, "scene", kWhere);
  const json& index = r.At(d, "index", kWhere);
  // Not read through Number, which would refuse a negative index.
  if (!index.is_number_integer()) r.Fail("a digest line: \"index\" is not a whole number");
  out.buildIndex = index.get<int>();
  const json& time = r.At(d, "time", kWhere);
  if (!time.is_array() || time.size() != out.time.size()) {
    r.Fail("a digest line: \"time\" is not a list of " + std::to_string(out.time.size()) +
           " numbers");
  }
  for (std::size_t i = 0; i < out.time.size(); ++i) {
    if (!time[i].is_number()) r.Fail("a digest line: \"time\" holds something not a number");
    out.time[i] = time[i].get<double>();
  }
  const std::string random = r.Text(d, "random", kWhere);
  const auto [end, ec] =
      std::from_chars(random.data(), random.data() + random.size(), out.random, 16);
  // from_chars stops without an error at the first character that is no hexadecimal digit, and it
  // takes short text too: 12g4 would read as 0x12. The end position and the length catch both.
  if (ec != std::errc() || end != random.data() + random.size() || random.size() != 16) {
    r.Fail("a digest line: \"random\" is not 16 hexadecimal digits");
  }
  const json& objects = r.At(d, "objects", kWhere);
  if (!objects.is_array()) r.Fail("a digest line: \"objects\" is not a list");
  for (const auto& o : objects) {
    engine::StateDigest::Object object;
    // The order matters: size and types are known before the strings are taken, and FieldsFromHex
    // fills object.fields in the same step that checks them.
    if (!o.is_array() || o.size() != 2 || !o[0].is_string() || !o[1].is_string() ||
        !engine::FieldsFromHex(o[1].get<std::string>(), object.fields)) {
      r.Fail("a digest line: an object entry is not [path, fields]");
    }
    object.path = o[0].get<std::string>();
    out.objects.push_back(std::move(object));
  }
  return out;
}

}  // namespace

namespace replay {

std::string BuildName(const std::filesystem::path& file, const std::filesystem::path& assets) {
  // Works on the text of the paths alone and does not look at the disk. With assets at /g/assets,
  // /g/assets/levels/a gives levels/a, while /g/b gives ../b and so keeps its full path. An empty
  // result means that no relative path exists, such as between an absolute and a relative one.
  const auto relative = file.lexically_normal().lexically_relative(assets.lexically_normal());
  if (!relative.empty() && *relative.begin() != "..") return relative.generic_string();
  return file.string();
}

std::vector<Recording::BuildFile> BuildFiles(const std::vector<std::string>& build,
                                             const engine::SceneLoader* runLoader) {
  const std::filesystem::path assets = AssetsFolder();
  std::optional<engine::SceneLoader> ownLoader;
  // A loader of its own is built only when the caller gives none.
  const engine::SceneLoader& loader = runLoader ? *runLoader : ownLoader.emplace(assets);
  // The levels share most of their files: each is read, parsed and hashed once for the build.
  const engine::LookupScope lookups;
  SceneFileReads reads;
  std::vector<Recording::BuildFile> files;
  std::set<std::filesystem::path> seen;
  for (const auto& scene : build) {
    for (const auto& file : SceneFiles(loader, scene, &reads)) {
      // Scenes share files, so the list keeps each one where it is first met.
      if (!seen.insert(file).second) continue;
      files.push_back({BuildName(file, assets), FileHash(reads.files[file].text)});
    }
  }
  return files;
}

}  // namespace replay

// A column of 0 stands for none and is left out: FILE:3: against FILE:3:17:.
RecordingError::RecordingError(const std::string& file, std::size_t line, const std::string& what,
                               std::size_t column)
    : std::runtime_error(file + ":" + std::to_string(line) +
                         (column ? ":" + std::to_string(column) : std::string()) + ": " + what) {}

namespace {

enum class LineRead { Whole, Torn, End, TooLong };

// The next line, read no further than a recording's longest: a file of one endless line costs
// no more memory than that. A last line without its newline is Torn.
LineRead NextLine(std::istream& in, std::string& text) {
  text.clear();
  // Reading from the buffer itself leaves the stream's eof and fail flags unset, so callers must
  // go by the returned LineRead.
  std::streambuf* buffer = in.rdbuf();
  for (;;) {
    // Kept as an int so that a byte of 0xff stays distinct from the end of the file.
    const int c = buffer->sbumpc();
    if (c == std::char_traits<char>::eof()) return text.empty() ? LineRead::End : LineRead::Torn;
    if (c == '\n') return LineRead::Whole;
    // Tested after the newline, so a line of exactly kMaxLineBytes still passes.
    if (text.size() == kMaxLineBytes) return LineRead::TooLong;
    text.push_back(static_cast<char>(c));
  }
}

// A line's frame may not come further after the frames before it than a replay should play.
void CheckGap(const LineReader& r, const char* what, std::uint64_t frame, std::uint64_t last) {
  // A frame at or before `last` passes, and testing that first keeps the unsigned subtraction from
  // wrapping. The limit is 216000 frames: after frame 100, frame 216100 is accepted and 216101 is
  // not.
  if (frame > last && frame - last > Recording::kMaxFramesBetweenLines) {
    r.Fail(std::string(what) + " of frame " + std::to_string(frame) + " comes " +
           std::to_string(frame - last) + " frames after the line before (frame " +
           std::to_string(last) + "); a recording holds at most " +
           std::to_string(Recording::kMaxFramesBetweenLines) +
           " frames (an hour at 60 fps) between two lines");
  }
}

}  // namespace

Recording ReadRecording(const std::filesystem::path& path) {
  const std::string file = path.string();
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) {
    throw RecordingError(file, 0,
                         std::filesystem::exists(path, ec) ? "not a regular file" : "no such file");
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) throw RecordingError(file, 0, std::string("cannot open: ") + std::strerror(errno));
  return ReadRecording(in, file);
}

Recording ReadRecording(std::istream& in, const std::string& file) {
  Recording rec;
  bool ended = false;
  bool torn = false;
  std::size_t number = 0;
  std::uint64_t lastFrame = 0;  // of the lines so far
  std::string text;
  for (LineRead got; (got = NextLine(in, text)) != LineRead::End;) {
    ++number;
    const LineReader r(file, number);
    if (got == LineRead::TooLong) {
      r.Fail("a line longer than any recording writes (more than " +
             std::to_string(kMaxLineBytes >> 20) + " MB)");
    }
    // Tested before parsing, so that a torn piece after the end line is an error and not taken for
    // a cut.
    if (ended) r.Fail("a line after the end line");
    json line;
    try {
      line = engine::ParseJsonText(text, file);
    } catch (const engine::JsonTextError& e) {
      // The cut of a run that stopped in the middle of writing a line.
      if (got == LineRead::Torn && number > 1) {
        // Only a last line that does not parse is dropped; one that lacks just its newline is used
        // like any other. A torn first line is an error, as nothing can be played without the
        // header.
        torn = true;
        break;
      }
      throw RecordingError(file, number, "malformed JSON: " + e.detail, e.column);
    }
    if (number == 1) {
      ReadHeader(line, r, rec);
      continue;
    }
    if (!line.is_object()) r.Fail("a line that is not a JSON object");
    // The key at the top level tells the kind of line. Digest and end lines keep their own \"f\"
    // one level down, so they do not match here.
    if (line.contains("f")) {
      // The pointer into rec.frames is used only inside ReadFrame, which has returned before
      // push_back can move the elements.
      rec.frames.push_back(ReadFrame(line, r, rec.frames.empty() ? nullptr : &rec.frames.back()));
      CheckGap(r, "a frame line", rec.frames.back().frame, lastFrame);
      lastFrame = std::max(lastFrame, rec.frames.back().frame);
    } else if (line.contains("digest")) {
      auto digest = ReadDigest(line["digest"], r);
      if (!rec.digests.empty() && digest.frame <= rec.digests.back().state.frame) {
        r.Fail("a digest of frame " + std::to_string(digest.frame) + " after one of frame " +
               std::to_string(rec.digests.back().state.frame));
      }
      CheckGap(r, "a digest", digest.frame, lastFrame);
      // Takes the larger one, since a digest may belong to an earlier frame than the last frame
      // line.
      lastFrame = std::max(lastFrame, digest.frame);
      rec.digests.push_back({std::move(digest), number});
    } else if (line.contains("end")) {
      const json& end = line["end"];
      if (!end.is_object()) r.Fail("the end line is not an object");
      rec.end.frame = r.Number<std::uint64_t>(end, "f", "the end line", 0, true);
      // Input lines are written only for changes, so the run usually ends after the last of them;
      // the same frame is allowed.
      if (!rec.frames.empty() && rec.end.frame < rec.frames.back().frame) {
        r.Fail("the end line's frame comes before the last frame line");
      }
      CheckGap(r, "the end line", rec.end.frame, lastFrame);
      rec.end.prefs = r.Prefs(end, "the end line");
      const json& events = r.At(end, "events", "the end line");
      if (!events.is_array()) r.Fail("the end line: \"events\" is not a list");
      for (const auto& e : events) {
        if (!e.is_string()) r.Fail("the end line: \"events\" holds something not a string");
        rec.end.events.push_back(e.get<std::string>());
      }
      ended = true;
    } else {
      r.Fail("a line that is neither a frame, a digest nor the end");
    }
  }
  if (number == 0) throw RecordingError(file, 1, "empty file, not a recording");
  if (!ended) {
    // Cut short: what it holds plays to its last frame, so a crash can be seen again.
    rec.cutAfterLine = torn ? number - 1 : number;
    rec.end.frame = lastFrame;
  }
  return rec;
}

std::string DigestLine(const engine::StateDigest& d) {
  // Written by hand: a level of many objects would otherwise build a JSON tree only to print it.
  std::string line = json{
      {"f", d.frame},
      {"scene", d.scene},
      {"index", d.buildIndex},
      {"time", d.time},
      {"random",
       Hex(d.random)}}.dump();
  line.pop_back();  // the closing brace: the objects come before it
  // Wraps the fields, so that the line becomes {\"digest\":{...,\"objects\":[[path,fields],...]}}.
  // The brace dropped above is put back at the end, where ]}} closes the list, the digest and the
  // line.
  line.insert(0, "{\"digest\":");
  // Eight hexadecimal digits a field and 40 bytes for path and punctuation; a longer path only
  // costs another allocation.
  line.reserve(line.size() + d.objects.size() * (engine::StateDigest::FieldCount * 8 + 40));
  line += ",\"objects\":[";
  for (std::size_t i = 0; i < d.objects.size(); ++i) {
    if (i) line += ',';
    line += '[';
    AppendQuoted(line, d.objects[i].path);
    line += ",\"";
    line += engine::FieldsToHex(d.objects[i].fields);
    line += "\"]";
  }
  line += "]}}";
  return line;
}

// The digester returns false for a component that is not a RigidBody. Recording and replay must
// hash the same values in the same order, or runs that agree would seem to differ.
std::vector<engine::ComponentDigester> GameDigesters() {
  return {[](const engine::Component& c, engine::StateHasher& h) {
    const auto* body = dynamic_cast<const engine::RigidBody*>(&c);
    if (!body) return false;
    h.Value(body->position());
    h.Value(body->rotation());
    h.Value(body->velocity());
    h.Value(body->angularVelocity());
    return true;
  }};
}

}  // namespace app
