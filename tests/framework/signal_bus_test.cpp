/*
 * Pins down what SignalBus promises: order of delivery, one copy of the record per handler, and
 * what happens when handlers throw, fire again or change the subscriptions while they run.
 * Handlers append to a shared list of strings, and each test compares that list with the exact
 * sequence it expects, so a missing, extra or misplaced call fails. Most tests use the Bus
 * fixture, whose targets share its journal. The last test fires records from the real catalogue
 * through a bus of its own.
 */
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/core/log.h"
#include "framework/signal/signal_bus.h"
#include "framework/signal/signals.h"

namespace {

using engine::LogLevel;
using Template::Scripts::Signal::SignalBus;
using Strings = std::vector<std::string>;

struct Hit {
  int value = 0;
};
struct Look {  // same fields as Hit, a different signal
  int value = 0;
};

// A handler's target: a plain engine object that writes what it received into a shared journal.
class Target : public engine::Object {
 public:
  // In the initializers, name and journal on the right are the parameters. The target keeps a
  // pointer to the journal, so the journal must outlive it.
  Target(std::string name, Strings& journal) : name(std::move(name)), journal(&journal) {}
  void OnHit(Hit hit) { journal->push_back(name + ":" + std::to_string(hit.value)); }
  void OnHitRef(const Hit& hit) { journal->push_back(name + "&" + std::to_string(hit.value)); }
  void OnLook(Look look) { journal->push_back(name + " looks " + std::to_string(look.value)); }
  void Spoil(Hit hit) {
    // Changes only this handler's own parameter; a later handler that still receives the fired
    // value shows that copies are not shared.
    hit.value = -1;
    journal->push_back(name + " spoiled " + std::to_string(hit.value));
  }
  void Throw(Hit) { throw std::runtime_error("handler broke"); }
  void Leave(Hit hit) {
    // Unsubscribes before writing, so the journal entry proves that a handler can finish after its
    // own subscription is gone. The bus pointer must be set before this method is delivered to.
    bus->UnSub(this, &Target::Leave);
    journal->push_back(name + " left " + std::to_string(hit.value));
  }

