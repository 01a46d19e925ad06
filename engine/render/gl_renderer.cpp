#include "engine/render/gl_renderer.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cstddef>
#include <fstream>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>
#include <limits>
#include <sstream>
#include <stdexcept>

namespace engine {

namespace {

constexpr const char* kFontRegular = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr const char* kFontBold = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
constexpr int kAtlasSize = 1024;

std::string ReadText(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw std::runtime_error(file.string() + ": cannot read the shader");
  std::stringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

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

void SetColor3(int location, const Color& c) {
  glUniform3f(location, c.x, c.y, c.z);
}

}  // namespace

GlRenderer::GlRenderer(const std::filesystem::path& assetsDir, bool gles)
    : shaderDir_(assetsDir / "shaders") {
  header_ = gles ? "#version 300 es\nprecision highp float;\nprecision highp int;\n"
                   "precision highp sampler2DShadow;\n"
                 : "#version 330 core\n";
  LoadMeshProgram(programs_[kLit], "lit.vert", "lit.frag", "", false);
  LoadMeshProgram(programs_[kRound], "lit.vert", "lit.frag", "#define ROUND_MESH 1\n", true);
  LoadMeshProgram(programs_[kUnlit], "lit.vert", "lit.frag", "#define UNLIT 1\n", false);
  LoadMeshProgram(shadowPrograms_[0], "shadow.vert", "shadow.frag", "", false);
  LoadMeshProgram(shadowPrograms_[1], "shadow.vert", "shadow.frag", "#define ROUND_MESH 1\n", true);

  skyProgram_ = Compile("sky.vert", "sky.frag", "", false);
  skyInvViewProj_ = glGetUniformLocation(skyProgram_, "uInvViewProj");
  skyCameraPos_ = glGetUniformLocation(skyProgram_, "uCameraPos");
  skyTop_ = glGetUniformLocation(skyProgram_, "uTopColor");
  skyHorizon_ = glGetUniformLocation(skyProgram_, "uHorizonColor");
  skyGround_ = glGetUniformLocation(skyProgram_, "uGroundColor");
  skySolid_ = glGetUniformLocation(skyProgram_, "uSolid");
  glGenVertexArrays(1, &skyVao_);

  uiProgram_ = Compile("ui.vert", "ui.frag", "", false);
  uiScreen_ = glGetUniformLocation(uiProgram_, "uScreen");
  uiFont_ = glGetUniformLocation(uiProgram_, "uFont");
  glGenVertexArrays(1, &uiVao_);
  glGenBuffers(1, &uiVbo_);
  glBindVertexArray(uiVao_);
  glBindBuffer(GL_ARRAY_BUFFER, uiVbo_);
  const auto stride = static_cast<GLsizei>(sizeof(UiVertex));
  const std::size_t offsets[] = {offsetof(UiVertex, x), offsetof(UiVertex, u),
                                 offsetof(UiVertex, r), offsetof(UiVertex, p0),
                                 offsetof(UiVertex, r2)};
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
  uiList_.items.reserve(256);
  uiList_.canvases.reserve(8);

  // Shadow map: a depth texture compared in the shader, filtered for soft edges.
  glGenTextures(1, &shadowTex_);
  glBindTexture(GL_TEXTURE_2D, shadowTex_);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, kShadowMapSize, kShadowMapSize, 0,
               GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, nullptr);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
  glGenFramebuffers(1, &shadowFbo_);
  glBindFramebuffer(GL_FRAMEBUFFER, shadowFbo_);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, shadowTex_, 0);
  const GLenum none = GL_NONE;
  glDrawBuffers(1, &none);
  glReadBuffer(GL_NONE);
  if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    throw std::runtime_error("the shadow framebuffer is incomplete");
  }
  glBindFramebuffer(GL_FRAMEBUFFER, 0);

  std::vector<std::uint8_t> atlas(static_cast<std::size_t>(kAtlasSize) * kAtlasSize, 0);
  int cursor = 0;
  regular_ = std::make_unique<SdfFont>(kFontRegular, atlas, kAtlasSize, cursor);
  bold_ = std::make_unique<SdfFont>(kFontBold, atlas, kAtlasSize, cursor);
  glGenTextures(1, &fontTex_);
  glBindTexture(GL_TEXTURE_2D, fontTex_);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, kAtlasSize, kAtlasSize, 0, GL_RED, GL_UNSIGNED_BYTE,
               atlas.data());
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glBindTexture(GL_TEXTURE_2D, 0);

  UploadMeshes();
}

