#pragma once

namespace Project::Scripts {

// Registers every gameplay component for scene files (and the services and framework types they
// build on). Safe to call more than once.
void RegisterGameplayTypes();

}  // namespace Project::Scripts
