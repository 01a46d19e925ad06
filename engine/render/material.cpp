/*
 * Turns JSON material files into shared Material objects, and keeps what it can between loads.
 * Load maps a path to its full name, hands out the material under that name if one is still alive,
 * and otherwise gives Parse the file's text, remembered or read afresh. Parse checks the text and
 * fills in the shader, colour and named parameters, which the setters and getters at the end find
 * by name. One mutex guards the cache's maps; it is not held while a file is read or parsed.
 */
#include "engine/render/material.h"

#include "engine/io/file_stamp.h"
#include "engine/io/json_text.h"

#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <stdexcept>

namespace engine {

namespace {

using json = nlohmann::json;

std::runtime_error Fail(const std::string& origin, const std::string& what) {
  return std::runtime_error(origin + ": " + what);
}

// Returns -1 for a character that is no hex digit, which the caller must check before using the
// value.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Takes a hex colour or an array of 3 or 4 numbers. "#ff8000" gives about (1, 0.502, 0, 1): a hex
// colour without alpha gets w 1 whatever defaultW is, which only fills in for a three-number
// array.
Vec4 ReadVec4(const json& v, const std::string& origin, const std::string& key, float defaultW) {
  if (v.is_string()) {
    const std::string s = v.get<std::string>();
    if ((s.size() == 7 || s.size() == 9) && s[0] == '#') {
      Vec4 c(1.0f);
      bool ok = true;
      // Each step takes the two digits after the '#' at i + 1 and i + 2: i is 0, 2, 4 for seven
      // characters, and also 6 for nine.
      for (std::size_t i = 0; i + 1 < s.size(); i += 2) {
        const int hi = HexDigit(s[i + 1]);
        const int lo = HexDigit(s[i + 2]);
        if (hi < 0 || lo < 0) ok = false;
        c[static_cast<int>(i / 2)] = static_cast<float>(hi * 16 + lo) / 255.0f;
      }
      if (ok) return c;
    }
    throw Fail(origin, key + ": expected \"#rrggbb\" or \"#rrggbbaa\", got \"" + s + "\"");
  }
  if (!v.is_array() || v.size() < 3 || v.size() > 4) {
    throw Fail(origin, key + ": expected 3 or 4 numbers");
  }
  Vec4 out(0.0f, 0.0f, 0.0f, defaultW);
  for (std::size_t i = 0; i < v.size(); ++i) {
    if (!v[i].is_number()) throw Fail(origin, key + ": expected numbers");
    // JSON numbers can be far larger than a float holds, such as 1e300; these are refused before
    // the conversion.
    if (!FitsFloat(v[i])) throw Fail(origin, key + ": expected numbers within the float range");
    out[static_cast<int>(i)] = v[i].get<float>();
  }
  return out;
}

// The weak pointers let a material die with its last user, while textOf keeps its text so that a
// later load can skip the disk. The mutex covers all three maps.
struct Cache {
  std::mutex mutex;
  std::map<std::string, std::weak_ptr<Material>> byPath;
  // Each spelling's full name, looked up once: every renderer of a level names its material,
  // and the assets folder does not move under a running game.
  std::map<std::string, std::string> keyOf;
  struct Read {
    FileStamp stamp;  // taken just before `text` was read
    std::shared_ptr<const std::string> text;
  };
  std::map<std::string, Read> textOf;
};

Cache& TheCache() {
  static Cache cache;
  return cache;
}

}  // namespace

// Keys left out keep the defaults of a new Material, and an unknown key throws, so a misspelt one
// is reported. The cache and path_ are left to Load.
std::shared_ptr<Material> Material::Parse(std::string_view text, const std::string& origin) {
  const json doc = ParseJsonText(std::string(text), origin);
  if (!doc.is_object()) throw Fail(origin, "expected an object {\"shader\", \"color\", ...}");
  auto m = std::make_shared<Material>();
  for (auto it = doc.begin(); it != doc.end(); ++it) {
    const std::string& key = it.key();
    if (key == "shader") {
      if (!it->is_string()) throw Fail(origin, "shader: expected a name");
      m->shader_ = it->get<std::string>();
      if (m->shader_ != "lit" && m->shader_ != "round_mesh" && m->shader_ != "unlit") {
        throw Fail(origin, "shader: unknown shader '" + m->shader_ + "' (lit, round_mesh, unlit)");
      }
    } else if (key == "color") {
      m->color_ = ReadVec4(*it, origin, "color", 1.0f);
    } else if (key == "vectors" || key == "floats") {
      if (!it->is_object()) throw Fail(origin, key + ": expected an object of named values");
      for (auto p = it->begin(); p != it->end(); ++p) {
        if (key == "vectors") {
          // A missing fourth number becomes 0 here, but 1 for "color": [1, 2, 3] is read as (1, 2,
          // 3, 0).
          m->SetVector(p.key(), ReadVec4(*p, origin, "vectors." + p.key(), 0.0f));
        } else {
          if (!p->is_number()) throw Fail(origin, "floats." + p.key() + ": expected a number");
          if (!FitsFloat(*p)) {
            throw Fail(origin, "floats." + p.key() + ": expected a number within the float range");
          }
          m->SetFloat(p.key(), p->get<float>());
        }
      }
    } else {
      throw Fail(origin, "unknown key '" + key + "'");
    }
  }
  return m;
}

// Callers naming the same file share one object while it lives, so a SetVector or SetFloat by one
// is seen by the others. Throws when the file cannot be read or parsed.
std::shared_ptr<Material> Material::Load(const std::string& path) {
  Cache& cache = TheCache();
  std::string key;
  {
    std::lock_guard lock(cache.mutex);
    auto known = cache.keyOf.find(path);
    if (known == cache.keyOf.end()) {
      std::error_code ec;
      std::filesystem::path canonical = std::filesystem::weakly_canonical(path, ec);
      // If the full name cannot be found, the path as given serves as the key.
      known = cache.keyOf.emplace(path, ec ? path : canonical.string()).first;
    }
    key = known->second;
    auto it = cache.byPath.find(key);
    if (it != cache.byPath.end()) {
      // lock() takes ownership in the same step as it checks, so the material cannot die in
      // between; an expired entry falls through and is replaced below.
      if (auto live = it->second.lock()) return live;
    }
  }
  // A level's materials die with it and are built again on the next load; the file is read
  // again only when its stamp does not vouch that it is unchanged since the last read.
  const std::optional<FileStamp> stamp = StampFile(path);
  std::shared_ptr<const std::string> text;
  {
    std::lock_guard lock(cache.mutex);
    if (auto read = cache.textOf.find(key);
        stamp && read != cache.textOf.end() && stamp->Vouches(read->second.stamp)) {
      // Sharing the text keeps it alive for the parse below, even if another thread replaces the
      // entry once the lock is gone.
      text = read->second.text;
    }
  }
  if (!text) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error(path + ": cannot read the material file");
    std::stringstream buffer;
    buffer << in.rdbuf();
    text = std::make_shared<const std::string>(std::move(buffer).str());
    std::lock_guard lock(cache.mutex);
    if (stamp) {
      // The stamp is older than the text, so a write landing between the two shows up as a changed
      // stamp on a later load.
      cache.textOf[key] = {*stamp, text};
    } else {
      // Without a stamp, nothing ties older remembered text to the file as it is now.
      cache.textOf.erase(key);
    }
  }
  // A throw here leaves byPath untouched. Errors name the path as the caller spelt it, while path_
  // gets the full name.
  auto m = Parse(*text, path);
  m->path_ = key;
  std::lock_guard lock(cache.mutex);
  cache.byPath[key] = m;
  return m;
}

