#pragma once

namespace Project::Scripts {

// Registers the drag, IK, ragdoll, hint and camera components for scene files. Called from
// RegisterGameplayTypes, after the engine types they name.
void RegisterGameplayControlTypes();

}  // namespace Project::Scripts
