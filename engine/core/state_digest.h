#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/engine.h"

namespace engine {

// A 64-bit FNV-1a hash, fed field by field.
class StateHasher {
 public:
  void Bytes(const void* data, std::size_t size);
  template <class T>
  void Value(const T& value) {
    Bytes(&value, sizeof value);
  }
  void Text(const std::string& text) {
    Value(text.size());
    Bytes(text.data(), text.size());
  }
  std::uint64_t value() const { return hash_; }
  // The low and high halves folded: the short form a per-field entry keeps.
  std::uint32_t folded() const { return static_cast<std::uint32_t>(hash_ ^ (hash_ >> 32)); }

 private:
  std::uint64_t hash_ = 0xcbf29ce484222325ull;
};

// What a part of the game outside the core (physics, say) adds about one of its components to
// an object's digest; returns false for components it does not know.
using ComponentDigester = std::function<bool(const Component&, StateHasher&)>;

// The state of a scene and the engine at one moment, compact enough to keep in a recording at
// every level start yet detailed enough to name the first thing two runs disagree on.
struct StateDigest {
  enum Field : std::size_t { Position, Rotation, Scale, Active, Components, Bodies, FieldCount };
  static const char* FieldName(std::size_t field);

  struct Object {
    std::string path;
    std::array<std::uint32_t, FieldCount> fields{};
  };
  // The engine's clock, by name (frame, time, unscaled time, time scale, fixed time, ...).
  static constexpr std::size_t kTimeCount = 7;
  static const char* TimeName(std::size_t index);

  std::uint64_t frame = 0;
  std::string scene;
  int buildIndex = -1;
  std::array<double, kTimeCount> time{};
  std::uint64_t random = 0;
  std::vector<Object> objects;  // depth first, in hierarchy order
};

// The active scene's objects (inactive ones too), the clock and the random state as they are now.
StateDigest TakeStateDigest(Engine& engine, const std::vector<ComponentDigester>& digesters = {});

// The first way `actual` differs from `expected`, in words ("node /Enemy/Ball position differs",
// "random state differs"); nothing when they agree. The frame and scene are the caller's to say.
std::optional<std::string> FirstDifference(const StateDigest& expected, const StateDigest& actual);

// Fields as fixed-width hexadecimal text and back (false for anything else).
std::string FieldsToHex(const std::array<std::uint32_t, StateDigest::FieldCount>& fields);
bool FieldsFromHex(const std::string& text,
                   std::array<std::uint32_t, StateDigest::FieldCount>& out);

}  // namespace engine
