// Animator and timeline asset files (JSON).
#include <atomic>
#include <fstream>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <stdexcept>

#include "engine/anim/animator.h"
#include "engine/anim/timeline.h"
#include "engine/io/file_stamp.h"
#include "engine/io/json_text.h"

namespace engine {
namespace {

using json = nlohmann::json;

// Every message starts with the file, so callers pass only the place inside it and the problem.
[[noreturn]] void Fail(const std::string& file, const std::string& what) {
  throw std::runtime_error(file + ": " + what);
}

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) Fail(path, "cannot open the file");
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// An asset is built again only when the text differs from the last one read from its file:
// every level instance of a prefab shares one animator controller. The file is read again on
// every load unless its stamp vouches that it is unchanged since the last read.
template <class T, class BuildFn>
std::shared_ptr<const T> Cached(const std::string& path, BuildFn build) {
  struct Entry {
    std::string text;
    std::shared_ptr<const T> asset;
    std::optional<FileStamp> stamp;  // taken just before `text` was read
  };
  // Local statics of a template: each kind of asset gets its own lock and its own table.
  static std::mutex mutex;
  static std::map<std::string, Entry> entries;
  // Taken before the text is read. If the file changes in between, the stored stamp is too old and
  // the next load reads again; a stamp taken afterwards could vouch for text that was never read.
  const std::optional<FileStamp> stamp = StampFile(path);
  if (stamp) {
    const std::lock_guard<std::mutex> lock(mutex);
    if (auto known = entries.find(path); known != entries.end() && known->second.asset &&
                                         known->second.stamp &&
                                         stamp->Vouches(*known->second.stamp)) {
      return known->second.asset;
    }
  }
  std::string text = ReadText(path);
  // Held through the build, so two threads loading the same path build it once. The mutex is not
  // recursive: a build must not load another asset of the same kind.
  const std::lock_guard<std::mutex> lock(mutex);
  Entry& entry = entries[path];
  if (!entry.asset || entry.text != text) {
    entry.asset = nullptr;  // a text that does not build leaves nothing behind
    entry.stamp.reset();
    // If parsing or building throws, the entry is left without an asset, and both checks above
    // then force a new attempt on the next load. The text is stored only after success, since the
    // parser still needs it here.
    entry.asset = build(ParseJsonText(text, path));
    entry.text = std::move(text);
  }
  // Renewed even when the text was the same, so a file that was only touched can be skipped next
  // time.
  entry.stamp = stamp;
  return entry.asset;
}

float Number(const std::string& file, const std::string& where, const json& v) {
  if (!v.is_number()) Fail(file, where + ": expected a number");
  // JSON numbers can exceed a float: 1e300 passes the first check and is refused here.
  if (!FitsFloat(v)) Fail(file, where + ": expected a number within the float range");
  return v.get<float>();
}

// {"path": "Arm", "property": "rotation", "keys": [[t, [x, y, z]] or {"time": t, "value": v}]}
std::vector<Track> ReadTracks(const std::string& file, const std::string& where, const json& v) {
  std::vector<Track> out;
  // Callers pass null for a missing "tracks", which means no tracks and is not an error.
  if (v.is_null()) return out;
  if (!v.is_array()) Fail(file, where + ": expected an array of tracks");
  for (std::size_t i = 0; i < v.size(); ++i) {
    const json& t = v[i];
    const std::string at = where + "[" + std::to_string(i) + "]";
    if (!t.is_object()) Fail(file, at + ": expected a track object");
    Track track;
    track.path = t.value("path", "");
    track.property = t.value("property", "");
    // Looking the property up at load turns a misspelt name into an error here, and the writer
    // found also says how many numbers each key needs.
    track.writer = FindAnimProperty(track.property);
    if (!track.writer) Fail(file, at + ": unknown property '" + track.property + "'");
    const json& keys = t.contains("keys") ? t["keys"] : json();
    // The builders below call keys.back() on each track without checking, so an empty track must
    // not get past this point.
    if (!keys.is_array() || keys.empty()) Fail(file, at + ".keys: expected a non-empty array");
    for (std::size_t k = 0; k < keys.size(); ++k) {
      const std::string kat = at + ".keys[" + std::to_string(k) + "]";
      const json& key = keys[k];
      json time;
      json value;
      if (key.is_array() && key.size() == 2) {
        time = key[0];
        value = key[1];
      } else if (key.is_object()) {
        // A missing member becomes null, which the checks below reject with the key's position in
        // the message.
        time = key.contains("time") ? key["time"] : json();
        value = key.contains("value") ? key["value"] : json();
      } else {
        Fail(file, kat + ": expected [time, value] or {\"time\", \"value\"}");
      }
      Keyframe kf;
      kf.time = Number(file, kat + ".time", time);
      const int n = track.writer->components;
      // A one-component property takes a bare number or an array of one; with three components
      // only an array of exactly three passes.
      if (value.is_number() && n == 1) {
        kf.values[0] = Number(file, kat + ".value", value);
      } else if (value.is_array() && static_cast<int>(value.size()) == n) {
        for (int c = 0; c < n; ++c) kf.values[c] = Number(file, kat, value[c]);
      } else {
        Fail(file, kat + ".value: expected " + std::to_string(n) + " numbers");
      }
      // Equal times are allowed: 0, 0.5, 0.5 passes, while 0.5 followed by 0.2 fails.
      if (!track.keys.empty() && kf.time < track.keys.back().time) {
        Fail(file, kat + ": keys must be in time order");
      }
      track.keys.push_back(kf);
    }
    // Called once the track has all its keys, in order.
    track.Prepare();
    out.push_back(std::move(track));
  }
  return out;
}

std::shared_ptr<const AnimatorController> BuildAnimatorController(const std::string& path,
                                                                  const json& doc) {
  if (!doc.is_object()) Fail(path, "expected an object");
  auto c = std::make_shared<AnimatorController>();
  const json& states = doc.contains("states") ? doc["states"] : json();
  if (!states.is_array() || states.empty()) Fail(path, "states: expected a non-empty array");
  for (std::size_t i = 0; i < states.size(); ++i) {
    const json& s = states[i];
    const std::string at = "states[" + std::to_string(i) + "]";
    if (!s.is_object() || !s.contains("name") || !s["name"].is_string()) {
      Fail(path, at + ": expected {\"name\": ...}");
    }
    AnimatorController::State st;
    st.name = s["name"].get<std::string>();
    st.hash = StringToHash(st.name);
    st.loop = s.value("loop", false);
    st.tracks = ReadTracks(path, at + ".tracks", s.contains("tracks") ? s["tracks"] : json());
    float last = 0.0f;
    for (const Track& t : st.tracks) last = std::max(last, t.keys.back().time);
    // Without a "length" the state lasts until its latest key: tracks ending at 0.5 and 0.8 give
    // 0.8. A state with no tracks gets 0, so Animator::Advance finds it finished on its first
    // step.
    st.length = s.contains("length") ? Number(path, at + ".length", s["length"]) : last;
    c->states.push_back(std::move(st));
  }
  // Turns a state name into its index. It searches the finished list by hash, so of two states
  // with the same name the first is found.
  auto stateIndex = [&](const json& v, const std::string& where) {
    if (!v.is_string()) Fail(path, where + ": expected a state name");
    const int i = c->FindState(StringToHash(v.get<std::string>()));
    if (i < 0) Fail(path, where + ": no state '" + v.get<std::string>() + "'");
    return i;
  };
  // A second pass, because "next" may name a state that stands later in the file.
  for (std::size_t i = 0; i < states.size(); ++i) {
    if (states[i].contains("next")) {
      c->states[i].next = stateIndex(states[i]["next"], "states[" + std::to_string(i) + "].next");
    }
  }
  // Index 0 exists for certain, as an empty state list was refused above.
  c->defaultState =
      doc.contains("defaultState") ? stateIndex(doc["defaultState"], "defaultState") : 0;
  if (doc.contains("parameters")) {
    const json& p = doc["parameters"];
    if (!p.is_object()) Fail(path, "parameters: expected {\"name\": int}");
    for (auto it = p.begin(); it != p.end(); ++it) {
      if (!it.value().is_number_integer())
        Fail(path, "parameters." + it.key() + ": expected an int");
      // Animator::Restart uses these only for parameters nobody has set yet.
      c->intDefaults.emplace_back(StringToHash(it.key()), it.value().get<int>());
    }
  }
  if (doc.contains("transitions")) {
    const json& ts = doc["transitions"];
    if (!ts.is_array()) Fail(path, "transitions: expected an array");
    for (std::size_t i = 0; i < ts.size(); ++i) {
      const json& t = ts[i];
      const std::string at = "transitions[" + std::to_string(i) + "]";
      if (!t.is_object()) Fail(path, at + ": expected an object");
      AnimatorController::Transition tr;
      // "Any" is reserved: it is also what a missing "from" means, so a state of that name cannot
      // be singled out as a source.
      const std::string from = t.value("from", "Any");
      tr.from = from == "Any" ? -1 : stateIndex(t["from"], at + ".from");
      // "to" has no default; when missing, null goes in and stateIndex reports it.
      tr.to = stateIndex(t.contains("to") ? t["to"] : json(), at + ".to");
      if (t.contains("trigger")) {
        if (!t["trigger"].is_string()) Fail(path, at + ".trigger: expected a name");
        tr.trigger = StringToHash(t["trigger"].get<std::string>());
        tr.hasTrigger = true;
      }
      if (t.contains("int")) {
        if (!t["int"].is_string() || !t.contains("equals") || !t["equals"].is_number_integer()) {
          Fail(path, at + ": expected \"int\": name with \"equals\": value");
        }
        tr.intParameter = StringToHash(t["int"].get<std::string>());
        tr.hasInt = true;
        tr.equals = t["equals"].get<int>();
      }
      // A transition with no condition would fire whenever its source state is current. With both
      // a trigger and an integer, both must hold.
      if (!tr.hasTrigger && !tr.hasInt) Fail(path, at + ": needs a \"trigger\" or an \"int\"");
      // File order is priority: TakeTransitions takes the first one that applies.
      c->transitions.push_back(tr);
    }
  }
  return c;
}

// The largest track count among the timelines built so far; it only grows. Atomic because
// MostTimelineTracks reads it without the cache's lock.
std::atomic<std::size_t> g_mostTimelineTracks{0};

std::shared_ptr<const TimelineData> BuildTimelineAsset(const std::string& path, const json& doc) {
  if (!doc.is_object()) Fail(path, "expected an object");
  auto t = std::make_shared<TimelineData>();
  t->tracks = ReadTracks(path, "tracks", doc.contains("tracks") ? doc["tracks"] : json());
  // Raises the maximum without a lock. A failed exchange reloads `most`: with 5 tracks here and 8
  // stored meanwhile, the loop sees 8 and stops without lowering it.
  for (std::size_t most = g_mostTimelineTracks.load(std::memory_order_relaxed);
       most < t->tracks.size() && !g_mostTimelineTracks.compare_exchange_weak(
                                      most, t->tracks.size(), std::memory_order_relaxed);) {
  }
  float last = 0.0f;
  for (const Track& tr : t->tracks) last = std::max(last, tr.keys.back().time);
  if (doc.contains("markers")) {
    const json& ms = doc["markers"];
    if (!ms.is_array()) Fail(path, "markers: expected an array");
    for (std::size_t i = 0; i < ms.size(); ++i) {
      const json& m = ms[i];
      const std::string at = "markers[" + std::to_string(i) + "]";
      if (!m.is_object() || !m.contains("signal") || !m["signal"].is_string()) {
        Fail(path, at + ": expected {\"time\", \"signal\"}");
      }
      TimelineData::Marker marker;
      marker.time = Number(path, at + ".time", m.contains("time") ? m["time"] : json());
      marker.signal = m["signal"].get<std::string>();
      // Markers stretch the default duration too: keys ending at 2.0 and a marker at 2.5 give 2.5.
      last = std::max(last, marker.time);
      t->markers.push_back(std::move(marker));
    }
    // Markers, unlike keys, may stand in any order in the file. The stable sort keeps those with
    // the same time in file order.
    std::stable_sort(t->markers.begin(), t->markers.end(),
                     [](const auto& a, const auto& b) { return a.time < b.time; });
  }
  // A duration given in the file wins, even when it is shorter than the last key or marker.
  t->duration = doc.contains("duration") ? Number(path, "duration", doc["duration"]) : last;
  return t;
}

}  // namespace

