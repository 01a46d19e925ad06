// Camera rays, main camera choice, materials, primitive meshes and colliders, frame gathering.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/physics/colliders.h"
#include "engine/render/primitives.h"
#include "engine/render/render_module.h"
#include "engine/render/render_types.h"
#include "tests/support/scene_fixture.h"

namespace {

using engine::Vec3;

// The constructor registers the render and physics types before a test body runs, so they are in
// place when LoadScene meets names such as Camera or MeshRenderer and when CreatePrimitive adds
// colliders.
class RenderTest : public test::SceneFixture {
 protected:
  RenderTest() {
    engine::RegisterRenderTypes();
    engine::RegisterPhysicsTypes();
  }
};

// Compares axis by axis with an absolute tolerance. The checks are non-fatal, so one call can
// report three wrong axes, and the label tells which table row failed.
void ExpectVec(const Vec3& got, const Vec3& want, float eps, const std::string& what) {
  EXPECT_NEAR(got.x, want.x, eps) << what;
  EXPECT_NEAR(got.y, want.y, eps) << what;
  EXPECT_NEAR(got.z, want.z, eps) << what;
}

TEST_F(RenderTest, ScreenPointToRayGoesThroughThePixel) {
  LoadScene(R"({"objects": [{"name": "Cam", "tag": "MainCamera",
    "transform": {"position": [0, 1, -10]}, "components": [{"type": "Camera", "fieldOfView": 60}]}]})");
  auto* cam = engine::Camera::main();
  ASSERT_NE(cam, nullptr);
  // Half the view height at distance 1 for a 60 degree vertical field of view: tan 30 is about
  // 0.577. With an aspect of 540/960 = 0.5625, half the width is about 0.325.
  const float t = std::tan(30.0f * engine::kDeg2Rad);
  const float aspect = 540.0f / 960.0f;
  struct Case {
    const char* name;
    engine::Vec2 pixel;
    Vec3 direction;
  };
  // Pixels count from the bottom-left corner of a 540 by 960 screen, so (270, 480) is the centre.
  // The top row gives (0, 0.577, 1), which normalises to about (0, 0.5, 0.866).
  const Case cases[] = {
      {"centre", {270, 480}, {0, 0, 1}},
      {"top", {270, 960}, glm::normalize(Vec3(0, t, 1))},
      {"bottom-left", {0, 0}, glm::normalize(Vec3(-t * aspect, -t, 1))},
      {"right", {540, 480}, glm::normalize(Vec3(t * aspect, 0, 1))},
  };
  for (const Case& c : cases) {
    const engine::Ray ray = cam->ScreenPointToRay(c.pixel);
    ExpectVec(ray.direction, c.direction, 1e-4f, c.name);
    // The origin sits on the near plane, and a point on the ray maps back to the pixel.
    EXPECT_NEAR(glm::dot(ray.origin - Vec3(0, 1, -10), Vec3(0, 0, 1)), cam->nearClipPlane, 1e-3f)
        << c.name;
    // The 7 units along the ray are arbitrary, as any point in front of the camera on that ray
    // must project to the same pixel. The tolerance here is in pixels.
    const Vec3 back = cam->WorldToScreenPoint(ray.GetPoint(7.0f));
    EXPECT_NEAR(back.x, c.pixel.x, 0.05f) << c.name;
    EXPECT_NEAR(back.y, c.pixel.y, 0.05f) << c.name;
  }
  // Turned a quarter to the right, the centre ray runs along +X.
  cam->node().SetLocalEulerAngles(Vec3(0, 90, 0));
  ExpectVec(cam->ScreenPointToRay(engine::Vec2(270, 480)).direction, Vec3(1, 0, 0), 1e-4f,
            "turned");
}

TEST_F(RenderTest, MainCameraIsTheEnabledOneTaggedMainCamera) {
  // The first three cameras each miss one condition: the tag, the enabled flag or the active flag.
  // The valid one comes last, so simply taking the first camera found would fail.
  LoadScene(R"({"objects": [
    {"name": "Untagged", "components": [{"type": "Camera"}]},
    {"name": "Disabled", "tag": "MainCamera", "components": [{"type": "Camera", "enabled": false}]},
    {"name": "Inactive", "tag": "MainCamera", "active": false, "components": [{"type": "Camera"}]},
    {"name": "Main", "tag": "MainCamera", "components": [{"type": "Camera"}]}]})");
  ASSERT_NE(engine::Camera::main(), nullptr);
  EXPECT_EQ(engine::Camera::main()->sceneObject().name(), "Main");
  // The main camera has to follow changes of state after loading. With Main inactive none
  // qualifies and the result is null; enabling the component on Disabled then makes that one the
  // choice.
  Object("/Main").SetActive(false);
  EXPECT_EQ(engine::Camera::main(), nullptr);
  Object("/Disabled").GetComponent<engine::Camera>()->SetEnabled(true);
  EXPECT_EQ(engine::Camera::main()->sceneObject().name(), "Disabled");
}

