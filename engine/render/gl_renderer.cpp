/*
 * Draws a frame with desktop GL or GL ES: the UI is gathered first, then come shadow maps, the
 * clear, opaque meshes, the sky, see-through meshes and the UI on top. A mesh pass turns the
 * frame's items into sorted keys in order_, cuts them into groups that can share a draw, writes
 * one instance per key in the same order, and issues one instanced call per group. order_, groups_
 * and instances_ are scratch space refilled by a pass, so one pass must finish drawing before the
 * next starts. Construction, drawing and destruction all need the GL context current.
 */
#include "engine/render/gl_renderer.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <fstream>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>
#include <limits>
#include <sstream>
#include <stdexcept>

namespace engine {

namespace {

// Absolute system paths: where a font cannot be read, SdfFont throws and the renderer is not
// built.
constexpr const char* kFontRegular = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr const char* kFontBold = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
// In texels a side; at one byte a texel the atlas both fonts share takes 1024 * 1024 bytes, 1 MiB.
constexpr int kAtlasSize = 1024;
// The sky shader's grid (sky.vert): 4 columns, 48 rows, two triangles a cell.
constexpr GLsizei kSkyCorners = 4 * 48 * 6;

// Throws when the file cannot be opened; an empty file comes back as an empty string and is left
// to the shader compiler.
std::string ReadText(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw std::runtime_error(file.string() + ": cannot read the shader");
  std::stringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

// The caller owns the shader returned. On failure it is deleted before the throw, and the message
// carries the driver's log, cut to 2047 characters; name serves only to label that message.
unsigned CompileStage(GLenum stage, const std::string& source, const std::string& name) {
  const GLuint s = glCreateShader(stage);
  const char* text = source.c_str();
  glShaderSource(s, 1, &text, nullptr);
  glCompileShader(s);
  GLint ok = 0;
  glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    char log[2048] = {};
    glGetShaderInfoLog(s, sizeof log, nullptr, log);
    glDeleteShader(s);
    throw std::runtime_error(name + ": " + log);
  }
  return s;
}

}  // namespace

GlRenderer::GlRenderer(const std::filesystem::path& assetsDir, bool gles)
    : shaderDir_(assetsDir / "shaders") {
  // GLSL wants #version ahead of any other code, so this text leads every source and the shader
  // files must not bring their own. ES has no default precision for floats in fragment shaders nor
  // for sampler2DShadow, hence the extra lines.
  header_ = gles ? "#version 300 es\nprecision highp float;\nprecision highp int;\n"
                   "precision highp sampler2DShadow;\n"
                 : "#version 330 core\n";
  // One pair of source files gives all five variants through defines. The last argument must be
  // true wherever ROUND_MESH is set, as it puts bend.glsl in front of the vertex source.
  LoadMeshProgram(programs_[kLit], "lit.vert", "lit.frag", "", false);
  LoadMeshProgram(programs_[kRound], "lit.vert", "lit.frag", "#define ROUND_MESH 1\n", true);
  LoadMeshProgram(programs_[kUnlit], "lit.vert", "lit.frag", "#define UNLIT 1\n", false);
  LoadMeshProgram(programs_[kLitFlat], "lit.vert", "lit.frag", "#define FLAT 1\n", false);
  LoadMeshProgram(programs_[kRoundFlat], "lit.vert", "lit.frag",
                  "#define ROUND_MESH 1\n#define FLAT 1\n", true);
  LoadMeshProgram(shadowPrograms_[0], "shadow.vert", "shadow.frag", "", false);
  LoadMeshProgram(shadowPrograms_[1], "shadow.vert", "shadow.frag", "#define ROUND_MESH 1\n", true);

  skyProgram_ = Compile("sky.vert", "sky.frag", "", false);
  skyInvViewProj_ = glGetUniformLocation(skyProgram_, "uInvViewProj");
  skyCameraPos_ = glGetUniformLocation(skyProgram_, "uCameraPos");
  skyTop_ = glGetUniformLocation(skyProgram_, "uTopColor");
  skyHorizon_ = glGetUniformLocation(skyProgram_, "uHorizonColor");
  skyGround_ = glGetUniformLocation(skyProgram_, "uGroundColor");
  skyVeil_ = glGetUniformLocation(skyProgram_, "uVeil");
  // Stays empty, with no attribute enabled, yet the core profile refuses to draw unless some
  // vertex array is bound.
  glGenVertexArrays(1, &skyVao_);

  // Shapes, glyphs and plain fills shade apart: one program with all would pay for all at every
  // pixel.
  const char* uiDefines[] = {"#define UI_SHAPE 1\n", "#define UI_GLYPH 1\n", "#define UI_FILL 1\n"};
  // The index picks both the define and the program, so uiPrograms_ must keep the order of
  // uiDefines and hold no more than its three entries.
  for (std::size_t i = 0; i < uiPrograms_.size(); ++i) {
    UiProgram& ui = uiPrograms_[i];
    ui.id = Compile("ui.vert", "ui.frag", uiDefines[i], false);
    ui.screen = glGetUniformLocation(ui.id, "uScreen");
    ui.font = glGetUniformLocation(ui.id, "uFont");
    ui.veil = glGetUniformLocation(ui.id, "uVeil");
  }
  glGenVertexArrays(1, &uiVao_);
  glGenBuffers(1, &uiVbo_);
  glBindVertexArray(uiVao_);
  glBindBuffer(GL_ARRAY_BUFFER, uiVbo_);
  const auto stride = static_cast<GLsizei>(sizeof(UiVertex));
  const std::size_t offsets[] = {offsetof(UiVertex, x), offsetof(UiVertex, u),
                                 offsetof(UiVertex, r), offsetof(UiVertex, p0),
                                 offsetof(UiVertex, r2)};
  // Floats per attribute for slots 0 to 4, in step with the offsets above and the names Compile
  // binds. A UiVertex field that moves or grows must be changed in both arrays.
  const int sizes[] = {2, 2, 4, 4, 4};
  for (GLuint i = 0; i < 5; ++i) {
    glEnableVertexAttribArray(i);
    glVertexAttribPointer(
        i, sizes[i], GL_FLOAT, GL_FALSE, stride,
        reinterpret_cast<const void*>(offsets[i]));  // NOLINT(performance-no-int-to-ptr)
  }
  glBindVertexArray(0);
  uiVertices_.reserve(6 * 2048);
  lines_.reserve(64);
  groups_.reserve(64);
  uiRuns_.reserve(64);
  uiList_.items.reserve(256);
  uiList_.canvases.reserve(8);

  // Shadow maps: depth textures compared in the shader, filtered for soft edges.
  glGenTextures(kShadowMaps, shadowTex_.data());
  glGenFramebuffers(kShadowMaps, shadowFbo_.data());
  for (std::size_t i = 0; i < kShadowMaps; ++i) {
    glBindTexture(GL_TEXTURE_2D, shadowTex_[i]);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT16, kShadowMapSize, kShadowMapSize, 0,
                 GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT, nullptr);
    // With the compare mode below, a linear lookup blends the pass or fail results of neighbouring
    // texels rather than their depths, which is what softens the edge.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
    glBindFramebuffer(GL_FRAMEBUFFER, shadowFbo_[i]);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, shadowTex_[i], 0);
    // There is no colour attachment. Draw and read buffers belong to the framebuffer object, so
    // they are turned off for each one; desktop GL 3.3 would otherwise call it incomplete.
    const GLenum none = GL_NONE;
    glDrawBuffers(1, &none);
    glReadBuffer(GL_NONE);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
      glBindFramebuffer(GL_FRAMEBUFFER, 0);
      throw std::runtime_error("the shadow framebuffer is incomplete");
    }
  }
  glBindFramebuffer(GL_FRAMEBUFFER, 0);

  std::vector<std::uint8_t> atlas(static_cast<std::size_t>(kAtlasSize) * kAtlasSize, 0);
  // Each font starts at the row where the one before stopped and moves the cursor on, so the two
  // never overlap in the atlas.
  int cursor = 0;
  regular_ = std::make_unique<SdfFont>(kFontRegular, atlas, kAtlasSize, cursor);
  bold_ = std::make_unique<SdfFont>(kFontBold, atlas, kAtlasSize, cursor);
  glGenTextures(1, &fontTex_);
  glBindTexture(GL_TEXTURE_2D, fontTex_);
  // Rows of one-byte texels are packed tight. 1024 bytes also fits the default alignment of 4, but
  // an atlas size that is not a multiple of 4 would be read skewed without this.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, kAtlasSize, kAtlasSize, 0, GL_RED, GL_UNSIGNED_BYTE,
               atlas.data());
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glBindTexture(GL_TEXTURE_2D, 0);

  UploadMeshes();
  WarmUp();
}

