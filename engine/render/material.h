#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/type_registry.h"

namespace engine {

// A surface description: a shader name, a colour, and named vector and float parameters that
// scripts write each frame ("_Center", "_Power"...) and the shader reads.
//
// Asset file (JSON), all keys optional:
//   {"shader": "lit" | "round_mesh" | "unlit",
//    "color": [r, g, b, a] or "#rrggbb" / "#rrggbbaa",
//    "vectors": {"_Center": [x, y, z, w], ...},
//    "floats": {"_Power": 0.002, ...}}
class Material {
 public:
  struct VectorParam {
    std::string name;
    Vec4 value;
  };
  struct FloatParam {
    std::string name;
    float value;
  };

  Material() = default;
  explicit Material(std::string shader, Color color = Color(1.0f))
      : shader_(std::move(shader)), color_(color) {}

  // Reads a material file; files already loaded and still in use are shared, so a script that
  // writes a parameter reaches every renderer of that material. Throws std::runtime_error.
  static std::shared_ptr<Material> Load(const std::string& path);
  // Parses material text; `origin` names it in error messages.
  static std::shared_ptr<Material> Parse(std::string_view text, const std::string& origin);

  const std::string& shader() const { return shader_; }
  void SetShader(std::string shader) { shader_ = std::move(shader); }
  const Color& color() const { return color_; }
  void SetColor(const Color& c) { color_ = c; }
  const std::string& path() const { return path_; }

  void SetVector(std::string_view name, const Vec4& value);
  void SetFloat(std::string_view name, float value);
  // Zero when the parameter was never set, as shaders see unset uniforms.
  Vec4 GetVector(std::string_view name) const;
  float GetFloat(std::string_view name) const;
  bool HasVector(std::string_view name) const { return FindVector(name) != nullptr; }
  bool HasFloat(std::string_view name) const { return FindFloat(name) != nullptr; }
  const std::vector<VectorParam>& vectors() const { return vectors_; }
  const std::vector<FloatParam>& floats() const { return floats_; }

 private:
  const VectorParam* FindVector(std::string_view name) const;
  const FloatParam* FindFloat(std::string_view name) const;

  std::string shader_ = "lit";
  Color color_{1.0f};
  std::string path_;
  std::vector<VectorParam> vectors_;
  std::vector<FloatParam> floats_;
};

using MaterialPtr = std::shared_ptr<Material>;

// Scene files name a material by its file: "material": "materials/red.json".
template <>
struct FieldTraits<MaterialPtr> {
  static const std::shared_ptr<const FieldType>& Get();
};

}  // namespace engine