TEST_F(RenderTest, MaterialFilesGiveColourAndNamedParameters) {
  // The eight-digit colour carries alpha last: 80 hex is 128, so w is 128/255, about 0.502.
  // _Center gives three numbers and reads back with w = 0, while _Direction gives all four.
  auto m = engine::Material::Parse(R"({"shader": "round_mesh", "color": "#ff000080",
    "vectors": {"_Center": [1, 2, 3], "_Direction": [0, -1, 0, 0]}, "floats": {"_Power": 0.5}})",
                                   "m.json");
  EXPECT_EQ(m->shader(), "round_mesh");
  EXPECT_NEAR(m->color().x, 1.0f, 1e-6f);
  EXPECT_NEAR(m->color().w, 128.0f / 255.0f, 1e-6f);
  EXPECT_EQ(m->GetVector("_Center"), engine::Vec4(1, 2, 3, 0));
  EXPECT_FLOAT_EQ(m->GetFloat("_Power"), 0.5f);
  EXPECT_EQ(m->GetVector("_Offset"), engine::Vec4(0.0f));  // unset reads zero
  // Floats and vectors are kept apart by kind. Writing a float named _Offset must not create a
  // vector of that name, and neither may the earlier read of the unset vector; the size check
  // below would show a third entry.
  m->SetFloat("_Offset", 2.0f);
  m->SetVector("_Center", engine::Vec4(4, 5, 6, 0));
  EXPECT_FLOAT_EQ(m->GetFloat("_Offset"), 2.0f);
  EXPECT_EQ(m->GetVector("_Center"), engine::Vec4(4, 5, 6, 0));
  EXPECT_EQ(m->vectors().size(), 2u);  // written in place, not appended

  struct Bad {
    const char* text;
    const char* mentions;
  };
  // Each text has one fault, paired with a word the error must contain so that the author of a
  // material can find it. 1e300 is a valid JSON number but far above the largest float, about
  // 3.4e38, so it has to be refused rather than turned into infinity.
  const Bad bad[] = {
      {R"({"shader": "toon"})", "shader"},
      {R"({"color": "#12"})", "color"},
      {R"({"colour": [1, 0, 0]})", "colour"},
      {R"({"floats": {"_Power": "x"}})", "_Power"},
      {R"({"vectors": {"_Center": [1]}})", "_Center"},
      {R"({"floats": {"_Power": 1e300}})", "float range"},
      {R"({"color": [1e300, 0, 0]})", "float range"},
      {"{", "malformed"},
  };
  for (const Bad& b : bad) {
    try {
      engine::Material::Parse(b.text, "bad.json");
      // Reached only when Parse accepts the bad text. ADD_FAILURE records that and lets the loop
      // go on to the remaining rows, where FAIL would leave the test.
      ADD_FAILURE() << b.text;
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find("bad.json"), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find(b.mentions), std::string::npos) << e.what();
    }
  }
}

TEST_F(RenderTest, RenderersNamingOneFileShareItsMaterial) {
  // The file must exist before the scene loads, because loading is what resolves the material
  // path, as the missing file further down shows.
  WriteFile("materials/ball.json", R"({"color": [0, 0, 1]})");
  LoadScene(R"({"objects": [
    {"name": "A", "components": [{"type": "MeshRenderer", "mesh": "Sphere", "material": "materials/ball.json"}]},
    {"name": "B", "components": [{"type": "MeshRenderer", "material": "materials/ball.json",
                                   "color": [1, 0.5, 1, 1]}]}]})");
  auto* a = Object("/A").GetComponent<engine::MeshRenderer>();
  auto* b = Object("/B").GetComponent<engine::MeshRenderer>();
  ASSERT_TRUE(a->material);
  // Compares the pointers, not the contents: both renderers must hold the same material object.
  // B's own colour belongs to its renderer and must not give it a separate copy, so a vector set
  // through A is read back through B.
  EXPECT_EQ(a->material, b->material);
  a->material->SetVector("_Center", engine::Vec4(1, 0, 0, 0));
  EXPECT_EQ(b->material->GetVector("_Center"), engine::Vec4(1, 0, 0, 0));

  // A material that cannot be read stops the whole scene load, and the error names the component
  // and field at fault.
  try {
    LoadScene(
        R"({"objects": [{"name": "C", "components": [{"type": "MeshRenderer", "material": "nope.json"}]}]})");
    FAIL() << "a missing material file must not load";
  } catch (const engine::SceneLoadError& e) {
    EXPECT_NE(std::string(e.what()).find("MeshRenderer.material"), std::string::npos) << e.what();
  }
}