  std::string name;
  Strings* journal;
  SignalBus* bus = nullptr;
};

// GoogleTest builds a new fixture for each test, so bus and journal start empty. The journal is
// declared before the targets that point to it, and is therefore destroyed after them.
class Bus : public ::testing::Test {
 protected:
  SignalBus bus;
  Strings journal;
  Target a{"a", journal};
  Target b{"b", journal};
};

class Special final : public Target {
 public:
  using Target::Target;
};

TEST_F(Bus, DeliversInSubscriptionOrderTwiceForDuplicatesAndOnlyToItsType) {
  Special special("special", journal);
  bus.Sub(&a, &Target::OnHit).Sub(&b, &Target::OnHitRef).Sub(&a, &Target::OnHit);
  bus.Sub(&special, &Target::OnHit);  // a base-class method on a subclass target
  // With the method as a template argument, the record type, here Look, comes from its parameter.
  bus.Sub<&Target::OnLook>(&b);
  // Fire returns the bus itself, which is what lets other tests chain calls.
  EXPECT_EQ(&bus.Fire(Hit{7}), &bus);
  EXPECT_EQ(journal, (Strings{"a:7", "b&7", "a:7", "special:7"}));
  journal.clear();
  bus.Fire(Look{1});
  EXPECT_EQ(journal, (Strings{"b looks 1"}));
}

TEST_F(Bus, EveryHandlerGetsItsOwnCopy) {
  bus.Sub(&a, &Target::Spoil).Sub(&b, &Target::OnHit);
  // Takes its copy by reference and overwrites it with 99. The b subscribed after it must still
  // write 3, just as the b before it must not see the -1 from Spoil.
  bus.Sub<Hit>(&a, [this](Hit& h) {
    journal.push_back("lambda:" + std::to_string(h.value));
    h.value = 99;
  });
  bus.Sub(&b, &Target::OnHit);
  bus.Fire(Hit{3});
  EXPECT_EQ(journal, (Strings{"a spoiled -1", "b:3", "lambda:3", "b:3"}));
}

TEST_F(Bus, HandlersGetTheRecordAsFiredWhenTheSendersVariableChanges) {
  Hit state{1};
  // Changes the sender's variable in the middle of the delivery. Both later handlers must still
  // report 1, including OnHitRef, which takes a reference and would show 2 if it were bound to
  // state itself.
  bus.Sub<Hit>(&a, [&state](Hit) { state.value = 2; });
  bus.Sub(&b, &Target::OnHit).Sub(&b, &Target::OnHitRef);
  bus.Fire(state);
  EXPECT_EQ(journal, (Strings{"b:1", "b&1"}));
  EXPECT_EQ(state.value, 2);
}

TEST_F(Bus, AThrowingHandlerIsLoggedWithItsStackAndDeliveryGoesOn) {
  engine::LogCapture log;
  bus.Sub(&a, &Target::OnHit).Sub(&b, &Target::Throw).Sub(&b, &Target::OnHit);
  // The exception stays inside Fire: b's second subscription still runs, and the failure shows up
  // only as one logged error.
  EXPECT_NO_THROW(bus.Fire(Hit{1}));
  EXPECT_EQ(journal, (Strings{"a:1", "b:1"}));
  ASSERT_EQ(log.Count(LogLevel::Error), 1u);
  const std::string text = log.Records().back().text;
  EXPECT_NE(text.find("Hit failed"), std::string::npos) << text;
  EXPECT_NE(text.find("handler broke"), std::string::npos);
  EXPECT_NE(text.find('\n'), std::string::npos);  // the stack follows
}

TEST_F(Bus, HandlersWithoutALiveTargetAndEmptyEntriesAreSkipped) {
  auto doomed = std::make_unique<Target>("doomed", journal);
  bus.Sub<Hit>(nullptr, [this](Hit) { journal.push_back("no target"); });
  bus.Sub(doomed.get(), &Target::OnHit);
  // A bare nullptr would carry no method type; the cast supplies the record type Hit while leaving
  // nothing to call.
  bus.Sub(&a, static_cast<void (Target::*)(Hit)>(nullptr));
  bus.Sub<Hit>(&a, std::function<void(Hit)>());
  bus.Sub(&b, &Target::OnHit);
  doomed.reset();  // calling it now would touch freed memory
  bus.Fire(Hit{2});
  EXPECT_EQ(journal, (Strings{"b:2"}));
  // The five are the null target, the destroyed one, the null method, the empty function and the
  // one working handler. Skipping an entry does not remove it.
  EXPECT_EQ(bus.HandlerCount<Hit>(), 5u);  // kept, never called
}

TEST_F(Bus, NestedFireCompletesBeforeTheOuterDeliveryGoesOn) {
  bus.Sub<Hit>(&a, [this](Hit h) {
    journal.push_back("outer " + std::to_string(h.value));
    // Only value 1 fires again, which ends the recursion. Firing Hit 2 runs both Hit handlers,
    // then Look 5 runs, and only after that does b receive the outer Hit 1.
    if (h.value == 1) bus.Fire(Hit{2});
    if (h.value == 1) bus.Fire(Look{5});
  });
  bus.Sub(&b, &Target::OnHit).Sub(&b, &Target::OnLook);
  bus.Fire(Hit{1});
  EXPECT_EQ(journal, (Strings{"outer 1", "outer 2", "b:2", "b looks 5", "b:1"}));
}

TEST_F(Bus, FiringAnUnsubscribedTypeDoesNothingAndLaterSubscriptionsWork) {
  EXPECT_EQ(&bus.Fire(Hit{1}), &bus);
  EXPECT_TRUE(journal.empty());
  bus.Sub(&a, &Target::OnHit);
  bus.Fire(Hit{2});
  EXPECT_EQ(journal, (Strings{"a:2"}));
}

TEST_F(Bus, ClearAndDisposeForgetEverySubscription) {
  for (bool dispose : {false, true}) {
    journal.clear();
    bus.Sub(&a, &Target::OnHit).Sub(&a, &Target::OnLook);
    // The first round checks Clear and the second Dispose against the same expectations, including
    // that the bus accepts new subscriptions afterwards.
    dispose ? bus.Dispose() : bus.Clear();
    bus.Fire(Hit{1}).Fire(Look{1});
    EXPECT_TRUE(journal.empty());
    EXPECT_EQ(bus.HandlerCount<Hit>(), 0u);
    bus.Sub(&b, &Target::OnHit).Fire(Hit{3});
    EXPECT_EQ(journal, (Strings{"b:3"}));
    // Drops b's subscription so that the second round starts from an empty bus.
    bus.Clear();
  }
}

// Of a, b, a the first a goes, which leaves b before a. Removing the last one instead would give
// a:4 before b:4.
TEST_F(Bus, UnSubRemovesTheFirstMatchingSubscription) {
  bus.Sub(&a, &Target::OnHit).Sub(&b, &Target::OnHit).Sub(&a, &Target::OnHit);
  bus.Sub<&Target::OnHitRef>(&a);
  bus.UnSub(&a, &Target::OnHit).UnSub(&b, &Target::OnHitRef);  // the second matches nothing
  bus.UnSub<&Target::OnHitRef>(&a);
  bus.Fire(Hit{4});
  EXPECT_EQ(journal, (Strings{"b:4", "a:4"}));
}

// Each subscription is removed through the other way of naming the method: a's was added at
// compile time and is removed at run time, b's OnHitRef the reverse. Only b's OnHit is left.
TEST_F(Bus, AMethodNamedAtCompileTimeOrRunTimeIsOneSubscription) {
  bus.Sub<&Target::OnHit>(&a).Sub(&b, &Target::OnHitRef).Sub<&Target::OnHit>(&b);
  bus.UnSub(&a, &Target::OnHit).UnSub<&Target::OnHitRef>(&b);
  bus.Fire(Hit{3});
  EXPECT_EQ(journal, (Strings{"b:3"}));
}

// Changing the subscriptions of the type being delivered, from inside a handler.
TEST_F(Bus, SubscriptionChangesDuringDeliveryAreSafeAndDefined) {
  // Each case changes the subscriptions once, from the first handler. The list first is the
  // journal of that delivery, and second that of the next Fire, which shows what the change left
  // behind.
  struct Case {
    const char* name;
    std::function<void(SignalBus&, Target&, Target&)> during;
    Strings first;
    Strings second;
  } cases[] = {
      {"a handler added now runs from the next Fire on",
       [](SignalBus& bus, Target&, Target& b) { bus.Sub(&b, &Target::OnHitRef); },
       {"mid", "a:1"},
       {"mid", "a:2", "b&2"}},
      {"a later handler removed now is not called again",
       [](SignalBus& bus, Target& a, Target&) { bus.UnSub(&a, &Target::OnHit); },
       {"mid"},
       {"mid"}},
      {"clearing the bus stops the rest of the delivery",
       [](SignalBus& bus, Target&, Target&) { bus.Clear(); },
       {"mid"},
       {}},
      {"a record type new to the bus, then one more of this type",
       [](SignalBus& bus, Target&, Target& b) {
         struct Unseen {};  // first used here: the bus grows its table of types
         bus.Sub<Unseen>(&b, [](Unseen) {});
         bus.Sub(&b, &Target::OnHitRef);
       },
       {"mid", "a:1"},
       {"mid", "a:2", "b&2"}},
      {"clearing, then subscribing again",
       [](SignalBus& bus, Target&, Target& b) {
         // Clearing ends the current delivery even though a new handler is added at once: the
         // first Fire gives only "mid", and the second reaches only the new subscription.
         bus.Clear();
         bus.Sub(&b, &Target::OnHit);
       },
       {"mid"},
       {"b:2"}},
  };
  for (const Case& c : cases) {
    // A bus per case keeps one case's subscriptions out of the next.
    SignalBus local;
    journal.clear();
    bool once = false;
    auto during = c.during;
    local.Sub<Hit>(&a, [&, during](Hit) {
      journal.push_back("mid");
      // Without this flag the second Fire would change the subscriptions again, and its journal
      // would no longer show the effect of a single change.
      if (!once) {
        once = true;
        during(local, a, b);
      }
    });
    local.Sub(&a, &Target::OnHit);
    local.Fire(Hit{1});
    EXPECT_EQ(journal, c.first) << c.name;
    journal.clear();
    local.Fire(Hit{2});
    EXPECT_EQ(journal, c.second) << c.name;
  }
}

// In the first Fire, Leave removes itself and writes, the first lambda removes Spoil before its
// turn, and the second removes b's OnHit. The second Fire finds only the two lambdas, whose UnSub
// calls now match nothing.
TEST_F(Bus, AHandlerMayRemoveItselfOrALaterOneWhileRunning) {
  a.bus = &bus;
  bus.Sub(&a, &Target::Leave);
  bus.Sub<Hit>(&a, [this](Hit) {
    journal.push_back("self");
    bus.UnSub(&a, &Target::Spoil);
  });
  bus.Sub(&a, &Target::Spoil);
  bus.Sub<Hit>(&b, [this](Hit h) {
    bus.UnSub(&b, &Target::OnHit);
    journal.push_back("after " + std::to_string(h.value));
  });
  bus.Sub(&b, &Target::OnHit);
  bus.Fire(Hit{1}).Fire(Hit{2});
  EXPECT_EQ(journal, (Strings{"a left 1", "self", "after 1", "self", "after 2"}));
}

// Method pointers are called on the right object whatever the class layout: a virtual method
// reaches the override, and an engine object that is not the first base still gets its own call.
struct Padding {
  virtual ~Padding() = default;
  // A base with data and a virtual table ahead of Voice normally puts the engine::Object part of
  // an Echo at another address than the Echo itself, so a bus that mixed up the two pointers would
  // call on the wrong one.
  long long pad = 7;
};
class Voice : public engine::Object {
 public:
  explicit Voice(Strings& journal) : journal(&journal) {}
  virtual void OnHit(Hit hit) { journal->push_back("voice:" + std::to_string(hit.value)); }
  void OnHitRef(const Hit& hit) { journal->push_back("voice&" + std::to_string(hit.value)); }
  Strings* journal;
};
class Echo final : public Padding, public Voice {
 public:
  using Voice::Voice;
  void OnHit(Hit hit) override { journal->push_back("echo:" + std::to_string(hit.value)); }
};

TEST_F(Bus, MethodsReachOverridesAndObjectsThatAreNotTheFirstBase) {
  Echo echo(journal);
  Voice voice(journal);
  bus.Sub(&echo, &Voice::OnHit).Sub(&echo, &Voice::OnHitRef).Sub(&voice, &Voice::OnHit);
  // The same override is reached through a different method pointer, and this counts as a separate
  // subscription: removing &Voice::OnHit below leaves it in place, hence "echo:2".
  bus.Sub(&echo, &Echo::OnHit);
  bus.Fire(Hit{1});
  EXPECT_EQ(journal, (Strings{"echo:1", "voice&1", "voice:1", "echo:1"}));
  journal.clear();
  bus.UnSub(&echo, &Voice::OnHit).UnSub(&echo, &Voice::OnHitRef).UnSub(&voice, &Voice::OnHitRef);
  bus.Fire(Hit{2});  // voice never took OnHitRef: nothing more removed
  EXPECT_EQ(journal, (Strings{"voice:2", "echo:2"}));
}

TEST(SignalCatalogue, RecordsKeepTheirFieldsInOrderAndStayDistinct) {
  namespace R = Template::Scripts::Signal::Records;
  R::FinishLevelHandler::FinishSignal finish{true, 20, true};
  EXPECT_TRUE(finish.IsWin);
  EXPECT_EQ(finish.AmountOfPoints, 20);
  R::ClickTutoralUi::ClickTutorialAnchorPositionSignal anchor{true, {1.0f, 2.0f, 3.0f}};
  EXPECT_EQ(anchor.Position.y, 2.0f);
  Project::Scripts::OnStartFirstTrailer first{true, false};
  EXPECT_FALSE(first.ClickedFirstTime);
  Template::Scripts::DI::Utils::OnTriggerFinishAnimation finishAnimation{3.0f};
  EXPECT_EQ(finishAnimation.Delay, 3.0f);

  SignalBus bus;
  Strings journal;
  Target t{"t", journal};
  // A lambda with an auto parameter has no single record type to deduce, so the type is named.
  // Both step records are empty, which leaves their type as the only thing that can tell them
  // apart.
  bus.Sub<R::StateController::TriggerStep1>(&t, [&](auto) { journal.push_back("step1"); });
  bus.Sub<R::StateController::TriggerStep2>(&t, [&](auto) { journal.push_back("step2"); });
  bus.Sub<OnEnterSlowMo>(
      &t, [&](OnEnterSlowMo s) { journal.push_back(s.EnableSlowMo ? "slow" : "fast"); });
  bus.Fire(R::StateController::TriggerStep2{}).Fire(OnEnterSlowMo{true});
  // Nothing subscribed to this type, so it must add nothing to the journal.
  bus.Fire(Template::Samples::Signals::InputSignalData{true, false, false, false});
  EXPECT_EQ(journal, (Strings{"step2", "slow"}));
}

}  // namespace
