#pragma once

// Every signal record of the game, declared beside the bus so that any part can fire or receive
// one without depending on the part that owns the event.
//
// Records that belong to a class of a later part are declared here under
// `Template::Scripts::Signal::Records::<Owner>` and the owner aliases them inside its class once
// it exists, for example
//
//     class StateController : public Template::Scripts::DI::SingleMono {
//      public:
//       using StateFinish = Template::Scripts::Signal::Records::StateController::StateFinish;
//       ...
//
// so `StateController::StateFinish` and the record declared here are one and the same type (the
// bus tells signals apart by type). Records that stand on their own are declared in their final
// namespace right here. Records carry no behaviour; fields are in declaration order.

#include "engine/core/math.h"

namespace Template::Scripts::Signal::Records {

namespace StartMenu {
// The player lifted the first touch of a level.
struct OnStartLevel {};
}  // namespace StartMenu

namespace FinishLevelHandler {
struct FinishSignal {
  bool IsWin = false;
  int AmountOfPoints = 0;
  bool ShowPoints = false;
};
}  // namespace FinishLevelHandler

namespace StateController {
struct StateFinish {
  bool IsWin = false;
};
struct TriggerStep1 {};
struct TriggerStep2 {};
}  // namespace StateController

namespace ClickTutoralUi {
struct ClickTutorialSignal {
  bool IsActive = false;
};
struct ClickTutorialAnchorPositionSignal {
  bool IsActive = false;
  engine::Vec3 Position{0.0f};
};
}  // namespace ClickTutoralUi

}  // namespace Template::Scripts::Signal::Records

// Declared on its own, outside any namespace.
struct OnEnterSlowMo {
  bool EnableSlowMo = false;
};

namespace Project::Scripts {

struct OnStartFirstTrailer {
  bool Trigger = false;
  bool ClickedFirstTime = false;
};

struct OnStartSecondTrailer {
  bool Trigger = false;
};

}  // namespace Project::Scripts

namespace Template::Scripts::DI::Utils {

struct OnTriggerFinishAnimation {
  float Delay = 0.0f;  // seconds
};

}  // namespace Template::Scripts::DI::Utils

namespace Template::Samples::Signals {

struct InputSignalData {
  bool IsUp = false;
  bool IsDown = false;
  bool IsRight = false;
  bool IsLeft = false;
};

}  // namespace Template::Samples::Signals