GlRenderer::~GlRenderer() {
  for (GpuMesh& m : meshes_) {
    glDeleteBuffers(1, &m.vbo);
    glDeleteBuffers(1, &m.ebo);
    glDeleteVertexArrays(1, &m.vao);
  }
  for (MeshProgram& p : programs_) glDeleteProgram(p.id);
  for (MeshProgram& p : shadowPrograms_) glDeleteProgram(p.id);
  glDeleteProgram(skyProgram_);
  glDeleteProgram(uiProgram_);
  glDeleteVertexArrays(1, &skyVao_);
  glDeleteVertexArrays(1, &uiVao_);
  glDeleteBuffers(1, &uiVbo_);
  glDeleteFramebuffers(1, &shadowFbo_);
  glDeleteTextures(1, &shadowTex_);
  glDeleteTextures(1, &fontTex_);
}

unsigned GlRenderer::Compile(const std::string& vertexFile, const std::string& fragmentFile,
                             const std::string& defines, bool withBend) {
  const std::string bend = withBend ? ReadText(shaderDir_ / "bend.glsl") : std::string();
  const std::string vs = header_ + defines + bend + ReadText(shaderDir_ / vertexFile);
  const std::string fs = header_ + defines + ReadText(shaderDir_ / fragmentFile);
  const GLuint v = CompileStage(GL_VERTEX_SHADER, vs, vertexFile);
  GLuint f = 0;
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
  glBindAttribLocation(p, 1, "aLocal");
  glBindAttribLocation(p, 2, "aColor");
  glBindAttribLocation(p, 3, "aParams");
  glBindAttribLocation(p, 4, "aColor2");
  glLinkProgram(p);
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
  p.shadowTexel = at("uShadowTexel");
  p.shadowMap = at("uShadowMap");
  p.fog = at("uFog");
  p.center = at("_Center");
  p.direction = at("_Direction");
  p.power = at("_Power");
  p.offset = at("_Offset");
}

void GlRenderer::UploadMeshes() {
  for (std::size_t i = 0; i < meshes_.size(); ++i) {
    const Mesh& mesh = PrimitiveMesh(static_cast<PrimitiveType>(i));
    GpuMesh& g = meshes_[i];
    glGenVertexArrays(1, &g.vao);
    glGenBuffers(1, &g.vbo);
    glGenBuffers(1, &g.ebo);
    glBindVertexArray(g.vao);
    glBindBuffer(GL_ARRAY_BUFFER, g.vbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(mesh.vertices.size() * sizeof(Vertex)),
                 mesh.vertices.data(), GL_STATIC_DRAW);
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
    glBindVertexArray(0);
    g.count = static_cast<int>(mesh.indices.size());
  }
}

void GlRenderer::SetViewport(int width, int height) {
  width_ = std::max(width, 1);
  height_ = std::max(height, 1);
}

// ---------------------------------------------------------------- frame

void GlRenderer::RenderFrame(const FrameData& frame) {
  const bool shadows = frame.camera && frame.shadows && frame.lightIntensity > 0.0f;
  Mat4 lightViewProj(1.0f);
  if (shadows) {
    lightViewProj = FitShadow(frame);
    DrawShadows(frame, lightViewProj);
  }
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glViewport(0, 0, width_, height_);
  glDepthMask(GL_TRUE);
  glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  DrawSky(frame);
  if (frame.camera) {
    DrawMeshes(frame, shadows ? lightViewProj : Mat4(0.0f), false);
    DrawMeshes(frame, shadows ? lightViewProj : Mat4(0.0f), true);
  }
  DrawUi(frame);
}