TEST(PrimitiveMeshTest, ShapesAreClosedConsistentAndSized) {
  struct Case {
    engine::PrimitiveType type;
    Vec3 min, max;
  };
  // Expected local bounds at unit scale. Capsule and cylinder are 2 tall and 1 wide, the plane is
  // 10 by 10 lying in XZ, and the quad is 1 by 1 standing in XY.
  const Case cases[] = {
      {engine::PrimitiveType::Cube, Vec3(-0.5f), Vec3(0.5f)},
      {engine::PrimitiveType::Sphere, Vec3(-0.5f), Vec3(0.5f)},
      {engine::PrimitiveType::Capsule, Vec3(-0.5f, -1, -0.5f), Vec3(0.5f, 1, 0.5f)},
      {engine::PrimitiveType::Cylinder, Vec3(-0.5f, -1, -0.5f), Vec3(0.5f, 1, 0.5f)},
      {engine::PrimitiveType::Plane, Vec3(-5, 0, -5), Vec3(5, 0, 5)},
      {engine::PrimitiveType::Quad, Vec3(-0.5f, -0.5f, 0), Vec3(0.5f, 0.5f, 0)},
  };
  for (int detail = 0; detail < engine::kMeshDetails; ++detail) {
    for (const Case& c : cases) {
      const engine::Mesh& m = engine::PrimitiveMesh(c.type, detail);
      const std::string name =
          std::to_string(static_cast<int>(c.type)) + " at detail " + std::to_string(detail);
      ExpectVec(m.boundsMin, c.min, 1e-4f, name);
      ExpectVec(m.boundsMax, c.max, 1e-4f, name);
      // Fatal, because the loop below reads indices in threes and would run past the end on a
      // leftover one or two.
      ASSERT_EQ(m.indices.size() % 3, 0u) << name;
      for (std::size_t i = 0; i < m.indices.size(); i += 3) {
        ASSERT_LT(m.indices[i + 2], m.vertices.size()) << name;
        const auto& a = m.vertices[m.indices[i]];
        const auto& b = m.vertices[m.indices[i + 1]];
        const auto& d = m.vertices[m.indices[i + 2]];
        // The cross product points to the side from which a, b, d run in the front-facing order,
        // and its length is twice the triangle's area. A near-zero length has no usable direction,
        // so those triangles are skipped.
        const Vec3 face = glm::cross(b.position - a.position, d.position - a.position);
        if (glm::length(face) < 1e-7f) continue;  // pole slivers
        // Winding agrees with the normals, so culling keeps the outside.
        EXPECT_GT(glm::dot(face, a.normal + b.normal + d.normal), 0.0f)
            << name << " triangle " << i / 3;
      }
      for (const auto& v : m.vertices) EXPECT_NEAR(glm::length(v.normal), 1.0f, 1e-4f) << name;
      if (detail > 0) {
        // Level 0 is the finest, so detail - 1 is the next finer mesh. Both references are in use
        // at once, so fetching one level must leave the mesh of another intact.
        const engine::Mesh& finer = engine::PrimitiveMesh(c.type, detail - 1);
        const bool round = c.type == engine::PrimitiveType::Sphere ||
                           c.type == engine::PrimitiveType::Capsule ||
                           c.type == engine::PrimitiveType::Cylinder;
        // Round shapes lose triangles level by level; flat ones are the same at every level.
        if (round) {
          EXPECT_LT(m.indices.size(), finer.indices.size()) << name;
        } else {
          EXPECT_EQ(m.indices.size(), finer.indices.size()) << name;
        }
      }
    }
  }
}

TEST(PrimitiveMeshTest, DetailFollowsTheSizeOnScreen) {
  // Close up the finest, a few pixels across the coarsest, and never finer as it shrinks.
  EXPECT_EQ(engine::MeshDetailFor(500.0f), 0);
  EXPECT_EQ(engine::MeshDetailFor(2.0f), engine::kMeshDetails - 1);
  EXPECT_EQ(engine::MeshDetailFor(0.0f), engine::kMeshDetails - 1);
  int last = 0;
  // Shrinks the size by a tenth per step, from 400 to just above 0.5. The level may stay or rise
  // but never fall, since a higher number means a coarser mesh.
  for (float r = 400.0f; r > 0.5f; r *= 0.9f) {
    const int d = engine::MeshDetailFor(r);
    EXPECT_GE(d, last) << r;
    last = d;
  }
  // Out-of-range levels are clamped to the ones there are.
  EXPECT_EQ(&engine::PrimitiveMesh(engine::PrimitiveType::Sphere, 99),
            &engine::PrimitiveMesh(engine::PrimitiveType::Sphere, engine::kMeshDetails - 1));
  // Comparing addresses shows that a clamped level returns the very mesh kept for the end level,
  // not an equal copy.
  EXPECT_EQ(&engine::PrimitiveMesh(engine::PrimitiveType::Sphere, -1),
            &engine::PrimitiveMesh(engine::PrimitiveType::Sphere, 0));
}

