/*
 * Describes the services' component types to the engine's type registry: each gets a string name
 * and, where needed, its injectable base, its listed fields and its callable actions. One function
 * does it all, in a fixed order: framework and engine types first, then the audio switch, then the
 * services themselves. The work sits in the initialiser of a local static, so calling the function
 * again after it has succeeded changes nothing.
 */
#include "services/register.h"

#include "engine/anim/animator.h"
#include "engine/audio/audio.h"
#include "engine/audio/sound_components.h"
#include "engine/core/type_registry.h"
#include "engine/ui/ui_types.h"
#include "framework/register.h"
#include "services/ads/ads_system.h"
#include "services/analytics/analytics.h"
#include "services/levels/first_scene.h"
#include "services/levels/scene_progression.h"
#include "services/monetization/money_system.h"
#include "services/settings/settings_handler.h"
#include "services/sound/game_sounds.h"
#include "services/ui/helpers/level_text.h"
#include "services/ui/helpers/money_text.h"
#include "services/ui/progress/level_progress_feed.h"
#include "services/ui/progress/ui_progress_view.h"
#include "services/ui/start_menu/start_menu.h"
#include "services/ui/tutorial/click_tutoral_ui.h"
#include "services/ui/win_lose/finish_level_handler.h"
#include "services/ui/win_lose/finish_view.h"

