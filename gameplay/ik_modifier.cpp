#include "gameplay/ik_modifier.h"

namespace Project::Scripts {

void IkModifier::Start() {}
void IkModifier::ChangeIkWeight() {}
engine::Routine IkModifier::WeightChanger() {
  co_return;
}

}  // namespace Project::Scripts
