#pragma once

namespace engine {

// Registers Camera, MeshRenderer and Light with the type registry; safe to call more than once.
void RegisterRenderTypes();

}  // namespace engine
