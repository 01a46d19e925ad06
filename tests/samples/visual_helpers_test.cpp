// The material drivers of the rounding shader and the drag-to-pan camera.
#include <gtest/gtest.h>

#include <string>

#include "engine/core/log.h"
#include "engine/core/node.h"
#include "samples/effects/round_mesh.h"
#include "samples/utils/basic_camera_controller.h"
#include "tests/samples/samples_fixture.h"
#include "tests/services/services_fixture.h"

namespace {

using engine::Vec2;
using engine::Vec3;
using engine::Vec4;
using services_test::Scene;
using Template::Effects::Shaders::RoundMeshBase;

// Gives each case a temporary material whose values are known before a driver touches it.
class VisualHelpersTest : public samples_test::SamplesFixture {
 protected:
  // A material file of its own per case: a file still in use is shared, and the scene a case
  // replaces is still alive while the next one loads.
  VisualHelpersTest() {
    // 7 marks a value nobody has written. No driver in these tests is given 7, so a property that
    // still reads 7 was left alone.
    for (const char* name : {"round.json", "RoundMesh.json", "RoundMeshV2.json"}) {
      WriteFile(
          name,
          R"({"shader": "round_mesh", "vectors": {"_Center": [7, 7, 7, 7], "_Direction": [7, 7, 7, 7]},
                          "floats": {"_Power": 7, "_Offset": 7}})");
    }
  }
};

// RoundMesh writes the direction and leaves the offset alone, while RoundMeshV2 does the reverse.
// Both write the centre and the power.
TEST_F(VisualHelpersTest, DriversWriteTheCentresLocalPositionAndTheirValuesEveryFrame) {
  const struct {
    const char* driver;
    const char* fields;
    Vec4 direction;  // (7, 7, 7, 7) where the driver leaves it alone
    float offset;
  } cases[] = {
      {"RoundMesh", R"("Power": 0.25, "Direction": [0, -1, 0.5])", {0, -1, 0.5f, 0}, 7},
      {"RoundMeshV2", R"("Power": 0.25, "Offset": 3)", Vec4(7), 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.driver);
    // The parent sits at x = 10, so the centre's world position is (11, 2, 3). Expecting (1, 2, 3)
    // proves that the local position is used. The material file is the driver's name plus ".json".
    LoadScene(Scene(R"({"name": "Pivot", "transform": {"position": [10, 0, 0]},
        "children": [{"name": "Center", "transform": {"position": [1, 2, 3]}}]},
      {"name": "Ground", "components": [{"type": ")" +
                    std::string(c.driver) + R"(", "Center": "/Pivot/Center",
        "Material": ")" +
                    c.driver + R"(.json", )" + c.fields + "}]}"));
    // Looks the driver up by its base class, so the same line finds either type.
    auto& driver = *Object("/Ground").GetComponent<RoundMeshBase>();
    engine::Material& m = *driver.Material;
    Frames(1);
    EXPECT_EQ(m.GetVector("_Center"), Vec4(1, 2, 3, 0));
    EXPECT_EQ(m.GetVector("_Direction"), c.direction);
    EXPECT_EQ(m.GetFloat("_Power"), 0.25f);
    EXPECT_EQ(m.GetFloat("_Offset"), c.offset);

    // Anyone else writing the material is overwritten on the next frame.
    m.SetVector("_Center", Vec4(-1));
    // Spoils the power and moves the node as well, so the next frame must both restore an
    // unchanged value and pick up a new one.
    m.SetFloat("_Power", -1);
    Object("/Pivot/Center").node().SetLocalPosition({4, 5, 6});
    Frames(1);
    EXPECT_EQ(m.GetVector("_Center"), Vec4(4, 5, 6, 0));
    EXPECT_EQ(m.GetFloat("_Power"), 0.25f);
  }
}

// Each incomplete setup is checked twice from the same text: once running, for the logged error,
// and once through Validate, for the warning. The two messages are worded differently.
TEST_F(VisualHelpersTest, AMissingCentreOrMaterialIsOneErrorAndAValidationWarning) {
  const struct {
    const char* fields;
    const char* missing;
  } cases[] = {
      {R"("Material": "round.json")", "no Center set"},
      {R"("Center": "/Center")", "no Material set"},
      {R"("Power": 1)", "no Center and Material set"},
  };
  for (const char* driver : {"RoundMesh", "RoundMeshV2"}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(driver) + " " + c.missing);
      // A new capture per case keeps the count of one from including errors of earlier cases.
      engine::LogCapture log;
      const std::string text = Scene(R"({"name": "Center"},
        {"name": "Ground", "components": [{"type": ")" +
                                     std::string(driver) + R"(", )" + c.fields + "}]}");
      LoadScene(text);
      Frames(10);
      // Ten frames must still give a single error, so the driver may not repeat it on each update.
      EXPECT_EQ(log.Count(engine::LogLevel::Error), 1u);
      EXPECT_TRUE(log.Contains(engine::LogLevel::Error,
                               std::string(driver) + " on '/Ground': " + c.missing));

      const auto report = loader().Validate(WriteFile("check.json", text).string());
      EXPECT_TRUE(report.errors.empty());
      // One warning is expected even when both references are missing. The assertion stops the
      // test before an empty list is indexed.
      ASSERT_EQ(report.warnings.size(), 1u);
      EXPECT_NE(report.warnings[0].find("/Ground: " + std::string(driver) + " has no"),
                std::string::npos)
          << report.warnings[0];
    }
  }
  // The counterpart with both references set, which shows that the warning depends on what is
  // missing and not on the component being there.
  const auto complete = loader().Validate(
      WriteFile("complete.json", Scene(R"({"name": "Center"}, {"name": "Ground", "components":
        [{"type": "RoundMesh", "Center": "/Center", "Material": "round.json"}]})"))
          .string());
  EXPECT_TRUE(complete.errors.empty());
  EXPECT_TRUE(complete.warnings.empty());
}

