#pragma once

#include <memory>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/node.h"
#include "engine/core/object.h"
#include "engine/core/routine.h"
#include "engine/core/type_registry.h"
#include "framework/di/injected_mono.h"
#include "framework/signal/signals.h"

namespace Project::Scripts {

class BallController;

// One of the character's hands, kept by value in the list.
struct Hand {
  engine::Ref<engine::Node> HandTransform;  // a caught ball hangs at its origin
  bool IsUsed = false;
};

// The player's character: holds its hands and owns the slow-motion pause in which the player
// drags a hand into the ball's path.
class Player : public Template::Scripts::DI::InjectedMono {
 public:
  void OnSyncStart() override;
  void PlaceObjectInHand(engine::Node& objectToPlace, BallController& _ballController,
                         engine::Vec3 physicsVector);
  // Wired in the scene (a timeline marker during the flight); nothing in code calls it.
  void EnterSlowMo();
  void SlowMo(OnEnterSlowMo other);
  engine::Routine NormalTime();

  std::vector<Hand> Hands;  // in preference order
};

}  // namespace Project::Scripts

// Scene files write a hand as {"HandTransform": "<node path>", "IsUsed": false}.
template <>
struct engine::FieldTraits<Project::Scripts::Hand> {
  static const std::shared_ptr<const engine::FieldType>& Get() {
    using Project::Scripts::Hand;
    static const std::shared_ptr<const engine::FieldType> t =
        engine::RecordFieldType<Hand>("Hand")
            .Field("HandTransform", &Hand::HandTransform)
            .Field("IsUsed", &Hand::IsUsed)
            .Build();
    return t;
  }
};
