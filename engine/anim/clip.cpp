/*
 * Samples keyframe tracks and writes the results to scene objects. Properties are looked up by
 * name in a table of writers, and a track holds a pointer to its entry. Prepare turns rotation
 * keys into quaternions and per-pair slerp data, Bind resolves the track paths to objects, and
 * Apply then samples and writes the bound tracks for a given time. Prepare has to follow the last
 * change to the keys, and Bind has to come before Apply with the same track list.
 */
#include "engine/anim/clip.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "engine/core/scene.h"
#include "engine/core/scene_object.h"

namespace engine {

int StringToHash(std::string_view name) {
  std::uint32_t h = 2166136261u;
  for (char c : name) {
    // Without the cast, a byte above 127 would be sign-extended where char is signed, and the hash
    // would differ between platforms.
    h ^= static_cast<std::uint8_t>(c);
    h *= 16777619u;
  }
  // Reinterpret the bits: a well-defined conversion since C++20.
  return static_cast<int>(h);
}

namespace {

// Built on first use, so other modules can register from their own static initialisers whatever
// the order.
std::map<std::string, AnimProperty, std::less<>>& Properties() {
  static std::map<std::string, AnimProperty, std::less<>> props = [] {
    std::map<std::string, AnimProperty, std::less<>> m;
    m["position"] = {3, [](SceneObject& o, const float* v) {
                       o.node().SetLocalPosition(Vec3(v[0], v[1], v[2]));
                     }};
    m["rotation"] = {3,
                     [](SceneObject& o, const float* v) {
                       // The sampled values come as x, y, z, w, while Quat's constructor takes w
                       // first. The count of 3 is for the keys, which hold euler angles; a sample
                       // has four values.
                       o.node().SetLocalRotation(Quat(v[3], v[0], v[1], v[2]));
                     },
                     true};
    m["scale"] = {
        3, [](SceneObject& o, const float* v) { o.node().SetLocalScale(Vec3(v[0], v[1], v[2])); }};
    return m;
  }();
  return props;
}

}  // namespace

void RegisterAnimProperty(const std::string& name, AnimProperty property) {
  Properties()[name] = std::move(property);
}

const AnimProperty* FindAnimProperty(const std::string& name) {
  auto& props = Properties();
  auto it = props.find(name);
  return it == props.end() ? nullptr : &it->second;
}

namespace {
Quat TurnOf(const Keyframe& k) {
  return Euler(Vec3(k.values[0], k.values[1], k.values[2]));
}

// glm::slerp split in two: what depends on the keys only, worked out once, and the blend at a
// time. The same operations in the same order, so a prepared track samples the very same values.
Track::Arc ArcBetween(const Quat& x, const Quat& y) {
  Track::Arc arc;
  arc.to = y;
  float cosTheta = glm::dot(x, y);
  // q and -q are the same turn, so a negative dot means the second key would be reached the long
  // way round. With a dot of -0.9, negating it gives 0.9 and an angle of about 0.45 radians
  // instead of 2.69.
  if (cosTheta < 0.0f) {
    arc.to = -y;
    cosTheta = -cosTheta;
  }
  // Nearly equal keys have an angle whose sine is close to zero, and Blend would divide by it.
  arc.linear = cosTheta > 1.0f - glm::epsilon<float>();
  if (!arc.linear) {
    arc.angle = std::acos(cosTheta);
    arc.sinAngle = std::sin(arc.angle);
  }
  return arc;
}

Quat Blend(const Quat& x, const Track::Arc& arc, float a) {
  const Quat& z = arc.to;
  if (arc.linear) {
    return Quat(glm::mix(x.w, z.w, a), glm::mix(x.x, z.x, a), glm::mix(x.y, z.y, a),
                glm::mix(x.z, z.z, a));
  }
  return (std::sin((1.0f - a) * arc.angle) * x + std::sin(a * arc.angle) * z) / arc.sinAngle;
}

}  // namespace

void Track::Prepare() {
  turns.clear();
  arcs.clear();
  if (!writer || !writer->rotation) return;
  turns.reserve(keys.size());
  for (const Keyframe& k : keys) turns.push_back(TurnOf(k));
  arcs.reserve(turns.size());
  for (std::size_t i = 0; i + 1 < turns.size(); ++i)
    arcs.push_back(ArcBetween(turns[i], turns[i + 1]));
}

void Track::Sample(float time, float* out) const {
  // Rotation keys hold euler degrees; they are sampled as a quaternion x, y, z, w.
  const bool rot = writer && writer->rotation;
  // Only the counts are compared, so editing a key in place calls for another Prepare.
  const bool prepared = turns.size() == keys.size();
  auto quatOf = [&](const Keyframe& k) {
    return prepared ? turns[static_cast<std::size_t>(&k - keys.data())] : TurnOf(k);
  };
  auto write = [&](const Keyframe& k) {
    if (rot) {
      const Quat q = quatOf(k);
      out[0] = q.x, out[1] = q.y, out[2] = q.z, out[3] = q.w;
    } else {
      std::copy(k.values, k.values + 4, out);
    }
  };
  // Without keys `out` is left as it was.
  if (keys.empty()) return;
  if (time <= keys.front().time || keys.size() == 1) return write(keys.front());
  if (time >= keys.back().time) return write(keys.back());
  const auto it = std::upper_bound(keys.begin(), keys.end(), time,
                                   [](float t, const Keyframe& k) { return t < k.time; });
  // The returns above leave a time strictly between the first and last keys, so `it` is neither
  // begin nor end. Keys at 1.0 and 3.0 sampled at 1.5 give f = 0.25.
  const Keyframe& b = *it;
  const Keyframe& a = *(it - 1);
  const float span = b.time - a.time;
  const float f = span > 0.0f ? (time - a.time) / span : 1.0f;
  if (rot) {
    const auto i = static_cast<std::size_t>(&a - keys.data());
    const Quat q = prepared && arcs.size() + 1 == keys.size() ? Blend(turns[i], arcs[i], f)
                                                              : glm::slerp(quatOf(a), quatOf(b), f);
    out[0] = q.x, out[1] = q.y, out[2] = q.z, out[3] = q.w;
    return;
  }
  for (int i = 0; i < 4; ++i) out[i] = a.values[i] + (b.values[i] - a.values[i]) * f;
}

void Bind(const std::vector<Track>& tracks, SceneObject& owner, Binding& binding) {
  binding.targets.clear();
  binding.targets.reserve(tracks.size());
  for (const Track& t : tracks) {
    SceneObject* target = nullptr;
    if (t.path.empty() || t.path == ".") {
      target = &owner;
    } else if (t.path.front() == '/') {
      target = owner.scene().Find(t.path);
    } else if (Node* n = owner.node().Find(t.path)) {
      target = &n->sceneObject();
    }
    binding.targets.emplace_back(target);
  }
}

void Apply(const std::vector<Track>& tracks, const Binding& binding, float time,
           const SceneObject& owner, bool skipRoot) {
  float values[4];
  const std::size_t n = std::min(tracks.size(), binding.targets.size());
  for (std::size_t i = 0; i < n; ++i) {
    const Track& t = tracks[i];
    SceneObject* target = binding.targets[i].Get();
    // Targets match tracks by index. An object that was not found, or is gone since Bind, is
    // skipped.
    if (!target || !t.writer) continue;
    if (skipRoot && target == &owner && (t.property == "position" || t.property == "rotation")) {
      continue;
    }
    t.Sample(time, values);
    t.writer->write(*target, values);
  }
}

}  // namespace engine