// The pointer leads into vectors_, so use it before a SetVector that may grow the list.
const Material::VectorParam* Material::FindVector(std::string_view name) const {
  for (const auto& p : vectors_) {
    if (p.name == name) return &p;
  }
  return nullptr;
}

const Material::FloatParam* Material::FindFloat(std::string_view name) const {
  for (const auto& p : floats_) {
    if (p.name == name) return &p;
  }
  return nullptr;
}

// Replacing in place keeps each name unique, which lets FindVector stop at its first match.
void Material::SetVector(std::string_view name, const Vec4& value) {
  for (auto& p : vectors_) {
    if (p.name == name) {
      p.value = value;
      return;
    }
  }
  vectors_.push_back({std::string(name), value});
}

void Material::SetFloat(std::string_view name, float value) {
  for (auto& p : floats_) {
    if (p.name == name) {
      p.value = value;
      return;
    }
  }
  floats_.push_back({std::string(name), value});
}

// An absent name reads as zero, just like one set to zero; FindVector tells them apart.
Vec4 Material::GetVector(std::string_view name) const {
  const VectorParam* p = FindVector(name);
  return p ? p->value : Vec4(0.0f);
}

float Material::GetFloat(std::string_view name) const {
  const FloatParam* p = FindFloat(name);
  return p ? p->value : 0.0f;
}

const std::shared_ptr<const FieldType>& FieldTraits<MaterialPtr>::Get() {
  static const std::shared_ptr<const FieldType> t = [] {
    auto type = MakeFieldType<MaterialPtr>(FieldKind::Asset, "material");
    // The untyped field must point to a MaterialPtr, and whatever Load throws passes on to the
    // caller.
    type->loadAsset = [](void* field, const std::string& path) {
      *static_cast<MaterialPtr*>(field) = Material::Load(path);
    };
    return type;
  }();
  return t;
}

}  // namespace engine