// GL ignores the name 0 in these calls, so an object that was never made costs nothing here.
GlRenderer::~GlRenderer() {
  for (GpuMesh& m : meshes_) {
    glDeleteBuffers(1, &m.vbo);
    glDeleteBuffers(1, &m.ebo);
    glDeleteVertexArrays(1, &m.vao);
  }
  for (MeshProgram& p : programs_) glDeleteProgram(p.id);
  for (MeshProgram& p : shadowPrograms_) glDeleteProgram(p.id);
  glDeleteProgram(skyProgram_);
  for (UiProgram& ui : uiPrograms_) glDeleteProgram(ui.id);
  glDeleteVertexArrays(1, &skyVao_);
  glDeleteVertexArrays(1, &uiVao_);
  glDeleteBuffers(1, &uiVbo_);
  glDeleteBuffers(1, &instanceVbo_);
  glDeleteFramebuffers(kShadowMaps, shadowFbo_.data());
  glDeleteTextures(kShadowMaps, shadowTex_.data());
  glDeleteTextures(1, &fontTex_);
}

// Builds each stage as header, defines, then the file, with bend.glsl before the vertex file when
// asked for. The caller owns the program returned; any failure throws after the GL objects made so
// far are deleted.
unsigned GlRenderer::Compile(const std::string& vertexFile, const std::string& fragmentFile,
                             const std::string& defines, bool withBend) {
  const std::string bend = withBend ? ReadText(shaderDir_ / "bend.glsl") : std::string();
  const std::string vs = header_ + defines + bend + ReadText(shaderDir_ / vertexFile);
  const std::string fs = header_ + defines + ReadText(shaderDir_ / fragmentFile);
  const GLuint v = CompileStage(GL_VERTEX_SHADER, vs, vertexFile);
  GLuint f = 0;
  // The vertex shader already exists here, so a fragment stage that fails must release it before
  // the error travels on.
  try {
    f = CompileStage(GL_FRAGMENT_SHADER, fs, fragmentFile);
  } catch (...) {
    glDeleteShader(v);
    throw;
  }
  const GLuint p = glCreateProgram();
  glAttachShader(p, v);
  glAttachShader(p, f);
  // Fixed attribute slots: meshes and UI vertices bind by these numbers.
  glBindAttribLocation(p, 0, "aPos");
  glBindAttribLocation(p, 1, "aNormal");
  // Slot 1 has two names because mesh vertices keep their normal there and UI vertices their
  // second pair. Binding a name the program lacks is harmless, so one list serves all programs.
  glBindAttribLocation(p, 1, "aLocal");
  glBindAttribLocation(p, 2, "aColor");
  glBindAttribLocation(p, 3, "aParams");
  glBindAttribLocation(p, 4, "aColor2");
  // Per-instance mesh data (a mat4 takes four slots, a mat3 three).
  glBindAttribLocation(p, kInstanceModel, "iModel");
  glBindAttribLocation(p, kInstanceNormal, "iNormalMat");
  glBindAttribLocation(p, kInstanceColor, "iColor");
  glBindAttribLocation(p, kInstanceReceive, "iReceiveShadow");
  // Attribute slots take effect at link time; a glBindAttribLocation moved below this line would
  // change nothing.
  glLinkProgram(p);
  // Still attached, the shaders are only marked here and go away together with the program.
  glDeleteShader(v);
  glDeleteShader(f);
  GLint ok = 0;
  glGetProgramiv(p, GL_LINK_STATUS, &ok);
  if (!ok) {
    char log[2048] = {};
    glGetProgramInfoLog(p, sizeof log, nullptr, log);
    glDeleteProgram(p);
    throw std::runtime_error(vertexFile + " + " + fragmentFile + ": " + log);
  }
  return p;
}

