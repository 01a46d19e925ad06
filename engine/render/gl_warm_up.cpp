// The GL renderer's warm-up. A software GL (Mesa's llvmpipe) turns a program into machine code
// for each set of states it is drawn in, at the first draw in that set: about a tenth of a second
// a program when its shader cache is cold, paid in the middle of a level's first frames. A few
// tiny frames at start-up draw each program in every state the passes use it in, into the
// window's own buffers, so play never waits for it.
#include <epoxy/gl.h>

#include <glm/gtc/matrix_transform.hpp>

#include "engine/render/camera.h"
#include "engine/render/gl_renderer.h"
#include "engine/render/material.h"

namespace engine {

void GlRenderer::WarmUp() {
  Camera camera;  // a sky, the default colours
  Material lit("lit"), round("round_mesh"), unlit("unlit");
  round.SetVector("_Center", Vec4(0.0f, 0.0f, 0.0f, 0.0f));
  round.SetFloat("_Power", 0.001f);
  FrameData frame;
  frame.camera = &camera;
  frame.cameraPosition = Vec3(0.0f, 3.0f, -6.0f);
  frame.view = glm::lookAt(frame.cameraPosition, Vec3(0.0f), Vec3(0.0f, 1.0f, 0.0f));
  frame.projection = glm::perspective(glm::radians(60.0f), 0.5625f, 0.3f, 100.0f);
  frame.lightDirection = glm::normalize(Vec3(0.3f, -0.8f, 0.5f));
  frame.lightIntensity = 1.0f;
  frame.shadows = true;
  frame.shadowStrength = 0.5f;
  // Each shader opaque and see-through, on a round mesh and on a floor (the flat variants).
  for (const Material* m : {&lit, &round, &unlit}) {
    for (const PrimitiveType shape : {PrimitiveType::Sphere, PrimitiveType::Plane}) {
      for (const float alpha : {1.0f, 0.6f}) {
        DrawItem item;
        item.mesh = &PrimitiveMesh(shape);
        item.material = m;
        item.color = Color(0.5f, 0.5f, 0.5f, alpha);
        item.model = glm::translate(Mat4(1.0f),
                                    Vec3(0.0f, shape == PrimitiveType::Plane ? -0.5f : 0.5f, 0.0f));
        frame.items.push_back(item);
      }
    }
  }
  // The first frame draws the still casters' map; the second, with one caster moved, copies it
  // and draws the mover over the copy.
  RenderFrame(frame);
  frame.items.front().model = glm::translate(frame.items.front().model, Vec3(0.1f, 0.0f, 0.0f));
  RenderFrame(frame);

  // One quad of each UI program.
  uiVertices_.clear();
  uiRuns_.clear();
  const Color white(1.0f);
  PushQuad(0.0f, 0.0f, 1.0f, 1.0f, 0.0f, 0.0f, 1.0f, 1.0f, white, Vec4(0.0f), white);
  uiRuns_.push_back({kUiFill, 0, 6});
  PushQuad(0.0f, 0.0f, 1.0f, 1.0f, -0.5f, -0.5f, 0.5f, 0.5f, white, Vec4(0.0f, 0.5f, 0.5f, 0.2f),
           white);
  uiRuns_.push_back({kUiShape, 6, 6});
  PushQuad(0.0f, 0.0f, 1.0f, 1.0f, 0.0f, 0.0f, 0.01f, 0.01f, white, Vec4(1.0f, 0.0f, 0.1f, 0.0f),
           white);
  uiRuns_.push_back({kUiGlyph, 12, 6});
  SubmitUi();
  uiVertices_.clear();
  uiRuns_.clear();

  // Nothing of it stays: the maps are drawn afresh for the first real frame, the window is clear.
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glFinish();
  shadowValid_ = false;
  casters_.clear();
  previous_.clear();
  baked_.clear();
  moving_.clear();
  last_ = {};
}

}  // namespace engine