Mat4 GlRenderer::FitShadow(const FrameData& frame) const {
  // Fit the sun's box around everything that casts a shadow, seen along the light.
  Vec3 lo(std::numeric_limits<float>::max());
  Vec3 hi(std::numeric_limits<float>::lowest());
  bool any = false;
  const Vec3 dir = frame.lightDirection;
  const Vec3 up = std::abs(dir.y) > 0.99f ? Vec3(0, 0, 1) : Vec3(0, 1, 0);
  const Mat4 view = glm::lookAt(Vec3(0.0f), dir, up);
  for (const DrawItem& item : frame.items) {
    if (!item.castShadows) continue;
    const Mat4 toLight = view * item.model;
    for (int c = 0; c < 8; ++c) {
      const Vec3 corner((c & 1) ? item.mesh->boundsMax.x : item.mesh->boundsMin.x,
                        (c & 2) ? item.mesh->boundsMax.y : item.mesh->boundsMin.y,
                        (c & 4) ? item.mesh->boundsMax.z : item.mesh->boundsMin.z);
      const Vec3 p(toLight * Vec4(corner, 1.0f));
      lo = glm::min(lo, p);
      hi = glm::max(hi, p);
      any = true;
    }
  }
  if (!any) return Mat4(0.0f);
  const float pad = 0.5f;
  // The view looks down -Z: near and far are the negated z range.
  return glm::ortho(lo.x - pad, hi.x + pad, lo.y - pad, hi.y + pad, -hi.z - pad, -lo.z + pad) *
         view;
}

void GlRenderer::DrawShadows(const FrameData& frame, const Mat4& lightViewProj) {
  glBindFramebuffer(GL_FRAMEBUFFER, shadowFbo_);
  glViewport(0, 0, kShadowMapSize, kShadowMapSize);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LESS);
  glDepthMask(GL_TRUE);
  glClear(GL_DEPTH_BUFFER_BIT);
  glDisable(GL_CULL_FACE);  // thin planes and open shapes cast from both sides
  glDisable(GL_BLEND);
  for (int variant = 0; variant < 2; ++variant) {
    const MeshProgram& p = shadowPrograms_[static_cast<std::size_t>(variant)];
    glUseProgram(p.id);
    glUniformMatrix4fv(p.lightViewProj, 1, GL_FALSE, glm::value_ptr(lightViewProj));
    for (const DrawItem& item : frame.items) {
      if (!item.castShadows || item.color.w < 0.5f) continue;
      const bool round = item.material && item.material->shader() == "round_mesh";
      if (round != (variant == 1)) continue;
      if (round) SetMaterialParams(p, item.material);
      glUniformMatrix4fv(p.model, 1, GL_FALSE, glm::value_ptr(item.model));
      const GpuMesh& g = meshes_[static_cast<std::size_t>(item.mesh->type)];
      glBindVertexArray(g.vao);
      glDrawElements(GL_TRIANGLES, g.count, GL_UNSIGNED_INT, nullptr);
    }
  }
  glBindVertexArray(0);
}