// A uniform the variant lacks gets location -1, and GL ignores uploads to -1. That lets the
// drawing code set the full list for every variant without asking which ones it has.
void GlRenderer::LoadMeshProgram(MeshProgram& p, const std::string& vs, const std::string& fs,
                                 const std::string& defines, bool withBend) {
  p.id = Compile(vs, fs, defines, withBend);
  auto at = [&](const char* name) { return glGetUniformLocation(p.id, name); };
  p.model = at("uModel");
  p.normalMat = at("uNormalMat");
  p.viewProj = at("uViewProj");
  p.lightViewProj = at("uLightViewProj");
  p.color = at("uColor");
  p.lightDir = at("uLightDir");
  p.lightColor = at("uLightColor");
  p.lightIntensity = at("uLightIntensity");
  p.sky = at("uSkyColor");
  p.horizon = at("uHorizonColor");
  p.ground = at("uGroundColor");
  p.cameraPos = at("uCameraPos");
  p.shadowStrength = at("uShadowStrength");
  p.receiveShadow = at("uReceiveShadow");
  p.shadowMap = at("uShadowMap");
  p.fog = at("uFog");
  p.center = at("_Center");
  p.direction = at("_Direction");
  p.power = at("_Power");
  p.offset = at("_Offset");
  p.veil = at("uVeil");
}

