#pragma once

#include "engine/core/component.h"

// Components that scenes carry for tools outside the game (screenshots, clearing preferences,
// restarting a scene from an editor menu). They keep those scenes loading; in the game they do
// nothing.

namespace Project::Utils {
class CaptureScreenShot final : public engine::Behaviour {};
}  // namespace Project::Utils

namespace Template::Scripts::Utils {
class ClearPreferencesSystem final : public engine::Behaviour {};
class RestartSceneUtilSystem final : public engine::Behaviour {};
}  // namespace Template::Scripts::Utils
