/*
 * Checks the layout and defaults of the signal records, partly while compiling and partly at run
 * time. The static assertions require plain aggregates that can be copied as bytes, and events
 * without fields where none are meant. The test then builds each record that has fields over
 * filled memory and takes it apart with a structured binding. Adding, removing, reordering or
 * retyping a field therefore breaks the build or the test, and positional initializers elsewhere
 * cannot shift unnoticed.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <new>
#include <type_traits>

#include "framework/signal/signals.h"

namespace {

namespace R = Template::Scripts::Signal::Records;

// Default-constructs a record over non-zero bytes, so a field without its own default shows.
template <class Record>
Record Fresh() {
  // Raw storage needs the record's alignment, since an unsigned char array alone guarantees only
  // 1.
  alignas(Record) unsigned char bytes[sizeof(Record)];
  std::memset(bytes, 0xA5, sizeof bytes);
  // No parentheses or braces after the type: either would zero a field that lacks its own default
  // and hide the omission. Written this way, an int without a default would keep the fill bytes
  // and read as -1515870811 instead of 0.
  Record* made = new (bytes) Record;
  Record copy = *made;
  // Placement new has no matching delete here, so the destructor is called by hand, after the copy
  // has been taken.
  made->~Record();
  return copy;
}

// Folds both checks over the whole list, so one failing record makes the constant false. Being an
// aggregate is what allows brace initialization in field order.
template <class... Records>
constexpr bool kAllPlainValues = ((std::is_aggregate_v<Records> &&
                                   std::is_trivially_copyable_v<Records>)&&...);

// Pure events carry nothing.
static_assert(std::is_empty_v<R::StartMenu::OnStartLevel>);
static_assert(std::is_empty_v<R::StateController::TriggerStep1>);
static_assert(std::is_empty_v<R::StateController::TriggerStep2>);

// A new record type has to be added to this list by hand to be covered.
static_assert(
    kAllPlainValues<R::StartMenu::OnStartLevel, R::FinishLevelHandler::FinishSignal,
                    R::StateController::StateFinish, R::StateController::TriggerStep1,
                    R::StateController::TriggerStep2, OnEnterSlowMo,
                    Project::Scripts::OnStartFirstTrailer, Project::Scripts::OnStartSecondTrailer,
                    Template::Scripts::DI::Utils::OnTriggerFinishAnimation,
                    R::ClickTutoralUi::ClickTutorialSignal,
                    R::ClickTutoralUi::ClickTutorialAnchorPositionSignal,
                    Template::Samples::Signals::InputSignalData>);

// Each record with fields: the structured binding fixes their number and order, the binding's
// address ties it to the named field, and a fresh record holds false / 0 / the zero vector.
TEST(SignalCatalogue, EveryRecordHasExactlyItsFieldsInOrderWithZeroDefaults) {
  {
    auto r = Fresh<R::FinishLevelHandler::FinishSignal>();
    // The reference matters: plain auto would bind the names to a hidden copy, and the address
    // comparisons with r would fail.
    auto& [isWin, amountOfPoints, showPoints] = r;
    static_assert(std::is_same_v<decltype(isWin), bool>);
    static_assert(std::is_same_v<decltype(amountOfPoints), int>);
    static_assert(std::is_same_v<decltype(showPoints), bool>);
    // Types alone would miss a swap of IsWin and ShowPoints, since both are bool; the addresses do
    // not.
    EXPECT_EQ(&isWin, &r.IsWin);
    EXPECT_EQ(&amountOfPoints, &r.AmountOfPoints);
    EXPECT_EQ(&showPoints, &r.ShowPoints);
    EXPECT_FALSE(isWin);
    EXPECT_EQ(amountOfPoints, 0);
    EXPECT_FALSE(showPoints);
  }
  {
    auto r = Fresh<R::StateController::StateFinish>();
    auto& [isWin] = r;
    static_assert(std::is_same_v<decltype(isWin), bool>);
    EXPECT_EQ(&isWin, &r.IsWin);
    EXPECT_FALSE(isWin);
  }
  {
    auto r = Fresh<OnEnterSlowMo>();
    auto& [enableSlowMo] = r;
    static_assert(std::is_same_v<decltype(enableSlowMo), bool>);
    EXPECT_EQ(&enableSlowMo, &r.EnableSlowMo);
    EXPECT_FALSE(enableSlowMo);
  }
  {
    auto r = Fresh<Project::Scripts::OnStartFirstTrailer>();
    auto& [trigger, clickedFirstTime] = r;
    static_assert(std::is_same_v<decltype(trigger), bool>);
    static_assert(std::is_same_v<decltype(clickedFirstTime), bool>);
    EXPECT_EQ(&trigger, &r.Trigger);
    EXPECT_EQ(&clickedFirstTime, &r.ClickedFirstTime);
    EXPECT_FALSE(trigger);
    EXPECT_FALSE(clickedFirstTime);
  }
  {
    auto r = Fresh<Project::Scripts::OnStartSecondTrailer>();
    auto& [trigger] = r;
    static_assert(std::is_same_v<decltype(trigger), bool>);
    EXPECT_EQ(&trigger, &r.Trigger);
    EXPECT_FALSE(trigger);
  }
  {
    auto r = Fresh<Template::Scripts::DI::Utils::OnTriggerFinishAnimation>();
    auto& [delay] = r;
    static_assert(std::is_same_v<decltype(delay), float>);
    EXPECT_EQ(&delay, &r.Delay);
    // The comparison is exact on purpose. The fill bytes read as a usual 32-bit float are about
    // -2.9e-16, which a tolerance would accept as zero.
    EXPECT_EQ(delay, 0.0f);
  }
  {
    auto r = Fresh<R::ClickTutoralUi::ClickTutorialSignal>();
    auto& [isActive] = r;
    static_assert(std::is_same_v<decltype(isActive), bool>);
    EXPECT_EQ(&isActive, &r.IsActive);
    EXPECT_FALSE(isActive);
  }
  {
    auto r = Fresh<R::ClickTutoralUi::ClickTutorialAnchorPositionSignal>();
    auto& [isActive, position] = r;
    static_assert(std::is_same_v<decltype(isActive), bool>);
    // decltype of a bound name gives the field's declared type, not a reference to it.
    static_assert(std::is_same_v<decltype(position), engine::Vec3>);
    EXPECT_EQ(&isActive, &r.IsActive);
    EXPECT_EQ(&position, &r.Position);
    EXPECT_FALSE(isActive);
    EXPECT_EQ(position, engine::Vec3(0.0f));
  }
  {
    auto r = Fresh<Template::Samples::Signals::InputSignalData>();
    // Four fields of one type: only the address checks below hold their order of up, down, right,
    // left.
    auto& [isUp, isDown, isRight, isLeft] = r;
    static_assert(std::is_same_v<decltype(isUp), bool>);
    static_assert(std::is_same_v<decltype(isDown), bool>);
    static_assert(std::is_same_v<decltype(isRight), bool>);
    static_assert(std::is_same_v<decltype(isLeft), bool>);
    EXPECT_EQ(&isUp, &r.IsUp);
    EXPECT_EQ(&isDown, &r.IsDown);
    EXPECT_EQ(&isRight, &r.IsRight);
    EXPECT_EQ(&isLeft, &r.IsLeft);
    EXPECT_FALSE(isUp || isDown || isRight || isLeft);
  }
}

}  // namespace