// meshes_ is a flat table of type * kMeshDetails + detail, the same sum KeyOf makes. With three
// details, say, entry 7 would be type 2 at detail 1.
void GlRenderer::UploadMeshes() {
  glGenBuffers(1, &instanceVbo_);
  for (std::size_t i = 0; i < meshes_.size(); ++i) {
    const Mesh& mesh = PrimitiveMesh(static_cast<PrimitiveType>(i / kMeshDetails),
                                     static_cast<int>(i % kMeshDetails));
    GpuMesh& g = meshes_[i];
    glGenVertexArrays(1, &g.vao);
    glGenBuffers(1, &g.vbo);
    glGenBuffers(1, &g.ebo);
    glBindVertexArray(g.vao);
    glBindBuffer(GL_ARRAY_BUFFER, g.vbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(mesh.vertices.size() * sizeof(Vertex)),
                 mesh.vertices.data(), GL_STATIC_DRAW);
    // The vertex array records the element buffer bound while it is bound, so this must sit
    // between the two glBindVertexArray calls; DrawGroup relies on it and binds no index buffer.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.ebo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER,
                 static_cast<GLsizeiptr>(mesh.indices.size() * sizeof(std::uint32_t)),
                 mesh.indices.data(), GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex),
                          reinterpret_cast<const void*>(offsetof(Vertex, position)));  // NOLINT
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex),
                          reinterpret_cast<const void*>(offsetof(Vertex, normal)));  // NOLINT
    // Four slots for the model matrix, three for the normal matrix, one each for colour and shadow
    // flag, so the constants must run in that order. Divisor 1 steps them once per instance. Their
    // pointers are left to DrawGroup, since they differ from group to group.
    for (int a = kInstanceModel; a <= kInstanceReceive; ++a) {
      glEnableVertexAttribArray(static_cast<GLuint>(a));
      glVertexAttribDivisor(static_cast<GLuint>(a), 1);
    }
    glBindVertexArray(0);
    g.count = static_cast<int>(mesh.indices.size());
  }
}

// A window of zero size counts as 1 by 1, which keeps the viewport and the pixel sizes derived
// from height_ above zero.
void GlRenderer::SetViewport(int width, int height) {
  width_ = std::max(width, 1);
  height_ = std::max(height, 1);
}

// ---------------------------------------------------------------- frame

