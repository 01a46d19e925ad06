/*
 * Tests callbacks that WaitSystem runs after a time or on the next frame. The fixture loads a
 * system object and a caller object, and each callback leaves a line in the shared journal once it
 * runs. Stepping a fixed number of frames, 60 to the second, then shows whether a wait ended when
 * it should. The tests also separate two owners: waits started on the system depend on the
 * system's object, while a Utils routine depends on the component that started it.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "engine/core/log.h"
#include "framework/runtime/wait_system.h"
#include "tests/framework/probes.h"
#include "tests/support/scene_fixture.h"

namespace {

using engine::LogLevel;
using Template::Scripts::Runtime::Utils;
using Template::Scripts::Runtime::WaitSystem;
using test::fw::Journal;
using test::fw::Thing;
using Strings = std::vector<std::string>;

class Waits : public test::SceneFixture {
 protected:
  Waits() {
    test::fw::RegisterProbes();
    // The journal is shared by the whole process, so lines from an earlier test would otherwise
    // count here.
    Journal().clear();
    LoadScene(R"({"objects": [
      {"name": "System", "components": [{"type": "WaitSystem"}]},
      {"name": "Caller", "components": [{"type": "Thing"}]}
    ]})");
    wait = Object("/System").GetComponent<WaitSystem>();
    caller = Object("/Caller").GetComponent<Thing>();
  }
  // The text is captured by value because the callback runs after this function has returned.
  std::function<void()> Note(std::string text) {
    return [text] { Journal().push_back(text); };
  }
  WaitSystem* wait = nullptr;
  Thing* caller = nullptr;
};

TEST_F(Waits, TimedWaitsCountScaledTimeAndStandStillAtTimeScaleZero) {
  engine::Time::SetTimeScale(0.0f);
  wait->WaitRoutine(2.0f, caller, Note("done"));
  Frames(300);  // five seconds of frozen time
  EXPECT_TRUE(Journal().empty());
  engine::Time::SetTimeScale(1.0f);
  // 119 frames are about 1.98 s, just short of the 2 s. Two more make 121 frames, one more than
  // the exact count, which leaves room for rounding in the summed frame times.
  Frames(119);
  EXPECT_TRUE(Journal().empty());
  Frames(2);
  EXPECT_EQ(Journal(), (Strings{"done"}));
}

TEST_F(Waits, FrameWaitsCallBackOnTheNextFrame) {
  wait->WaitFrameRoutine(caller, Note("frame"));
  EXPECT_TRUE(Journal().empty());
  Frames(1);
  EXPECT_EQ(Journal(), (Strings{"frame"}));
}

TEST_F(Waits, AWaitBelongsToTheWaitSystemNotToItsCaller) {
  wait->WaitRoutine(0.5f, caller, Note("still called"));
  // Stops the routines of the caller, yet the wait still ends: it runs on the system, and 40
  // frames are about 0.67 s, past the 0.5 s.
  caller->StopAllRoutines();
  Frames(40);
  EXPECT_EQ(Journal(), (Strings{"still called"}));
}

TEST_F(Waits, DeactivatingOrDestroyingTheSystemObjectDropsEveryPendingWait) {
  wait->WaitRoutine(0.5f, caller, Note("timed"));
  wait->WaitFrameRoutine(caller, Note("frame"));
  Object("/System").SetActive(false);
  Frames(60);
  // Reactivating must not revive the waits, though another full second passes.
  Object("/System").SetActive(true);
  Frames(60);
  EXPECT_TRUE(Journal().empty());

  // Destruction takes effect at the end of the frame: waits due later never call back.
  wait->WaitRoutine(0.5f, caller, Note("timed"));
  engine::Destroy(Object("/System"));
  Frames(60);
  EXPECT_TRUE(Journal().empty());
}

TEST_F(Waits, AFailingCallbackIsLoggedOnceAndOtherWaitsGoOn) {
  engine::LogCapture log;
  wait->WaitRoutine(0.1f, caller, [] { throw std::runtime_error("callback broke"); });
  wait->WaitRoutine(0.2f, caller, Note("later"));
  // The waits end after about 6 and 12 frames, so 20 frames cover both and show that the first
  // failure did not stop the second.
  Frames(20);
  EXPECT_EQ(Journal(), (Strings{"later"}));
  ASSERT_EQ(log.Count(LogLevel::Error), 1u);
  const std::string text = log.Records().back().text;
  EXPECT_NE(text.find("deferred callback failed: callback broke\n 0# "), std::string::npos)
      << text;  // what failed, then the stack
}

TEST_F(Waits, CallbacksWithoutALiveTargetAreSkippedSilently) {
  engine::LogCapture log;
  wait->WaitRoutine(0.1f, nullptr, Note("no target"));
  wait->WaitRoutine(0.1f, caller, Note("destroyed target"));
  // The wait is already pending when its target goes, so the target has to be checked when the
  // wait ends.
  engine::Destroy(*caller);
  Frames(20);
  EXPECT_TRUE(Journal().empty());
  EXPECT_EQ(log.Count(LogLevel::Error), 0u);
}

TEST_F(Waits, AnEmptyCallbackFailsAtTheEndOfTheWait) {
  engine::LogCapture log;
  wait->WaitRoutine(0.1f, caller, std::function<void()>());
  // An empty function is accepted when the wait starts; the error appears only once the time is
  // up.
  EXPECT_EQ(log.Count(LogLevel::Error), 0u);
  Frames(20);
  EXPECT_TRUE(log.Contains(LogLevel::Error, "no callback"));
}

TEST_F(Waits, AHandleCancelsItsWaitOnly) {
  const auto handle = wait->WaitRoutine(0.1f, caller, Note("cancelled"));
  // Same length and same caller, so only the handle tells the two waits apart.
  wait->WaitRoutine(0.1f, caller, Note("kept"));
  wait->Cancel(handle);
  Frames(20);
  EXPECT_EQ(Journal(), (Strings{"kept"}));
}

TEST_F(Waits, MemberFunctionCallbacks) {
  caller->label = "caller";
  wait->WaitRoutine(0.25f, caller, &Thing::Mark);
  // 14 frames are about 0.23 s, short of 0.25 s, and 16 are about 0.27 s.
  Frames(14);
  EXPECT_TRUE(Journal().empty());
  Frames(2);
  EXPECT_EQ(Journal(), (Strings{"caller.Mark"}));
}

TEST_F(Waits, UtilsWaitForSecondsDiesWithItsCallersRoutines) {
  caller->StartRoutine(Utils::WaitForSeconds(0.1f, Note("first")));
  Frames(10);
  EXPECT_EQ(Journal(), (Strings{"first"}));
  caller->StartRoutine(Utils::WaitForSeconds(0.1f, Note("second")));
  // Here the caller runs the routine itself, so stopping its routines does cancel the wait, unlike
  // a wait started on the system.
  caller->StopAllRoutines();
  Frames(20);
  EXPECT_EQ(Journal(), (Strings{"first"}));
}

}  // namespace