namespace services {

// The language runs the static's initialiser on the first call and makes concurrent callers wait
// for it. If something inside throws, the static stays uninitialised and the next call starts
// again from the top, repeating the steps that had already succeeded. Nothing called from the
// initialiser may call this function again, since re-entering it is undefined behaviour.
void RegisterServiceTypes() {
  static const bool registered = [] {
    // The injectable bases and the UI widgets the services' fields name come first.
    framework::RegisterFrameworkTypes();
    engine::RegisterUiTypes();
    // These calls stay ahead of the service registrations, like the UI one, so that the engine's
    // types are already known when the chains below run.
    engine::RegisterAnimTypes();
    engine::RegisterAudioTypes();
    // Every sound follows the player's switch, kept in the preferences.
    engine::Audio::SetSwitch(&Template::Scripts::Utils::SettingsTemplate::SettingsHandler::IsSound);

    namespace TS = Template::Scripts;
    using TS::DI::InjectedMono;
    auto& r = engine::TypeRegistry::Instance();

    // This type and the next two derive from engine::Behaviour directly, so they have no Inherit
    // call. They list no fields either: their state is set up in code, for instance the money,
    // which Awake reads from the preferences.
    r.Register<TS::Analytics::AnalyticsHandler>("AnalyticsHandler");
    r.Register<TS::Ads::AdsSystem>("AdsSystem");
    r.Register<TS::Monetization::MoneySystem>("MoneySystem");

    // The _analytics member is not listed as a field because it is an injection slot, constructed
    // with its owner.
    r.Register<TS::Levels::SceneProgression>("SceneProgression").Inherit<InjectedMono>();
    // The namespace and the class share one name, hence the doubled qualifier.
    r.Register<TS::FirstScene::FirstScene>("FirstScene").Inherit<InjectedMono>();

    using TS::UI::StartMenu::StartMenu;
    r.Register<StartMenu>("StartMenu").Inherit<InjectedMono>().Field("_view", &StartMenu::_view);

    using TS::UI::Helpers::LevelText;
    // The quoted names are plain literals, separate from the member pointers beside them: renaming
    // a member in C++ forces a change to the pointer but leaves the registered name as it was.
    r.Register<LevelText>("LevelText")
        .Inherit<InjectedMono>()
        .Field("_usePrefix", &LevelText::_usePrefix);
    r.Register<TS::UI::Helpers::MoneyText>("MoneyText").Inherit<InjectedMono>();

    using TS::UI::WinLose::FinishView;
    // Field takes the address of a data member, Action that of a method to be called by name. The
    // two differ here: _onPress is held by the view, OnCollect is invoked on it.
    r.Register<FinishView>("FinishView")
        .Inherit<InjectedMono>()
        .Field("_earn", &FinishView::_earn)
        .Field("_earnText", &FinishView::_earnText)
        .Field("_view", &FinishView::_view)
        .Field("_onPress", &FinishView::_onPress)
        .Action("OnCollect", &FinishView::OnCollect);

    using TS::UI::WinLose::FinishLevelHandler;
    r.Register<FinishLevelHandler>("FinishLevelHandler")
        .Inherit<InjectedMono>()
        .Field("_success", &FinishLevelHandler::_success)
        .Field("_fail", &FinishLevelHandler::_fail)
        .Field("_uiDelay", &FinishLevelHandler::_uiDelay)
        .Action("OnPressNext", &FinishLevelHandler::OnPressNext)
        .Action("OnPressReplay", &FinishLevelHandler::OnPressReplay);

    using TS::Utils::SettingsTemplate::SettingsHandler;
    // Registered without the injectable base. The audio switch set above takes IsSound without any
    // object, so it does not depend on an instance of this type existing.
    r.Register<SettingsHandler>("SettingsHandler")
        .Field("_url", &SettingsHandler::_url)
        .Field("_view", &SettingsHandler::_view)
        .Field("_hapticOn", &SettingsHandler::_hapticOn)
        .Field("_hapticOff", &SettingsHandler::_hapticOff)
        .Field("_blocker", &SettingsHandler::_blocker)
        .Field("_soundOn", &SettingsHandler::_soundOn)
        .Field("_soundOff", &SettingsHandler::_soundOff)
        .Action("OpenView", &SettingsHandler::OpenView)
        .Action("CloseView", &SettingsHandler::CloseView)
        .Action("OnEnableHaptic", &SettingsHandler::OnEnableHaptic)
        .Action("OnDisableHaptic", &SettingsHandler::OnDisableHaptic)
        .Action("OnEnableSound", &SettingsHandler::OnEnableSound)
        .Action("OnDisableSound", &SettingsHandler::OnDisableSound)
        .Action("OpenPrivacyPolicy", &SettingsHandler::OpenPrivacyPolicy);

    using TS::UI::Tutorial::ClickTutoralUi;
    r.Register<ClickTutoralUi>("ClickTutoralUi")
        .Inherit<InjectedMono>()
        .Field("_view", &ClickTutoralUi::_view)
        .Field("_animator1", &ClickTutoralUi::_animator1)
        .Field("_realTimeDelay", &ClickTutoralUi::_realTimeDelay);

    using TS::UI::Progress::UiProgressViewBar;
    r.Register<UiProgressViewBar>("UiProgressViewBar")
        .Field("_currentLevelText", &UiProgressViewBar::_currentLevelText)
        .Field("_nextLevelText", &UiProgressViewBar::_nextLevelText)
        .Field("_bar", &UiProgressViewBar::_bar);
    using TS::UI::Progress::UiProgressView;
    r.Register<UiProgressView>("UiProgressView")
        .Field("_panel", &UiProgressView::_panel)
        .Field("_viewBar", &UiProgressView::_viewBar);
    r.Register<TS::UI::Progress::LevelProgressFeed>("LevelProgressFeed")
        .Inherit<InjectedMono>()
        .Field("_view", &TS::UI::Progress::LevelProgressFeed::_view);
    using TS::Sound::GameSounds;
    // These fields carry no underscore, and the registered names follow the members exactly.
    r.Register<GameSounds>("GameSounds")
        .Inherit<InjectedMono>()
        .Field("Tap", &GameSounds::Tap)
        .Field("Throw", &GameSounds::Throw)
        .Field("Freeze", &GameSounds::Freeze)
        .Field("Grab", &GameSounds::Grab)
        .Field("Green", &GameSounds::Green)
        .Field("Resume", &GameSounds::Resume)
        .Field("Lose", &GameSounds::Lose)
        .Field("Coin", &GameSounds::Coin)
        .Field("Volume", &GameSounds::Volume);
    // The value only initialises the static; what counts is that the block has finished. A new
    // service type has to be registered above this line.
    return true;
  }();
  (void)registered;
}

}  // namespace services