void GlRenderer::RenderFrame(const FrameData& frame) {
  counting_ = {};
  // The UI first: a veil over it all changes how everything under it is shaded.
  CollectUi(frame);
  // Without a camera, with shadows switched off or with a dark light the shadow pass is skipped,
  // and DrawMeshes is told so by an all-zero light matrix.
  const bool shadows = frame.camera && frame.shadows && frame.lightIntensity > 0.0f;
  Mat4 lightViewProj(1.0f);
  if (shadows) lightViewProj = DrawShadows(frame);
  State(glBindFramebuffer, GL_FRAMEBUFFER, 0);
  State(glViewport, 0, 0, width_, height_);
  // glClear obeys the depth mask: left off by an earlier pass, it would keep the old depths and
  // hide the new frame's meshes.
  State(glDepthMask, GL_TRUE);
  // A plain backdrop is the clear itself; a gradient sky is drawn after the opaque meshes,
  // only where none of them stands.
  const bool solid = !frame.camera || frame.camera->clearFlags == CameraClearFlags::SolidColor;
  const Color backdrop = !frame.camera ? Color(0.29f, 0.60f, 0.98f, 1.0f)
                         : solid       ? frame.camera->backgroundColor
                                       : Color(0.0f, 0.0f, 0.0f, 1.0f);
  // The clear runs no shader, so the veil is mixed in by hand. A black veil of strength 0.25 turns
  // a backdrop red of 0.8 into 0.8 * 0.75 = 0.6.
  const Vec3 veiled = glm::mix(Vec3(backdrop), Vec3(veil_), veil_.w);
  State(glClearColor, veiled.x, veiled.y, veiled.z, 1.0f);
  State(glClear, GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  if (frame.camera) DrawMeshes(frame, shadows ? lightViewProj : Mat4(0.0f), false);
  // A null camera counts as solid, so DrawSky can dereference it unchecked.
  if (!solid) DrawSky(frame);
  // See-through meshes write no depth, so a sky drawn after them would paint over them; they have
  // to come last.
  if (frame.camera) DrawMeshes(frame, shadows ? lightViewProj : Mat4(0.0f), true);
  SubmitUi();
  // Published only once the frame is complete, so last_ never holds half a count.
  last_ = counting_;
}

void GlRenderer::DrawSky(const FrameData& frame) {
  // At the far plane, behind everything: the depth test leaves only the uncovered pixels.
  State(glEnable, GL_DEPTH_TEST);
  // The depth buffer is cleared to 1, the far plane's own depth, so GL_LESS would reject the whole
  // sky.
  State(glDepthFunc, GL_LEQUAL);
  // Stays off when this returns; RenderFrame switches it on again before the next clear.
  State(glDepthMask, GL_FALSE);
  State(glDisable, GL_BLEND);
  State(glDisable, GL_CULL_FACE);
  State(glUseProgram, skyProgram_);
  const Camera& cam = *frame.camera;
  const Mat4 inv = glm::inverse(frame.projection * frame.view);
  // The first argument of Upload is the payload in bytes: a mat4 is 16 floats of 4 bytes, 64.
  Upload(64, glUniformMatrix4fv, skyInvViewProj_, 1, GL_FALSE, glm::value_ptr(inv));
  Upload(12, glUniform3f, skyCameraPos_, frame.cameraPosition.x, frame.cameraPosition.y,
         frame.cameraPosition.z);
  SetColor3(skyTop_, cam.skyTopColor);
  SetColor3(skyHorizon_, cam.skyHorizonColor);
  SetColor3(skyGround_, cam.groundColor);
  Upload(16, glUniform4f, skyVeil_, veil_.x, veil_.y, veil_.z, veil_.w);
  State(glBindVertexArray, skyVao_);
  Draw(glDrawArrays, GL_TRIANGLES, 0, kSkyCorners);
  State(glBindVertexArray, 0);
}

void GlRenderer::SetColor3(int location, const Color& c) {
  Upload(12, glUniform3f, location, c.x, c.y, c.z);
}

// Uniforms keep their values between draws, so a missing material must send zeros; skipping the
// upload would bend this mesh by the previous group's numbers. A _Power of 0 means no bend.
void GlRenderer::SetMaterialParams(const MeshProgram& p, const Material* m) {
  const Vec4 centre = m ? m->GetVector("_Center") : Vec4(0.0f);
  const Vec4 direction = m ? m->GetVector("_Direction") : Vec4(0.0f);
  Upload(16, glUniform4f, p.center, centre.x, centre.y, centre.z, centre.w);
  Upload(16, glUniform4f, p.direction, direction.x, direction.y, direction.z, direction.w);
  Upload(4, glUniform1f, p.power, m ? m->GetFloat("_Power") : 0.0f);
  Upload(4, glUniform1f, p.offset, m ? m->GetFloat("_Offset") : 0.0f);
}

// Works out what an item is sorted and grouped by. pixelsPerUnit is the pixel size of one world
// unit, at distance 1 for a perspective view and at any distance for a parallel one.
GlRenderer::Keyed GlRenderer::KeyOf(const DrawItem& item, std::size_t variant, std::size_t index,
                                    const Mat4& viewProj, float pixelsPerUnit, bool parallel) {
  Keyed k;
  k.variant = variant;
  const Vec3 centre = (item.mesh->boundsMin + item.mesh->boundsMax) * 0.5f;
  const Vec4 clip = viewProj * item.model * Vec4(centre, 1.0f);
  // In a perspective view w grows with the distance ahead of the camera; in a parallel one w is
  // the same everywhere, so z has to give the order.
  k.depth = parallel ? clip.z : clip.w;
  int detail = 0;
  const PrimitiveType shape = item.mesh->type;
  if (shape == PrimitiveType::Sphere || shape == PrimitiveType::Capsule ||
      shape == PrimitiveType::Cylinder) {
    // The round part's radius in the world: half the widest extent across its axis.
    const Vec3 extent = item.mesh->boundsMax - item.mesh->boundsMin;
    // The lengths of the matrix's columns are the scale along each axis, whatever the rotation.
    const Vec3 scale(glm::length(Vec3(item.model[0])), glm::length(Vec3(item.model[1])),
                     glm::length(Vec3(item.model[2])));
    const Vec3 size = extent * scale;
    // Capsules and cylinders are round only across their axis; a sphere every way.
    const float across =
        0.5f * std::max({size.x, size.z, shape == PrimitiveType::Sphere ? size.y : 0.0f});
    // Half the box's diagonal. With the centre no farther ahead than this, the camera may be
    // inside the mesh and dividing by w would give a meaningless size, so detail 0 stays.
    const float radius = 0.5f * glm::length(size);
    if (parallel) {
      detail = MeshDetailFor(across * pixelsPerUnit);
    } else if (clip.w > radius) {
      // For a 60 degree view 800 pixels high, pixelsPerUnit is 0.5 * 800 * 1.732, about 693; a
      // radius of 1 at distance 10 then asks for the detail fit for 69 pixels.
      detail = MeshDetailFor(across * pixelsPerUnit / clip.w);
    }
  }
  k.mesh = static_cast<std::size_t>(shape) * kMeshDetails + static_cast<std::size_t>(detail);
  // The rounding shader reads its material's fields: only one material's meshes share a draw.
  k.material = Rounds(variant) ? item.material : nullptr;
  k.index = index;
  return k;
}

// Finds one past the last neighbour that can share a draw with the key at begin, which must be a
// valid index. The result is at least begin + 1, so a loop stepping by it always ends. Equal keys
// that are not adjacent fall into separate groups.
std::size_t GlRenderer::GroupEnd(std::size_t begin) const {
  const Keyed& first = order_[begin];
  std::size_t end = begin + 1;
  while (end < order_.size() && order_[end].variant == first.variant &&
         order_[end].mesh == first.mesh && order_[end].material == first.material) {
    ++end;
  }
  return end;
}

// Instance i belongs to order_[i], so a group's begin and end hold for both arrays; order_ must
// not be sorted again between this and the draws. Without shading, the normal, colour and shadow
// flag stay zero.
void GlRenderer::FillInstances(const FrameData& frame, bool shading, bool upload) {
  instances_.clear();
  for (const Keyed& k : order_) {
    const DrawItem& item = frame.items[k.index];
    Instance in{};
    std::memcpy(in.model, glm::value_ptr(item.model), sizeof in.model);
    if (shading) {
      // The inverse transpose keeps normals square to the surface under uneven scale: stretching x
      // by 2 halves the normal's x. A scale of 0 on an axis has no inverse.
      const glm::mat3 normalMat = glm::transpose(glm::inverse(glm::mat3(item.model)));
      std::memcpy(in.normal, glm::value_ptr(normalMat), sizeof in.normal);
      in.color[0] = item.color.x;
      in.color[1] = item.color.y;
      in.color[2] = item.color.z;
      in.color[3] = item.color.w;
      in.receive = receiveShadows_ && item.receiveShadows ? 1.0f : 0.0f;
    }
    instances_.push_back(in);
  }
  if (upload) UploadInstances();
}

void GlRenderer::UploadInstances() {
  if (instances_.empty()) return;
  State(glBindBuffer, GL_ARRAY_BUFFER, instanceVbo_);
  const std::size_t bytes = instances_.size() * sizeof(Instance);
  // A fresh store each pass, so these writes never wait on the draws of the pass before.
  instanceCapacity_ = std::max(bytes, instanceCapacity_);
  // The store keeps the largest size reached so far: after a pass of 300 instances, one of 100
  // still allocates room for 300 but writes only its own 100.
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(instanceCapacity_), nullptr,
               GL_STREAM_DRAW);
  glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(bytes), instances_.data());
  counting_.uploadedBytes += bytes;
}

