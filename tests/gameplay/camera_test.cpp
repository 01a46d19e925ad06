/*
 * Fires the finish-animation signal at a scene with a camera and a rig of path points, then steps
 * frames to check when and where the camera flies. A test builds its scene from JSON text, fires
 * the signal with a delay in seconds, and counts frames at 60 per second: the delay, the flight
 * and a few to spare. Positions are taken when the signal is fired but the turn only later, so
 * some tests move points in between. Others cover frozen time, repeated or absent points, and the
 * canvas that receives the camera.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/ui/canvas.h"
#include "framework/signal/signals.h"
#include "gameplay/camera_handler.h"
#include "tests/gameplay/control_fixture.h"

namespace {

using engine::Vec3;
using Template::Scripts::DI::Utils::CameraHandler;
using Template::Scripts::DI::Utils::OnTriggerFinishAnimation;

constexpr int kFlightFrames = 120;  // 2 s at 60 frames per second

// Returns a run of objects without enclosing brackets, so a test can append more after a comma.
// The points become Rig's children; an empty string leaves a rig without any.
std::string CameraScene(const std::string& points) {
  return R"({"name": "Camera", "tag": "MainCamera", "transform": {"position": [0, 2, -10]},
             "components": [{"type": "Camera"}]},
            {"name": "Rig", "components": [{"type": "CameraHandler"}], "children": [)" +
         points + "]}";
}

constexpr const char* kThreePoints = R"(
  {"name": "P1", "transform": {"position": [0, 3, -8]}},
  {"name": "P2", "transform": {"position": [2, 4, -6]}},
  {"name": "P3", "transform": {"position": [4, 4, -4], "rotation": [0, 20, 0]}})";

class CameraTest : public control_test::ControlFixture {
 protected:
  engine::Node& CameraNode() { return Object("/Camera").node(); }
  static void ExpectNear(const Vec3& a, const Vec3& b) {
    EXPECT_NEAR(glm::distance(a, b), 0.0f, 1e-3f) << a.x << "," << a.y << "," << a.z;
  }
};

// A flight asked for while another waits keeps the points as they stood when it was asked, and
// so does the one waiting.
TEST_F(CameraTest, AFlightAskedWhileOneWaitsKeepsItsOwnPoints) {
  Start(CameraScene(kThreePoints));
  Bus().Fire(OnTriggerFinishAnimation{3.0f});
  Object("/Rig/P3").node().SetPosition(Vec3(40, 0, 0));
  Bus().Fire(OnTriggerFinishAnimation{0.5f});
  // The second flight starts after 30 frames and is over by frame 155, before the first begins at
  // frame 180. The 150 frames that follow reach frame 305, past the first flight's end at 300.
  Frames(30 + kFlightFrames + 5);
  ExpectNear(CameraNode().position(), Vec3(40, 0, 0));
  Frames(150);  // the first, from 3 s on
  ExpectNear(CameraNode().position(), Vec3(4, 4, -4));
}

TEST_F(CameraTest, FliesThroughThePositionsOfSignalTimeAndTurnsByTheLastAnglesOfFlightTime) {
  Start(CameraScene(kThreePoints));
  auto& handler = Component<CameraHandler>("/Rig");
  EXPECT_EQ(handler._camera.Get(), Object("/Camera").GetComponent<engine::Camera>());
  ASSERT_EQ(handler._pathPoints.size(), 3u);

  Bus().Fire(OnTriggerFinishAnimation{1.0f});
  // Moved and turned while the flight waits: the positions are already taken, the angle is not.
  Object("/Rig/P3").node().SetPosition(Vec3(40, 0, 0));
  Object("/Rig/P3").node().SetEulerAngles(Vec3(0, 90, 0));
  // These 50 frames stay short of the 60 that make up the 1 s delay, so the camera must still be
  // where the scene put it.
  Frames(50);
  ExpectNear(CameraNode().position(), Vec3(0, 2, -10));

  Frames(10 + kFlightFrames + 5);
  ExpectNear(CameraNode().position(), Vec3(4, 4, -4));
  // A quaternion and its negative are the same rotation, hence the absolute value. The angle is
  // the 90 set during the wait, not the 20 from the scene.
  EXPECT_NEAR(std::abs(glm::dot(CameraNode().rotation(), engine::Euler(0, 90, 0))), 1.0f, 1e-4f);
  Frames(30);  // and it stays there
  ExpectNear(CameraNode().position(), Vec3(4, 4, -4));
}

TEST_F(CameraTest, TheTurnIsAddedToTheCameraRotation) {
  Start(R"({"name": "Camera", "tag": "MainCamera", "transform": {"rotation": [0, 30, 0]},
             "components": [{"type": "Camera"}]},
            {"name": "Rig", "components": [{"type": "CameraHandler"}], "children": [
              {"name": "P1", "transform": {"position": [0, 0, 5], "rotation": [0, 45, 0]}}]})");
  Bus().Fire(OnTriggerFinishAnimation{0.0f});
  Frames(kFlightFrames + 5);
  // The camera starts at 30 degrees and the point adds 45, so 75 is expected rather than 45.
  EXPECT_NEAR(std::abs(glm::dot(CameraNode().rotation(), engine::Euler(0, 75, 0))), 1.0f, 1e-4f);
}

TEST_F(CameraTest, NoFlightWhileTimeIsFrozen) {
  Start(CameraScene(kThreePoints));
  Bus().Fire(OnTriggerFinishAnimation{0.5f});
  engine::Time::SetTimeScale(0.0f);
  // At normal speed 300 frames would be 5 s, twice the 2.5 s that delay and flight need, so a
  // timer that ignored the time scale would have moved the camera.
  Frames(300);
  ExpectNear(CameraNode().position(), Vec3(0, 2, -10));
  engine::Time::SetTimeScale(1.0f);
  Frames(30 + kFlightFrames + 5);
  ExpectNear(CameraNode().position(), Vec3(4, 4, -4));
}

TEST_F(CameraTest, RepeatedPointsMakeNoSegmentOfNoLength) {
  Start(CameraScene(R"(
    {"name": "P1", "transform": {"position": [0, 3, -8]}},
    {"name": "P1again", "transform": {"position": [0, 3, -8]}},
    {"name": "P2", "transform": {"position": [4, 4, -4]}},
    {"name": "P2again", "transform": {"position": [4, 4, -4]}})"));
  Bus().Fire(OnTriggerFinishAnimation{0.0f});
  for (int frame = 0; frame < kFlightFrames + 5; ++frame) {
    Frames(1);
    const Vec3 p = CameraNode().position();
    // Dividing by the length of a segment between two equal points would give NaN, which could
    // pass unseen in mid-flight, so the position is checked after each frame.
    ASSERT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z)) << frame;
  }
  ExpectNear(CameraNode().position(), Vec3(4, 4, -4));
}

TEST_F(CameraTest, APathWithoutPointsFliesNothingAndValidationSaysSo) {
  engine::LogCapture log;
  Start(CameraScene(""));
  Bus().Fire(OnTriggerFinishAnimation{0.0f});
  Frames(kFlightFrames);
  ExpectNear(CameraNode().position(), Vec3(0, 2, -10));
  EXPECT_EQ(log.Count(engine::LogLevel::Error), 0u);

  WriteFile("checked.json", control_test::ControlScene(CameraScene("") + R"(,
    {"name": "Char", "components": [{"type": "BipedIK"}, {"type": "IkModifier", "_seconds": 0}]},
    {"name": "Fine", "components": [{"type": "BipedIK"}, {"type": "IkModifier", "_seconds": 1}]})"));
  const auto report = loader().Validate("checked.json");
  EXPECT_TRUE(report.errors.empty());
  const auto mentions = [&](const std::string& text) {
    int n = 0;
    // Each comparison adds 1 for a warning that contains the text, so a repeated warning would be
    // counted twice and fail the check for 1.
    for (const std::string& w : report.warnings) n += w.find(text) != std::string::npos;
    return n;
  };
  EXPECT_EQ(mentions("/Rig: CameraHandler has no path points"), 1);
  EXPECT_EQ(mentions("/Char: IkModifier._seconds"), 1);
  EXPECT_EQ(mentions("/Fine"), 0);
}

TEST_F(CameraTest, TheCanvasGetsTheHandlersCamera) {
  Start(CameraScene(kThreePoints) + R"(,
    {"name": "Canvas", "components": [{"type": "Canvas"}, {"type": "InjectCameraInCanvas"}]})");
  EXPECT_EQ(Component<engine::Canvas>("/Canvas").worldCamera.Get(),
            Object("/Camera").GetComponent<engine::Camera>());

  engine::LogCapture log;  // a canvas that starts before the handler is told why it has none
  Start(R"({"name": "Canvas", "components": [{"type": "Canvas"}, {"type": "InjectCameraInCanvas"}]},
           )" +
        CameraScene(kThreePoints));
  EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "no camera yet"));
}

}  // namespace