void GlRenderer::DrawSky(const FrameData& frame) {
  glDisable(GL_DEPTH_TEST);
  glDepthMask(GL_FALSE);
  glDisable(GL_BLEND);
  glDisable(GL_CULL_FACE);
  glUseProgram(skyProgram_);
  if (frame.camera) {
    const Camera& cam = *frame.camera;
    const Mat4 inv = glm::inverse(frame.projection * frame.view);
    glUniformMatrix4fv(skyInvViewProj_, 1, GL_FALSE, glm::value_ptr(inv));
    glUniform3f(skyCameraPos_, frame.cameraPosition.x, frame.cameraPosition.y,
                frame.cameraPosition.z);
    const bool solid = cam.clearFlags == CameraClearFlags::SolidColor;
    SetColor3(skyTop_, solid ? cam.backgroundColor : cam.skyTopColor);
    SetColor3(skyHorizon_, cam.skyHorizonColor);
    SetColor3(skyGround_, cam.groundColor);
    glUniform1i(skySolid_, solid ? 1 : 0);
  } else {
    // No camera: a calm backdrop for UI-only scenes.
    SetColor3(skyTop_, Color(0.29f, 0.60f, 0.98f, 1.0f));
    glUniform1i(skySolid_, 1);
  }
  glBindVertexArray(skyVao_);
  glDrawArrays(GL_TRIANGLES, 0, 3);
  glBindVertexArray(0);
}

void GlRenderer::SetMaterialParams(const MeshProgram& p, const Material* m) {
  const Vec4 centre = m ? m->GetVector("_Center") : Vec4(0.0f);
  const Vec4 direction = m ? m->GetVector("_Direction") : Vec4(0.0f);
  glUniform4f(p.center, centre.x, centre.y, centre.z, centre.w);
  glUniform4f(p.direction, direction.x, direction.y, direction.z, direction.w);
  glUniform1f(p.power, m ? m->GetFloat("_Power") : 0.0f);
  glUniform1f(p.offset, m ? m->GetFloat("_Offset") : 0.0f);
}

void GlRenderer::DrawMeshes(const FrameData& frame, const Mat4& lightViewProj, bool transparent) {
  const Camera& cam = *frame.camera;
  const Mat4 viewProj = frame.projection * frame.view;
  const bool shadows = lightViewProj != Mat4(0.0f);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LESS);
  glDepthMask(transparent ? GL_FALSE : GL_TRUE);
  if (transparent) {
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  } else {
    glDisable(GL_BLEND);
  }
  glEnable(GL_CULL_FACE);
  glCullFace(GL_BACK);
  // Meshes wind counter-clockwise in the content's left-handed world; the view's Z flip
  // mirrors that on screen.
  glFrontFace(GL_CW);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, shadowTex_);
  const float far = std::min(cam.farClipPlane, 400.0f);
  for (std::size_t v = 0; v < kVariantCount; ++v) {
    const MeshProgram& p = programs_[v];
    bool started = false;
    for (const DrawItem& item : frame.items) {
      if ((item.color.w < 0.999f) != transparent) continue;
      const std::string* shader = item.material ? &item.material->shader() : nullptr;
      const std::size_t variant = !shader || *shader == "lit" ? kLit
                                  : *shader == "round_mesh"   ? kRound
                                                              : kUnlit;
      if (variant != v) continue;
      if (!started) {
        started = true;
        glUseProgram(p.id);
        glUniformMatrix4fv(p.viewProj, 1, GL_FALSE, glm::value_ptr(viewProj));
        glUniformMatrix4fv(p.lightViewProj, 1, GL_FALSE, glm::value_ptr(lightViewProj));
        const Vec3 l = frame.lightDirection;
        glUniform3f(p.lightDir, l.x, l.y, l.z);
        SetColor3(p.lightColor, frame.lightColor);
        glUniform1f(p.lightIntensity, frame.lightIntensity);
        SetColor3(p.sky, cam.skyTopColor);
        SetColor3(p.horizon, cam.skyHorizonColor);
        SetColor3(p.ground, cam.groundColor);
        glUniform3f(p.cameraPos, frame.cameraPosition.x, frame.cameraPosition.y,
                    frame.cameraPosition.z);
        glUniform1f(p.shadowStrength, frame.shadowStrength);
        glUniform2f(p.shadowTexel, 1.0f / kShadowMapSize, 1.0f / kShadowMapSize);
        glUniform1i(p.shadowMap, 0);
        glUniform2f(p.fog, far * 0.35f, far * 0.95f);
      }
      if (v == kRound) SetMaterialParams(p, item.material);
      const glm::mat3 normalMat = glm::transpose(glm::inverse(glm::mat3(item.model)));
      glUniformMatrix4fv(p.model, 1, GL_FALSE, glm::value_ptr(item.model));
      glUniformMatrix3fv(p.normalMat, 1, GL_FALSE, glm::value_ptr(normalMat));
      glUniform4f(p.color, item.color.x, item.color.y, item.color.z, item.color.w);
      glUniform1i(p.receiveShadow, shadows && item.receiveShadows ? 1 : 0);
      const GpuMesh& g = meshes_[static_cast<std::size_t>(item.mesh->type)];
      glBindVertexArray(g.vao);
      glDrawElements(GL_TRIANGLES, g.count, GL_UNSIGNED_INT, nullptr);
    }
  }
  glBindVertexArray(0);
  glDepthMask(GL_TRUE);
}