// Draws instances begin to end of the buffer UploadInstances filled. GL 3.3 and ES 3.0 have no
// call that takes a first instance, so the attribute pointers are moved instead: a group starting
// at instance 3 reads from 3 * sizeof(Instance).
void GlRenderer::DrawGroup(std::size_t mesh, std::size_t begin, std::size_t end) {
  const GpuMesh& g = meshes_[mesh];
  State(glBindVertexArray, g.vao);
  State(glBindBuffer, GL_ARRAY_BUFFER, instanceVbo_);
  const std::size_t base = begin * sizeof(Instance);
  const auto at = [base](std::size_t offset) {
    return reinterpret_cast<const void*>(base + offset);  // NOLINT: offsets into the buffer
  };
  constexpr auto stride = static_cast<GLsizei>(sizeof(Instance));
  for (int c = 0; c < 4; ++c) {
    // An attribute slot holds at most four floats, so the matrix goes in column by column: column
    // 2 starts 32 bytes into model.
    glVertexAttribPointer(static_cast<GLuint>(kInstanceModel + c), 4, GL_FLOAT, GL_FALSE, stride,
                          at(offsetof(Instance, model) + sizeof(float) * 4 * c));
  }
  for (int c = 0; c < 3; ++c) {
    glVertexAttribPointer(static_cast<GLuint>(kInstanceNormal + c), 3, GL_FLOAT, GL_FALSE, stride,
                          at(offsetof(Instance, normal) + sizeof(float) * 3 * c));
  }
  glVertexAttribPointer(kInstanceColor, 4, GL_FLOAT, GL_FALSE, stride,
                        at(offsetof(Instance, color)));
  glVertexAttribPointer(kInstanceReceive, 1, GL_FLOAT, GL_FALSE, stride,
                        at(offsetof(Instance, receive)));
  // The pointer calls above bypass State, so they are counted by hand: 4 + 3 + 1 + 1. Keep this in
  // step when an instance field is added.
  counting_.stateChanges += 9;
  Draw(glDrawElementsInstanced, GL_TRIANGLES, g.count, GL_UNSIGNED_INT, nullptr,
       static_cast<GLsizei>(end - begin));
}

