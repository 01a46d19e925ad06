/*
 * Reduces the active scene, the engine's clock and its random generator to hashes, and finds the
 * first point where two such snapshots part. TakeStateDigest walks the hierarchy and has
 * DigestObject turn each object into a path plus one 32-bit hash per field group; FirstDifference
 * then steps through two digests in that same order. The hex helpers carry those hashes to text
 * and back. A hash depends on the order its values are fed in, so adding or reordering one makes
 * earlier recordings stop matching.
 */
#include "engine/core/state_digest.h"

#include <charconv>
#include <cstring>
#include <filesystem>
#include <random>
#include <typeinfo>

#include "engine/core/component.h"
#include "engine/core/node.h"
#include "engine/core/scene_object.h"

namespace engine {

// The xor comes before the multiply, as FNV-1a requires, and the product wraps modulo 2^64. A size
// of zero leaves the hash as it was.
void StateHasher::Bytes(const void* data, std::size_t size) {
  const auto* bytes = static_cast<const unsigned char*>(data);
  for (std::size_t i = 0; i < size; ++i) {
    hash_ ^= bytes[i];
    hash_ *= 0x100000001b3ull;
  }
}

const char* StateDigest::FieldName(std::size_t field) {
  // Must follow the order of the Field enum. A field added there without a name here leaves a null
  // pointer in the table, not a compile error.
  static constexpr const char* kNames[FieldCount] = {"position", "rotation",   "scale",
                                                     "active",   "components", "body"};
  return field < FieldCount ? kNames[field] : "?";
}

const char* StateDigest::TimeName(std::size_t index) {
  // Must follow the order in which TakeStateDigest fills the time array.
  static constexpr const char* kNames[kTimeCount] = {
      "frame count", "time",      "unscaled time",    "time scale",
      "fixed time",  "real time", "physics time left"};
  return index < kTimeCount ? kNames[index] : "?";
}

namespace {

template <class V>
std::uint32_t HashOf(const V& value) {
  StateHasher h;
  h.Value(value);
  return h.folded();
}

StateDigest::Object DigestObject(const SceneObject& object,
                                 const std::vector<ComponentDigester>& digesters) {
  StateDigest::Object out;
  out.path = object.Path();
  const Node& node = object.node();
  out.fields[StateDigest::Position] = HashOf(node.localPosition());
  out.fields[StateDigest::Rotation] = HashOf(node.localRotation());
  out.fields[StateDigest::Scale] = HashOf(node.localScale());
  StateHasher active;
  active.Value(object.activeSelf());
  active.Value(object.layer());
  active.Text(object.tag());
  out.fields[StateDigest::Active] = active.folded();
  StateHasher components;
  // One hasher takes the digesters' data for the whole object, in component order. If nothing is
  // fed, it keeps its starting value, which is equal in both runs.
  StateHasher bodies;
  for (const auto& c : object.components()) {
    // Mangled names are the same for every compiler of one ABI: enough to tell types apart.
    const Component& component = *c;
    components.Text(typeid(component).name());
    components.Value(c->enabled());
    for (const auto& digest : digesters) {
      // The first digester that knows the component claims it; later ones are not asked.
      if (digest(*c, bodies)) break;
    }
  }
  out.fields[StateDigest::Components] = components.folded();
  out.fields[StateDigest::Bodies] = bodies.folded();
  return out;
}

}  // namespace

StateDigest TakeStateDigest(Engine& engine, const std::vector<ComponentDigester>& digesters) {
  StateDigest d;
  const TimeState& t = engine.time();
  d.frame = t.frameCount;
  d.time = {static_cast<double>(t.frameCount),
            t.time,
            t.unscaledTime,
            t.timeScale,
            t.fixedTime,
            t.realtime,
            t.fixedAccumulator};
  // The generator's next draws stand for its state: two states that differ give other draws
  // in all but a vanishing share of cases, at a fraction of the cost of its text form.
  std::mt19937_64 random = engine.random();
  StateHasher rh;
  // The draws come from a copy, so taking a digest does not advance the engine's own generator.
  for (int i = 0; i < 4; ++i) rh.Value(random());
  d.random = rh.value();
  const Scene* scene = engine.activeScene();
  // Without an active scene the digest still holds the clock and random state, with build index -1
  // and no objects.
  if (!scene) return d;
  d.scene = scene->path().empty() ? scene->name()
                                  : std::filesystem::path(scene->path()).filename().string();
  d.buildIndex = scene->buildIndex();
  d.objects.reserve(scene->objectCount());
  // Loaded in reverse because the stack pops from the back: the first root is visited first.
  std::vector<const Node*> stack(scene->roots().rbegin(), scene->roots().rend());
  while (!stack.empty()) {
    const Node* n = stack.back();
    stack.pop_back();
    d.objects.push_back(DigestObject(n->sceneObject(), digesters));
    // With children A and B, B is pushed before A, so A and its whole subtree come out before B.
    for (auto it = n->children().rbegin(); it != n->children().rend(); ++it) stack.push_back(*it);
  }
  return d;
}

std::optional<std::string> FirstDifference(const StateDigest& expected, const StateDigest& actual) {
  // Checked first, since another level would otherwise show up as a misleading object difference.
  if (expected.buildIndex != actual.buildIndex) {
    return "build index differs (recorded " + std::to_string(expected.buildIndex) + ", now " +
           std::to_string(actual.buildIndex) + ")";
  }
  const std::size_t n = std::min(expected.objects.size(), actual.objects.size());
  for (std::size_t i = 0; i < n; ++i) {
    const auto& e = expected.objects[i];
    const auto& a = actual.objects[i];
    if (e.path != a.path) {
      return "object " + std::to_string(i + 1) + " differs (recorded " + e.path + ", now " +
             a.path + ")";
    }
    for (std::size_t f = 0; f < StateDigest::FieldCount; ++f) {
      if (e.fields[f] != a.fields[f]) {
        return "node " + e.path + " " + StateDigest::FieldName(f) + " differs";
      }
    }
  }
  // Everything before n matched, so the longer list's entry at n is the first extra one: with 3
  // recorded and 2 now, objects[2] is missing.
  if (expected.objects.size() > n) return "node " + expected.objects[n].path + " is missing";
  if (actual.objects.size() > n) return "node " + actual.objects[n].path + " is new";
  // The first entry is the frame count, so digests from different frames do differ here. A bit
  // comparison also tells 0.0 from -0.0 and lets a NaN equal itself.
  for (std::size_t i = 0; i < StateDigest::kTimeCount; ++i) {
    // Compared as bits: the same run gives the same doubles, not merely close ones.
    if (std::memcmp(&expected.time[i], &actual.time[i], sizeof(double)) != 0) {
      return std::string(StateDigest::TimeName(i)) + " differs";
    }
  }
  if (expected.random != actual.random) return "random state differs";
  return std::nullopt;
}

std::string FieldsToHex(const std::array<std::uint32_t, StateDigest::FieldCount>& fields) {
  std::string out(fields.size() * 8, '0');
  for (std::size_t i = 0; i < fields.size(); ++i) {
    char buffer[8];
    const auto [end, ec] = std::to_chars(buffer, buffer + 8, fields[i], 16);
    const auto length = static_cast<std::size_t>(end - buffer);
    // Right-aligned over the zeros: 0x2a gives "2a", length 2, written at offset 6 of its slot as
    // "0000002a". Eight characters hold any 32-bit value.
    std::memcpy(out.data() + i * 8 + (8 - length), buffer, length);
  }
  return out;
}

bool FieldsFromHex(const std::string& text,
                   std::array<std::uint32_t, StateDigest::FieldCount>& out) {
  if (text.size() != out.size() * 8) return false;
  for (std::size_t i = 0; i < out.size(); ++i) {
    const char* begin = text.data() + i * 8;
    const auto [end, ec] = std::from_chars(begin, begin + 8, out[i], 16);
    // from_chars stops at the first character that is not a hex digit, so the end check refuses a
    // group that is only partly valid. Groups parsed before a failure have already been written to
    // out.
    if (ec != std::errc() || end != begin + 8) return false;
  }
  return true;
}

}  // namespace engine
