#include "gameplay/register_control.h"

namespace Project::Scripts {

void RegisterGameplayControlTypes() {}

}  // namespace Project::Scripts
