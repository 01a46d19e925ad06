#include "gameplay/ragdoll_controller.h"

namespace Project::Scripts {

void RagdollController::OnSyncStart() {}
void RagdollController::SetEnableRagdoll(bool) {}
void RagdollController::SetFinishAnimation() {}
void RagdollController::RecordStartPose() {}
void RagdollController::RestoreStartPose() {}

}  // namespace Project::Scripts