TEST_F(RenderTest, CreatePrimitiveAddsTheMatchingCollider) {
  // CreatePrimitive is not told which scene to use, so one has to be there before the first call.
  engine().CreateEmptyScene();
  using T = engine::PrimitiveType;
  {
    auto& o = engine::CreatePrimitive(T::Sphere);
    EXPECT_EQ(o.name(), "Sphere");
    EXPECT_EQ(o.GetComponent<engine::MeshRenderer>()->mesh, T::Sphere);
    ASSERT_NE(o.GetComponent<engine::SphereCollider>(), nullptr);
    EXPECT_FLOAT_EQ(o.GetComponent<engine::SphereCollider>()->radius, 0.5f);
  }
  {
    auto& o = engine::CreatePrimitive(T::Cube);
    EXPECT_EQ(o.GetComponent<engine::BoxCollider>()->size, Vec3(1.0f));
  }
  // A cylinder gets a capsule collider too. Radius 0.5 and height 2 match the drawn bounds of half
  // a unit to the side and one unit up and down.
  for (T t : {T::Capsule, T::Cylinder}) {
    auto& o = engine::CreatePrimitive(t);
    auto* c = o.GetComponent<engine::CapsuleCollider>();
    ASSERT_NE(c, nullptr);
    EXPECT_FLOAT_EQ(c->radius, 0.5f);
    EXPECT_FLOAT_EQ(c->height, 2.0f);
    EXPECT_EQ(c->direction, 1);
  }
  {
    auto& parent = scene().CreateObject("Parent");
    auto& o = engine::CreatePrimitive(T::Plane, &parent.node());
    EXPECT_EQ(o.node().parent(), &parent.node());
    auto* c = o.GetComponent<engine::BoxCollider>();
    ASSERT_NE(c, nullptr);
    // The collider's top face is the drawn plane.
    EXPECT_FLOAT_EQ(c->center.y + c->size.y / 2, 0.0f);
    EXPECT_FLOAT_EQ(c->size.x, 10.0f);
  }
}

TEST_F(RenderTest, TheRenderPhaseGathersWhatIsVisible) {
  WriteFile("red.json", R"({"color": [1, 0, 0, 1]})");
  // Three objects have a mesh renderer but only Cube is both active and enabled, so one item is
  // expected. Off and Hidden cover the two ways of being left out.
  LoadScene(R"({"objects": [
    {"name": "Cam", "tag": "MainCamera", "transform": {"position": [0, 0, -5]}, "components": [{"type": "Camera"}]},
    {"name": "Sun", "transform": {"rotation": [90, 0, 0]}, "components": [{"type": "Light", "intensity": 1.2}]},
    {"name": "Cube", "components": [{"type": "MeshRenderer", "material": "red.json", "color": [1, 1, 1, 0.5]}]},
    {"name": "Off", "components": [{"type": "MeshRenderer", "enabled": false}]},
    {"name": "Hidden", "active": false, "components": [{"type": "MeshRenderer"}]}]})");
  auto& render = engine().Module<engine::RenderModule>();
  Frames(2);
  // The frame count adds up over both frames, whereas the item count covers just the last one: 1,
  // not 2.
  EXPECT_EQ(render.nullRenderer().frames(), 2u);
  EXPECT_EQ(render.nullRenderer().lastItemCount(), 1u);
  engine::FrameData frame;
  render.Gather(frame);
  ASSERT_EQ(frame.items.size(), 1u);
  // The item's colour is the material's times the renderer's, channel by channel: (1, 0, 0, 1)
  // times (1, 1, 1, 0.5) gives (1, 0, 0, 0.5).
  EXPECT_EQ(frame.items[0].color, engine::Color(1, 0, 0, 0.5f));
  EXPECT_EQ(frame.camera, engine::Camera::main());
  // A light shines along its node's forward axis. Turning +Z by 90 degrees about X brings it to
  // -Y, straight down.
  ExpectVec(frame.lightDirection, Vec3(0, -1, 0), 1e-5f, "sun points down");
  EXPECT_FLOAT_EQ(frame.lightIntensity, 1.2f);
}

}  // namespace
