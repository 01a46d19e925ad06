/*
 * Copies a node's position and some bend settings into a material every frame, so the shader
 * follows the node as it moves. Both Update methods start with Target, which hands out the
 * material only when centre and material are both set. ValidateRoundMeshes applies the same test
 * to a whole scene and collects warnings instead of logging.
 */
#include "samples/effects/round_mesh.h"

#include "engine/core/log.h"
#include "engine/core/node.h"
#include "engine/core/scene.h"
#include "engine/core/type_registry.h"

namespace Template::Effects::Shaders {

namespace {

// Call this only when something is missing: with both references set it would still answer
// "Material".
std::string Missing(const RoundMeshBase& driver) {
  if (!driver.Center && !driver.Material) return "Center and Material";
  return driver.Center ? "Material" : "Center";
}

std::string TypeName(const RoundMeshBase& driver) {
  const auto* info = engine::TypeRegistry::Instance().TypeOf(driver);
  return info ? info->name : "RoundMesh";
}

engine::Vec4 CenterOf(const engine::Node& center) {
  // This position is relative to the parent node, so a transform on a parent is not included.
  const engine::Vec3 p = center.localPosition();
  return {p.x, p.y, p.z, 0.0f};
}

}  // namespace

engine::Material* RoundMeshBase::Target() {
  if (Center && Material) return Material.get();
  if (!reported_) {
    // The flag is not cleared again, so a reference lost after the first report goes unlogged.
    reported_ = true;
    engine::Log::Error(TypeName(*this) + " on '" + sceneObject().Path() + "': no " +
                       Missing(*this) + " set; the material is left as it is");
  }
  return nullptr;
}

void RoundMesh::Update() {
  engine::Material* material = Target();
  if (!material) return;
  // Center can be dereferenced without its own check because Target returned a material.
  material->SetVector("_Center", CenterOf(*Center));
  material->SetVector("_Direction", {Direction.x, Direction.y, Direction.z, 0.0f});
  material->SetFloat("_Power", Power);
}

void RoundMeshV2::Update() {
  engine::Material* material = Target();
  if (!material) return;
  material->SetVector("_Center", CenterOf(*Center));
  material->SetFloat("_Power", Power);
  material->SetFloat("_Offset", Offset);
}

void ValidateRoundMeshes(engine::Scene& scene, const std::string& file,
                         std::vector<std::string>& warnings) {
  std::vector<RoundMeshBase*> drivers;
  for (engine::Node* root : scene.roots()) {
    root->sceneObject().GetComponentsInChildren(drivers, true);
  }
  for (const RoundMeshBase* driver : drivers) {
    if (driver->Center && driver->Material) continue;
    warnings.push_back(file + ": " + driver->sceneObject().Path() + ": " + TypeName(*driver) +
                       " has no " + Missing(*driver) + "; it will not drive any material");
  }
}

}  // namespace Template::Effects::Shaders
