#pragma once

namespace services {

// Registers every component type of the meta-game with the scene registry; safe to call again.
void RegisterServiceTypes();

}  // namespace services
