/*
 * Describes the camera, mesh renderer and light components to the type registry, giving each a
 * name and binding its listed data members to named fields. A member added to one of these classes
 * stays unknown to the registry until it gets a Field call here.
 */
#include "engine/render/render_types.h"

#include "engine/core/type_registry.h"
#include "engine/render/camera.h"
#include "engine/render/mesh_renderer.h"

namespace engine {

void RegisterRenderTypes() {
  auto& r = TypeRegistry::Instance();
  r.Register<Camera>("Camera")
      .Field("fieldOfView", &Camera::fieldOfView)
      .Field("nearClipPlane", &Camera::nearClipPlane)
      .Field("farClipPlane", &Camera::farClipPlane)
      .Field("depth", &Camera::depth)
      .Field("clearFlags", &Camera::clearFlags)
      .Field("backgroundColor", &Camera::backgroundColor)
      .Field("skyTopColor", &Camera::skyTopColor)
      .Field("skyHorizonColor", &Camera::skyHorizonColor)
      .Field("groundColor", &Camera::groundColor);
  // The strings are independent of the member names: renaming a C++ member leaves the registered
  // name as it was, while changing a string changes what look-ups must use.
  r.Register<MeshRenderer>("MeshRenderer")
      .Field("mesh", &MeshRenderer::mesh)
      .Field("material", &MeshRenderer::material)
      .Field("color", &MeshRenderer::color)
      .Field("castShadows", &MeshRenderer::castShadows)
      .Field("receiveShadows", &MeshRenderer::receiveShadows);
  r.Register<Light>("Light")
      .Field("color", &Light::color)
      .Field("intensity", &Light::intensity)
      .Field("shadows", &Light::shadows)
      .Field("shadowStrength", &Light::shadowStrength);
}

}  // namespace engine