// Errs toward drawing: true means the whole box is beyond one side of the view, while a box
// outside only past a corner, across two sides, still counts as visible.
bool GlRenderer::OffScreen(const DrawItem& item, const Mat4& viewProj, bool bent) {
  // The box's corners in the world.
  Vec3 world[8];
  // Each bit of c picks the high or low end of one axis: c = 5 is high x, low y, high z.
  for (int c = 0; c < 8; ++c) {
    const Vec4 corner((c & 1) ? item.mesh->boundsMax.x : item.mesh->boundsMin.x,
                      (c & 2) ? item.mesh->boundsMax.y : item.mesh->boundsMin.y,
                      (c & 4) ? item.mesh->boundsMax.z : item.mesh->boundsMin.z, 1.0f);
    world[c] = Vec3(item.model * corner);
  }
  if (bent && item.material) {
    // The rounding shader moves each vertex by _Power times the square of its distance from
    // _Center beyond _Offset, along _Direction or toward the centre: the box, widened every way
    // by the most any corner (the farthest) can move, holds the bent mesh.
    const Material& m = *item.material;
    const Vec3 centre(m.GetVector("_Center"));
    float farthest = 0.0f;
    for (const Vec3& p : world) farthest = std::max(farthest, glm::length(p - centre));
    // With _Offset 10, _Power 0.01 and the farthest corner at 30, d is 20 and the reach 0.01 * 400
    // = 4, so the box grows by 4 on every side. Corners all within _Offset give a reach of 0.
    const float d = std::max(farthest - m.GetFloat("_Offset"), 0.0f);
    const float reach = std::abs(m.GetFloat("_Power")) * d * d;
    // Past a reach the size of the distance itself the bend can fold the mesh anywhere.
    if (!(reach < farthest)) return false;
    Vec3 lo = world[0], hi = world[0];
    for (const Vec3& p : world) {
      lo = glm::min(lo, p);
      hi = glm::max(hi, p);
    }
    lo -= Vec3(reach);
    hi += Vec3(reach);
    for (int c = 0; c < 8; ++c) {
      world[c] = Vec3((c & 1) ? hi.x : lo.x, (c & 2) ? hi.y : lo.y, (c & 4) ? hi.z : lo.z);
    }
  }
  // Outside when all eight corners of its box lie beyond one side of the view.
  int outside[6] = {0, 0, 0, 0, 0, 0};
  for (const Vec3& w : world) {
    const Vec4 p = viewProj * Vec4(w, 1.0f);
    // Compared with w before any division, because dividing by the negative w of a point behind
    // the eye would flip its sign and could put it on screen.
    outside[0] += p.x < -p.w;
    outside[1] += p.x > p.w;
    outside[2] += p.y < -p.w;
    outside[3] += p.y > p.w;
    outside[4] += p.z < -p.w;
    outside[5] += p.z > p.w;
  }
  for (int side : outside) {
    if (side == 8) return true;
  }
  return false;
}