// The lambda runs only when the cache has no asset for the current text; otherwise callers share
// the one already built.
std::shared_ptr<const AnimatorController> LoadAnimatorController(const std::string& path) {
  return Cached<AnimatorController>(
      path, [&](const json& doc) { return BuildAnimatorController(path, doc); });
}

std::size_t MostTimelineTracks() {
  return g_mostTimelineTracks.load(std::memory_order_relaxed);
}

std::shared_ptr<const TimelineData> LoadTimelineAsset(const std::string& path) {
  return Cached<TimelineData>(path, [&](const json& doc) { return BuildTimelineAsset(path, doc); });
}

// The type is built on the first call and the same object is returned from then on.
const std::shared_ptr<const FieldType>&
FieldTraits<std::shared_ptr<const AnimatorController>>::Get() {
  static const std::shared_ptr<const FieldType> t = [] {
    auto type = MakeFieldType<std::shared_ptr<const AnimatorController>>(FieldKind::Asset,
                                                                         "animator asset");
    // `field` must point to exactly this shared_ptr type, as the cast cannot check it. The
    // assignment follows the load, so a file that fails leaves the old asset in the field.
    type->loadAsset = [](void* field, const std::string& path) {
      *static_cast<std::shared_ptr<const AnimatorController>*>(field) =
          LoadAnimatorController(path);
    };
    return type;
  }();
  return t;
}

const std::shared_ptr<const FieldType>& FieldTraits<std::shared_ptr<const TimelineData>>::Get() {
  static const std::shared_ptr<const FieldType> t = [] {
    auto type =
        MakeFieldType<std::shared_ptr<const TimelineData>>(FieldKind::Asset, "timeline asset");
    // The same contract as for the animator field: the cast must match the type given to
    // MakeFieldType above.
    type->loadAsset = [](void* field, const std::string& path) {
      *static_cast<std::shared_ptr<const TimelineData>*>(field) = LoadTimelineAsset(path);
    };
    return type;
  }();
  return t;
}

}  // namespace engine