// Positions are measured from the origin, so the camera's position after a drag is also the
// distance it moved.
class PanCameraTest : public samples_test::SamplesFixture {
 protected:
  // A camera at the origin with the given rotation and Speed 2, its controller optionally off.
  void LoadCamera(const std::string& rotation, bool enabled = true) {
    LoadScene(Scene(R"({"name": "Camera", "transform": {"rotation": )" + rotation +
                    R"(}, "components": [{"type": "BasicCameraController", "Speed": 2,
                    "enabled": )" +
                    (enabled ? "true" : "false") + "}]}"));
    // Lets an enabled controller run once before the pointer goes down.
    Frames(1);
  }
  // Presses at `from`, then moves by `step` pixels on each of `frames` frames.
  void Drag(Vec2 from, Vec2 step, int frames) {
    // The press gets a frame of its own without movement, so each later frame sees exactly one
    // step. From (100, 300), 30 steps of (5, 0) end at (250, 300). The pointer is still down on
    // return.
    input().PointerDown(from);
    Frames(1);
    for (int i = 1; i <= frames; ++i) {
      input().PointerMove(from + step * static_cast<float>(i));
      Frames(1);
    }
  }
  Vec3 CameraPosition() { return Object("/Camera").node().position(); }
};

// The drag gives only the direction; the distance is Speed times time, 2 * 0.5 s = 1 unit. Steps
// of 5 and 50 pixels therefore move the camera equally far. In the last case the turn of 90
// degrees points the camera's right along -z, so dragging right moves it along +z.
TEST_F(PanCameraTest, DraggingSlidesAgainstTheDragOnTheGroundPlaneAtSpeed) {
  const struct {
    const char* what;
    const char* rotation;
    Vec2 step;  // pixels per frame
    Vec3 direction;
  } cases[] = {
      {"level camera, slow drag right", "[0, 0, 0]", {5, 0}, {-1, 0, 0}},
      {"level camera, fast drag right", "[0, 0, 0]", {50, 0}, {-1, 0, 0}},
      {"level camera, drag left", "[0, 0, 0]", {-3, 0}, {1, 0, 0}},
      {"looking down, drag up", "[90, 0, 0]", {0, 4}, {0, 0, -1}},
      {"pitched and turned, drag right", "[45, 90, 0]", {6, 0}, {0, 0, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    engine::Time::SetTimeScale(1.0f);
    LoadCamera(c.rotation);
    Drag({100, 300}, c.step, 30);  // half a second of drag
    const Vec3 moved = CameraPosition();
    EXPECT_NEAR(moved.x, c.direction.x, 1e-3f);
    // Tighter than the other two axes, because the camera must not leave its height even when it
    // is pitched.
    EXPECT_NEAR(moved.y, c.direction.y, 1e-6f);
    EXPECT_NEAR(moved.z, c.direction.z, 1e-3f);
  }
}

TEST_F(PanCameraTest, AStillPointerOrStoppedTimeLeavesTheCameraWhereItIs) {
  const struct {
    const char* what;
    Vec2 step;
    float timeScale;
  } cases[] = {
      {"pointer held still", {0, 0}, 1.0f},
      {"a vertical drag of a level camera has no ground-plane part", {0, 8}, 1.0f},
      {"time scale 0", {5, 0}, 0.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    LoadCamera("[0, 0, 0]");
    // Set after LoadCamera, so the scene's first frame still runs at normal speed and only the
    // drag is played with time stopped.
    engine::Time::SetTimeScale(c.timeScale);
    Drag({270, 480}, c.step, 30);
    // Exact equality also catches NaN, which normalising a zero-length direction could produce.
    EXPECT_EQ(CameraPosition(), Vec3(0.0f));
  }
  engine::Time::SetTimeScale(1.0f);
}

// The press happens while the controller is off, so it never sees the pointer go down. Measuring
// from a default position of (0, 0) would read as a drag of (270, 480) on its first frame.
TEST_F(PanCameraTest, AFingerAlreadyDownWhenTheControllerStartsIsNotAJump) {
  LoadCamera("[0, 0, 0]", /*enabled=*/false);
  input().PointerDown({270, 480});
  Frames(2);
  Object("/Camera").GetComponent<Template::Scripts::Utils::BasicCameraController>()->SetEnabled(
      true);
  Frames(20);  // still held, not moved
  EXPECT_EQ(CameraPosition(), Vec3(0.0f));
}

}  // namespace
