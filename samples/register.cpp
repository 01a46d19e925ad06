#include "samples/register.h"

#include "engine/core/type_registry.h"
#include "samples/level_flow/example.h"
#include "samples/level_flow/money_example.h"
#include "services/register.h"

namespace samples {

void RegisterSampleTypes() {
  static const bool registered = [] {
    services::RegisterServiceTypes();
    auto& r = engine::TypeRegistry::Instance();
    using Template::Scripts::DI::InjectedMono;

    using Project::Scripts::Example;
    r.Register<Example>("Example")
        .Inherit<InjectedMono>()
        .Field("_text", &Example::_text)
        .Action("OnWin", &Example::OnWin)
        .Action("OnFail", &Example::OnFail);

    using Template::Samples::Monetization::MoneyExample;
    r.Register<MoneyExample>("MoneyExample")
        .Inherit<InjectedMono>()
        .Field("MoneyText", &MoneyExample::MoneyText)
        .Field("Decrement", &MoneyExample::Decrement)
        .Action("OnIncrepemtnWith10", &MoneyExample::OnIncrepemtnWith10)
        .Action("OnDecrementWith20", &MoneyExample::OnDecrementWith20);
    return true;
  }();
  (void)registered;
}

}  // namespace samples