// Runs one of the two mesh passes; transparent picks which. Culls and keys the items, groups them,
// uploads the instances, then draws group by group.
void GlRenderer::DrawMeshes(const FrameData& frame, const Mat4& lightViewProj, bool transparent) {
  const Camera& cam = *frame.camera;
  const Mat4 viewProj = frame.projection * frame.view;
  // The all-zero matrix is RenderFrame's sign for no shadows; every instance then gets a shadow
  // flag of 0.
  const bool shadows = lightViewProj != Mat4(0.0f);
  receiveShadows_ = shadows;
  // Pixels one world unit spans at distance 1: half the viewport over the view's half height.
  const float pixelsPerUnit = 0.5f * static_cast<float>(height_) * std::abs(frame.projection[1][1]);
  order_.clear();
  for (std::size_t i = 0; i < frame.items.size(); ++i) {
    const DrawItem& item = frame.items[i];
    // An alpha of 0.999 or more counts as opaque. The same test serves both passes, so an item is
    // taken by exactly one of them.
    if ((item.color.w < 0.999f) != transparent) continue;
    const std::string* shader = item.material ? &item.material->shader() : nullptr;
    // No material means lit, while a shader name not listed here falls through to unlit.
    std::size_t variant = !shader || *shader == "lit" ? kLit
                          : *shader == "round_mesh"   ? kRound
                                                      : kUnlit;
    const PrimitiveType shape = item.mesh->type;
    // (See-through meshes keep their shader's program: their blending order follows it.)
    if (!transparent && variant != kUnlit &&
        (shape == PrimitiveType::Plane || shape == PrimitiveType::Quad)) {
      variant = variant == kLit ? kLitFlat : kRoundFlat;
    }
    if (OffScreen(item, viewProj, Rounds(variant))) {
      ++counting_.culled;
      continue;
    }
    Keyed k = KeyOf(item, variant, i, viewProj, pixelsPerUnit, false);
    // See-through meshes blend in the order they come, each shader's in turn: sorted by shader
    // alone, and only neighbours share a draw.
    if (transparent) {
      k.mesh = 0;
      k.material = nullptr;
      k.depth = 0.0f;
    }
    order_.push_back(k);
  }
  if (order_.empty()) return;
  std::sort(order_.begin(), order_.end());
  if (transparent) {
    // The keys were blanked for the sort alone. Their real mesh and material must be back before
    // grouping, or every see-through item would land in one draw of mesh 0.
    for (Keyed& k : order_) {
      k = KeyOf(frame.items[k.index], k.variant, k.index, viewProj, pixelsPerUnit, false);
    }
  }
  groups_.clear();
  for (std::size_t begin = 0; begin < order_.size();) {
    Group g;
    g.begin = begin;
    g.end = GroupEnd(begin);
    g.depth = order_[begin].depth;
    g.floor = frame.items[order_[begin].index].mesh->type == PrimitiveType::Plane;
    groups_.push_back(g);
    begin = g.end;
  }
  // Opaque meshes near to far, so the depth test spares the shading of what they hide.
  if (!transparent) {
    // (std::sort, tied by place: a stable sort would take a buffer from the heap every frame.)
    std::sort(groups_.begin(), groups_.end(), [](const Group& a, const Group& b) {
      // Floors go after everything else, however near, since much of a floor tends to be covered
      // by what stands on it. No two groups share a begin, so the order is the same on every run.
      if (a.floor != b.floor) return b.floor;
      if (a.depth != b.depth) return a.depth < b.depth;
      return a.begin < b.begin;
    });
  }
  // Sorting the groups moved only their ranges and left order_ alone, so instances written in its
  // order still match each begin and end.
  FillInstances(frame, true);
  State(glEnable, GL_DEPTH_TEST);
  State(glDepthFunc, GL_LESS);
  // See-through meshes are tested against the opaque depths but leave none of their own, so they
  // do not cut holes in one another.
  State(glDepthMask, transparent ? GL_FALSE : GL_TRUE);
  if (transparent) {
    State(glEnable, GL_BLEND);
    State(glBlendFunc, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  } else {
    State(glDisable, GL_BLEND);
  }
  State(glEnable, GL_CULL_FACE);
  State(glCullFace, GL_BACK);
  // Meshes wind counter-clockwise in the content's left-handed world; the view's Z flip
  // mirrors that on screen.
  State(glFrontFace, GL_CW);
  State(glActiveTexture, GL_TEXTURE0);
  State(glBindTexture, GL_TEXTURE_2D, shadowTex_[sampledMap_]);
  // The fog range follows the far plane up to a cap of 400: the default camera's 1000 becomes 400,
  // and uFog gets 140 and 380.
  const float far = std::min(cam.farClipPlane, 400.0f);
  // Not a real variant, so the first group always binds its program. Opaque groups are ordered by
  // depth, so a variant can come up again later and is then bound and filled anew.
  std::size_t bound = kVariantCount;
  for (const Group& group : groups_) {
    const Keyed& first = order_[group.begin];
    const DrawItem& item = frame.items[first.index];
    const MeshProgram& p = programs_[first.variant];
    if (first.variant != bound) {
      bound = first.variant;
      State(glUseProgram, p.id);
      Upload(64, glUniformMatrix4fv, p.viewProj, 1, GL_FALSE, glm::value_ptr(viewProj));
      Upload(64, glUniformMatrix4fv, p.lightViewProj, 1, GL_FALSE, glm::value_ptr(lightViewProj));
      const Vec3 l = frame.lightDirection;
      Upload(12, glUniform3f, p.lightDir, l.x, l.y, l.z);
      SetColor3(p.lightColor, frame.lightColor);
      Upload(4, glUniform1f, p.lightIntensity, frame.lightIntensity);
      SetColor3(p.sky, cam.skyTopColor);
      SetColor3(p.horizon, cam.skyHorizonColor);
      SetColor3(p.ground, cam.groundColor);
      Upload(12, glUniform3f, p.cameraPos, frame.cameraPosition.x, frame.cameraPosition.y,
             frame.cameraPosition.z);
      Upload(4, glUniform1f, p.shadowStrength, frame.shadowStrength);
      // Texture unit 0, matching the GL_TEXTURE0 the shadow map was bound to above.
      Upload(4, glUniform1i, p.shadowMap, 0);
      Upload(8, glUniform2f, p.fog, far * 0.35f, far * 0.95f);
      Upload(16, glUniform4f, p.veil, veil_.x, veil_.y, veil_.z, veil_.w);
    }
    // Sent for each group and not once per program: a rounding group has a single material, and
    // the next group may bend differently.
    if (Rounds(first.variant)) SetMaterialParams(p, item.material);
    DrawGroup(first.mesh, group.begin, group.end);
  }
  // Unbound so that buffer or attribute calls made later cannot alter the last mesh's vertex
  // array.
  State(glBindVertexArray, 0);
  State(glDepthMask, GL_TRUE);
}

}  // namespace engine