// ---------------------------------------------------------------- UI

void GlRenderer::PushQuad(float x0, float y0, float x1, float y1, float u0, float v0, float u1,
                          float v1, const Color& c, const Vec4& p, const Color& c2) {
  const UiVertex a{x0, y0, u0, v0, c.x, c.y, c.z, c.w, p.x, p.y, p.z, p.w, c2.x, c2.y, c2.z, c2.w};
  UiVertex b = a, d = a, e = a;
  b.x = x1;
  b.u = u1;
  d.x = x1;
  d.y = y1;
  d.u = u1;
  d.v = v1;
  e.y = y1;
  e.v = v1;
  uiVertices_.push_back(a);
  uiVertices_.push_back(b);
  uiVertices_.push_back(d);
  uiVertices_.push_back(a);
  uiVertices_.push_back(d);
  uiVertices_.push_back(e);
}

void GlRenderer::PushRect(const UiDrawItem& item) {
  const Rect& r = item.rect;
  if (r.width <= 0.0f || r.height <= 0.0f || item.color.w <= 0.0f) return;
  const float hw = r.width / 2, hh = r.height / 2;
  const float radius = item.image ? item.image->cornerRadius * item.scale : 0.0f;
  // The shader's mode: 0 fills the shape, 2 + w draws a band w pixels wide inside its edge.
  const float ring = item.image ? item.image->ringWidth * item.scale : 0.0f;
  const float mode = ring > 0.0f ? 2.0f + ring : 0.0f;
  PushQuad(r.x, r.y, r.xMax(), r.yMax(), -hw, -hh, hw, hh, item.color, Vec4(mode, hw, hh, radius),
           item.color);
}

