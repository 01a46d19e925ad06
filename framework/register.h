#pragma once

namespace framework {

// Registers the framework's component types with the scene registry and adds the injection
// checks to scene validation. Safe to call more than once.
void RegisterFrameworkTypes();

}  // namespace framework
