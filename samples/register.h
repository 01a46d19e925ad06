#pragma once

namespace samples {

// Registers the sample components with the scene registry; safe to call again.
void RegisterSampleTypes();

}  // namespace samples