void GlRenderer::PushText(const UiDrawItem& item) {
  const Text& t = *item.text;
  if (t.text.empty() || item.color.w <= 0.0f || t.fontSize <= 0) return;
  const SdfFont& font = t.fontStyle == FontStyle::Bold ? *bold_ : *regular_;
  const float s = item.scale * static_cast<float>(t.fontSize) / SdfFont::kBakeSize;
  const std::string_view text = t.text;
  const float maxWidth = item.rect.width;

  auto advance = [&](std::uint32_t prev, std::uint32_t cp) {
    return (font.Find(cp).advance + (prev ? font.Kerning(prev, cp) : 0.0f)) * s;
  };
  auto measure = [&](std::size_t begin, std::size_t end) {
    float w = 0.0f;
    std::uint32_t prev = 0;
    for (std::size_t i = begin; i < end;) {
      const std::uint32_t cp = NextCodepoint(text, i);
      w += advance(prev, cp);
      prev = cp;
    }
    return w;
  };

  // Greedy word wrap at spaces; a single word wider than the box stays on its own line.
  lines_.clear();
  std::size_t lineStart = 0, breakAt = std::string_view::npos;
  float lineWidth = 0.0f, widthAtBreak = 0.0f;
  std::uint32_t prev = 0;
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t at = i;
    const std::uint32_t cp = NextCodepoint(text, i);
    if (cp == '\n') {
      lines_.push_back({lineStart, at, lineWidth});
      lineStart = i;
      lineWidth = 0.0f;
      breakAt = std::string_view::npos;
      prev = 0;
      continue;
    }
    const float adv = advance(prev, cp);
    if (cp == ' ') {
      breakAt = at;
      widthAtBreak = lineWidth;
    } else if (lineWidth + adv > maxWidth + 0.5f && breakAt != std::string_view::npos) {
      lines_.push_back({lineStart, breakAt, widthAtBreak});
      lineStart = breakAt + 1;
      breakAt = std::string_view::npos;
      lineWidth = measure(lineStart, at);
    }
    lineWidth += adv;
    prev = cp;
  }
  lines_.push_back({lineStart, text.size(), lineWidth});

  const int anchor = static_cast<int>(t.alignment);
  const int column = anchor % 3, row = anchor / 3;
  const float lineHeight = font.lineHeight() * s * t.lineSpacing;
  const float total = lineHeight * static_cast<float>(lines_.size() - 1) + font.lineHeight() * s;
  const Rect& r = item.rect;
  const float top = row == 0 ? r.yMax() : row == 1 ? r.center().y + total / 2 : r.y + total;
  // Outline width in distance units of the atlas, kept inside the field's spread.
  const float outline =
      std::min(t.outlineWidth * item.scale / s * SdfFont::kDistancePerPixel, 0.45f);
  Color outlineColor = t.outlineColor;
  outlineColor.w *= item.color.w;
  const Vec4 params(1.0f, 0.0f, std::max(outline, 0.0f), 0.0f);

  for (std::size_t k = 0; k < lines_.size(); ++k) {
    const Line& line = lines_[k];
    const float baseline = top - font.ascent() * s - static_cast<float>(k) * lineHeight;
    float pen = column == 0   ? r.x
                : column == 1 ? r.center().x - line.width / 2
                              : r.xMax() - line.width;
    std::uint32_t last = 0;
    for (std::size_t i = line.begin; i < line.end;) {
      const std::uint32_t cp = NextCodepoint(text, i);
      if (last) pen += font.Kerning(last, cp) * s;
      const SdfFont::Glyph& g = font.Find(cp);
      if (g.width > 0.0f) {
        const float x0 = pen + g.xOffset * s;
        const float yTop = baseline - g.yOffset * s;
        PushQuad(x0, yTop - g.height * s, x0 + g.width * s, yTop, g.u0, g.v1, g.u1, g.v0,
                 item.color, params, outlineColor);
      }
      pen += g.advance * s;
      last = cp;
    }
  }
}

void GlRenderer::DrawUi(const FrameData& frame) {
  uiVertices_.clear();
  if (frame.scene) {
    CollectUiDrawList(*frame.scene, uiList_);
    for (const UiDrawItem& item : uiList_.items) {
      if (item.kind == UiDrawItem::Kind::Text) {
        PushText(item);
      } else {
        PushRect(item);
      }
    }
  }
  if (uiVertices_.empty()) return;
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  glEnable(GL_BLEND);
  glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  glUseProgram(uiProgram_);
  glUniform2f(uiScreen_, static_cast<float>(width_), static_cast<float>(height_));
  glUniform1i(uiFont_, 0);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, fontTex_);
  glBindVertexArray(uiVao_);
  glBindBuffer(GL_ARRAY_BUFFER, uiVbo_);
  const std::size_t bytes = uiVertices_.size() * sizeof(UiVertex);
  if (bytes > uiCapacity_) {
    uiCapacity_ = std::max(bytes, uiCapacity_ * 2);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(uiCapacity_), nullptr, GL_STREAM_DRAW);
  }
  glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(bytes), uiVertices_.data());
  glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(uiVertices_.size()));
  glBindVertexArray(0);
  glDisable(GL_BLEND);
}

}  // namespace engine
